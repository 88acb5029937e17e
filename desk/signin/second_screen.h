#pragma once
// The participants' window "签到人员信息": a borderless window covering the second monitor that
// greets each person signed in at the desk. With `IsWriteCamera` on it also shows a live camera
// picture, takes a photo, and takes a handwritten signature (mouse or touch) that "保 存" writes as
// "images/<person number>.bmp" in the program folder.
//
// The desk owns one instance for its whole life: it shows it when a sign-in starts (each show lays
// the window out again from the settings and, with the camera on, starts the camera) and closes it
// when the sign-in ends (closing hides the window and stops the camera; it is always allowed).

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppContext;
class CameraSource;
class QLabel;
class QPushButton;
class VideoView;

// The person shown on the window: the values the desk shows for the person just signed in.
struct ScreenPerson {
    QString EmpNo;
    QString Name;
    QString Mobile;
    QString Company;
    QString Job;
    QString GroupNo;  // seat number
    QString IdNo;
};

// The welcome text for `person`: every "{EmpNo}", "{Name}", "{Mobile}", "{Company}", "{Job}",
// "{GroupNo}" and "{IdNo}" in `notice` is replaced (in that order, ignoring letter case) by the
// person's value. A value holding a placeholder later in that order gets it replaced as well.
QString fillScreenNotice(const QString &notice, const ScreenPerson &person);

// File name of the signature picture of a person number: "/", "\", NUL and other control
// characters become "_" and ".bmp" is appended. Empty when the number cannot name a file
// (empty, "." or "..").
QString signatureFileName(const QString &empNo);

class TfrmFloat : public QWidget {
    Q_OBJECT
public:
    // `camera` is not owned; with nullptr the system cameras are used when `IsWriteCamera` is on.
    // No camera is started while `IsWriteCamera` is off.
    explicit TfrmFloat(AppContext &ctx, CameraSource *camera = nullptr, QWidget *parent = nullptr);
    ~TfrmFloat() override;

    // Puts a person signed in at the desk onto the window: the welcome text and the seven field
    // labels (hidden ones too). Clears the ink, goes back to the live picture and enables "拍 照".
    void ShowScreenInfo(const ScreenPerson &person);

    // The window's widgets, all made by buildUi(), listed bottom to top as they are stacked.
    struct Ui {
        QLabel *lblNotice = nullptr;  // the welcome text
        QLabel *lblEmpNo = nullptr;
        QLabel *lblName = nullptr;
        QLabel *lblMobile = nullptr;
        QLabel *lblCompany = nullptr;
        QLabel *lblJob = nullptr;
        QLabel *lblGroupNO = nullptr;
        QLabel *lblIdNo = nullptr;
        VideoView *img2 = nullptr;    // still photo, under the live picture
        QWidget *ink = nullptr;       // the surface that takes the ink (mouse and touch), in window coordinates
        VideoView *Panel1 = nullptr;  // live picture
        QPushButton *btn1 = nullptr;  // "拍 照"
        QPushButton *btn2 = nullptr;  // "重 拍"
        QPushButton *btn3 = nullptr;  // "保 存"
        QPushButton *btn4 = nullptr;  // "重 签"
    };
    const Ui &ui() const { return ui_; }

    // The ink drawn so far (transparent where there is none), in window coordinates.
    QImage inkImage() const;
    bool hasInk() const;
    // True when "2.jpg" was found at the last show.
    bool hasBackground() const { return !background_.isNull(); }
    // The camera in use (nullptr while `IsWriteCamera` is off and nothing was given).
    CameraSource *camera() const;

public slots:
    void takePhoto();  // "拍 照"
    void retake();     // "重 拍"
    void save();       // "保 存"
    void resign();     // "重 签"

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    class InkLayer;

    void buildUi();
    void placeWindow();
    void layOut();
    void startCamera();
    void stopCamera();
    void centreNotice();
    bool writeSignature();
    void backToLive();

    AppContext &ctx_;
    QPointer<CameraSource> camera_;
    std::unique_ptr<CameraSource> ownCamera_;
    bool cameraOn_ = false;
    QPixmap background_;

    Ui ui_;
    InkLayer *inkLayer_ = nullptr;  // ui_.ink, as the layer it is
};
