#pragma once
// The settings dialog "系统设置" (modal): six pages of desk settings over a SysSetModel, the main save
// "保  存", the SMS account with its own save and the balance query, the two template designers, the
// person import from a spreadsheet file and the QR batch.
//
// The import and the QR batch each run as one background job on a session of their own; while one runs,
// the dialog's commands are disabled and closing it is ignored. The world outside (colour choice, the
// installed printers and cameras, the file dialog, the template designer) is reached through
// SysSetPorts, which tests replace.

#include "sysset/sysset_model.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

class AppContext;
class BackgroundJob;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace printing {
enum class TemplateKind;
}  // namespace printing

struct SysSetPorts {
    // The chosen colour; nullopt when the choice was cancelled.
    std::function<std::optional<QColor>(QWidget *parent, const QColor &current)> chooseColour;
    // Names of the installed printers, in the system's order.
    std::function<QStringList()> printers;
    // Names of the video input devices, in the order their positions refer to.
    std::function<QStringList()> cameras;
    // The spreadsheet file chosen; empty when cancelled.
    std::function<QString(QWidget *parent)> chooseFile;
    // Opens the template designer of a kind modally.
    std::function<void(AppContext &ctx, QWidget *parent, printing::TemplateKind kind)> openDesigner;

    // The program's: QColorDialog, QPrinterInfo, the system cameras, QFileDialog, the desk's designer.
    static SysSetPorts system();
};

class TfrmSysSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysSet(AppContext &ctx, QWidget *parent = nullptr);
    TfrmSysSet(AppContext &ctx, QWidget *parent, SysSetPorts ports);
    ~TfrmSysSet() override;

    struct Ui {
        QTabWidget *pages = nullptr;
        // The bound controls by settings key.
        QHash<QString, QCheckBox *> checks;
        QHash<QString, QLineEdit *> edits;  // text and number boxes
        QPlainTextEdit *notice = nullptr;   // "欢迎词显示模板："
        QHash<QString, QButtonGroup *> choices;
        QHash<QString, QPushButton *> colours;
        QHash<QString, QComboBox *> lists;  // printers and cameras

        QLineEdit *smsAccount = nullptr;
        QLineEdit *smsPassword = nullptr;
        QPushButton *smsSave = nullptr;         // "保 存"
        QPushButton *smsBalance = nullptr;      // "查询余额"
        QPushButton *badgeDesigner = nullptr;   // "设置胸卡打印格式"
        QPushButton *ticketDesigner = nullptr;  // "设置小票打印格式"
        QLineEdit *fileName = nullptr;          // read-only: only a file chosen with the button is imported
        QPushButton *openFile = nullptr;        // "打开Excel文件"
        QPushButton *import = nullptr;          // "确定导入"
        QPushButton *qrBatch = nullptr;         // "批量生成二维码"
        QLabel *qrBox = nullptr;                // 126 x 126, "(二维码图片)" while empty
        QProgressBar *progress = nullptr;       // shown only while a job runs
        QPushButton *save = nullptr;            // "保  存"
    };
    const Ui &ui() const { return ui_; }
    const SysSetModel &model() const { return model_; }
    // True while the import or the QR batch runs.
    bool jobRunning() const;
    // Blocks until the running job has finished and its result was shown (tests).
    bool waitForJob(int msecs = 30000);

    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    enum class JobKind { None, Import, QrBatch };

    void buildUi();
    QWidget *buildSystemPage();
    QWidget *buildPrinterPage();
    QWidget *buildIcCardPage();
    QWidget *buildImportPage();
    QWidget *buildScreenPage();
    QWidget *buildCameraPage();
    QCheckBox *check(const char *key, const QString &caption);
    QLineEdit *textBox(const char *key);
    QLineEdit *numberBox(const char *key);
    QPushButton *colourButton(const char *key);
    QComboBox *listBox(const char *key);

    void fillControls();
    void showColour(const QString &key);
    // The SMS account as the model holds it; the password box empty, hinting whether one is stored.
    void showSmsAccount();
    void collect();
    void onSave();
    void onSmsSave();
    void onBalance();
    void onOpenFile();
    void onImport();
    void onQrBatch();
    void startJob(JobKind kind);
    void onJobProgress(qint64 done, qint64 total);
    void onJobFinished(const QVariant &result);
    void showPreview(const QString &empNo);
    void setCommandsEnabled(bool on);

    AppContext &ctx_;
    SysSetPorts ports_;
    SysSetModel model_;
    BackgroundJob *job_ = nullptr;
    JobKind jobKind_ = JobKind::None;
    bool balanceRunning_ = false;
    Ui ui_;
};

// Registers Command::SysSet (modal).
class ScreenFactory;
void registerSysSetScreens(ScreenFactory &screens);
