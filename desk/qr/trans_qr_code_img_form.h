#pragma once
// The dialog "上传二维码" (modal, opened from the meeting screen): uploads the folder of exported QR
// images through a QrUploader, with an overall and a file progress bar, the number of files found and
// finished, and abort. On show it binds the uploader by the organisation's manage mode and the
// deployment settings QrUploadServerAddress and QrUploadToken; in mode 0 it also asks the server and
// writes "连接成功" or "连接失败" into its status bar. Closing the dialog ends a running upload without a
// message. Every message goes through the context's Messenger.

#include <QDialog>

class AppContext;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QrUploader;

class TfrmTransQrCodeImg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransQrCodeImg(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmTransQrCodeImg() override;

    struct Ui {
        QLabel *folderLabel = nullptr;  // "二维码导出默认文件夹 <folder>"
        QLineEdit *localFolderEdit = nullptr;
        QLineEdit *remoteFolderEdit = nullptr;  // hidden, read-only: "homepage/erweima"
        QProgressBar *overallBar = nullptr;     // "总体进度": files finished of files found
        QProgressBar *fileBar = nullptr;        // "文件进度": bytes of the file that last reported
        QSpinBox *totalBox = nullptr;           // "总共" n "个文件"
        QSpinBox *doneBox = nullptr;            // "第" k "个文件"
        QLabel *statusLabel = nullptr;          // the status bar's panel: "状态", "连接成功", "连接失败"
        QPushButton *uploadButton = nullptr;    // "开始上传"
        QPushButton *abortButton = nullptr;     // "中断上传"
        QPushButton *closeButton = nullptr;     // "关 闭"
    };
    const Ui &ui() const { return ui_; }
    QrUploader &uploader() const { return *uploader_; }

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void bind();
    void onUpload();
    void onAbort();
    void onFinished(bool ok);

    AppContext &ctx_;
    QrUploader *uploader_;
    bool bound_ = false;
    Ui ui_;
};
