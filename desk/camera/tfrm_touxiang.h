#pragma once
// The portrait dialog "頭像採集": live preview of a camera, a snapshot of the preview, a movable
// cut-out box of a chosen size and the cut-out as the person's photo.
//
// The snapshot is the camera's last frame scaled to the preview's 400 × 300; the box is drawn over
// it on screen only, so the cut-out is the clean snapshot region, exactly the box size. On "確  認"
// the cut-out (or, when none was made, the current box region) is written as JPEG to "video.jpg" in
// the program folder and the dialog closes with Accepted; photoJpeg() returns the same bytes. A
// caller that gets Accepted reads either.

#include <QByteArray>
#include <QDialog>
#include <QImage>

#include <memory>

class AppContext;
class CameraSource;
class CutoutBox;
class QComboBox;
class QLabel;
class QPushButton;
class SnapshotPicture;
class VideoView;

class Tfrm_Touxiang : public QDialog {
    Q_OBJECT
public:
    // Sizes of the live panel (and the snapshot) and of the cut-out preview.
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 300;
    static constexpr int PreviewWidth = 225;
    static constexpr int PreviewHeight = 300;
    // The hand-over file in the program folder.
    static QString photoFileName() { return QStringLiteral("video.jpg"); }
    static QString noCameraText();
    static QString noticeCaption();

    struct Ui {
        VideoView *videoPanel = nullptr;             // the live preview, PanelWidth × PanelHeight
        SnapshotPicture *snapshotPicture = nullptr;  // the snapshot with the cut-out box over it
        QLabel *cutoutPicture = nullptr;             // the cut-out, PreviewWidth × PreviewHeight
        QComboBox *sizeList = nullptr;               // the box sizes of CutoutBox::sizeEntries()
        QComboBox *cameraList = nullptr;
        QPushButton *snapshotButton = nullptr;  // "拍  照"
        QPushButton *cutButton = nullptr;       // "補  足"
        QPushButton *confirmButton = nullptr;   // "確  認"
        QPushButton *setButton = nullptr;       // "設  定"
    };

    // `source`: the camera source to use (not owned); nullptr makes the system one. The cameras are
    // listed and the preview starts once the dialog is first shown.
    Tfrm_Touxiang(AppContext &ctx, CameraSource *source = nullptr, QWidget *parent = nullptr);
    ~Tfrm_Touxiang() override;

    // The photo handed over by "確  認" (empty until then).
    const QByteArray &photoJpeg() const { return photo_; }

    // What the dialog holds now (for the program's callers and tests).
    const QImage &snapshot() const { return snapshot_; }
    const QImage &cutout() const { return cutout_; }
    const CutoutBox &box() const;
    CameraSource *source() const { return source_; }
    const Ui &ui() const { return ui_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void openCameras();
    bool startPreview(int index);
    void onSet();
    void onSnapshot();
    void onCut();
    void onConfirm();
    void onSizeChosen(const QString &entry);
    void onCameraError();
    void showNoCamera();
    bool writePhoto(const QByteArray &jpeg);
    static QByteArray toJpeg(const QImage &image);

    AppContext &ctx_;
    std::unique_ptr<CameraSource> ownSource_;
    CameraSource *source_ = nullptr;
    Ui ui_;

    QImage snapshot_;
    QImage cutout_;
    QByteArray photo_;
    bool opened_ = false;
};
