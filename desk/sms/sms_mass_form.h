#pragma once
// The mass-sending screen "短信群发" (docked): typed numbers with one text, or a personal text to the
// participants of a meeting. The run itself is the desk's one SmsMassRunner, kept with the AppContext, so a
// screen closed and docked again during a run shows that run and can stop it.

#include "sms/sms_mass_service.h"

#include <QWidget>

#include <functional>

class AppContext;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class SmsMassRunner;
class SmsParticipantModel;
struct SmsMassProgress;
struct SmsMassSummary;

// The desk's runner, created on first use.
SmsMassRunner &smsMassRunner(AppContext &ctx);

class TfrmSmsMass : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSmsMass(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmSmsMass() override;

    struct Ui {
        QLabel *noticeLabel = nullptr;  // "特别声明：" and the two lines
        QTabWidget *pages = nullptr;    // "自定义群发", "批量群发", "短信资费"
        // 自定义群发
        QPlainTextEdit *numbersEdit = nullptr;
        QLabel *importLabel = nullptr;  // "从txt文件导入手机号码"
        QPlainTextEdit *customTextEdit = nullptr;
        QRadioButton *customNow = nullptr;    // "即刻发送"
        QRadioButton *customLater = nullptr;  // "定时发送"
        QDateTimeEdit *customAt = nullptr;
        QPushButton *customSend = nullptr;  // "马上发送"
        // 批量群发
        QComboBox *meetingCombo = nullptr;  // titles, the meeting id as item data
        QComboBox *filterCombo = nullptr;   // "所有人员", "已签到", "未签到"
        QLabel *countLabel = nullptr;       // "<n>个"
        QTableView *grid = nullptr;
        QPlainTextEdit *templateEdit = nullptr;
        QRadioButton *meetingNow = nullptr;
        QRadioButton *meetingLater = nullptr;
        QDateTimeEdit *meetingAt = nullptr;
        QPushButton *meetingSend = nullptr;  // "马上发送"
        QPushButton *clearButton = nullptr;  // "清空发送记录"
        // The run
        QProgressBar *progress = nullptr;
        QLabel *statusLabel = nullptr;      // "已提交 / 失败 / 结果未知 / 待发送"
        QPushButton *stopButton = nullptr;  // "停止发送"
    };
    const Ui &ui() const { return ui_; }
    const SmsParticipantModel &participants() const { return *model_; }

    // Asks for the number file to import; an empty answer imports nothing. The program's file dialog by
    // default; tests answer with a path.
    std::function<QString(QWidget *parent)> chooseNumberFile;

    // Fills the meeting list (the first meeting selected, nothing loaded).
    void loadMeetings();
    // Lists the selected meeting's participants under the filter list's choice.
    void loadParticipants();
    // "从txt文件导入手机号码": the chosen file's lines replace the number box.
    void importNumbers();
    // "清空发送记录": the selected meeting's participants are unsent again.
    void clearSent();

protected:
    // The main window's close stops a run; while its request is in flight the screen refuses, and the
    // window tries again once the answer is in (the gateway may have sent it: it must be recorded).
    void closeEvent(QCloseEvent *e) override;

private:
    // A meeting chosen lists all its participants, whatever the filter list shows; a press sends to those
    // of the last load.
    void loadWith(SmsMassFilter filter);
    void buildUi();
    void sendCustom();
    void sendMeeting();
    void showRunning(bool running);
    void showProgress(const SmsMassProgress &counts);
    void onFinished(const SmsMassSummary &summary);

    AppContext &ctx_;
    SmsMassRunner &runner_;
    SmsMassService service_;
    SmsParticipantModel *model_;
    bool filling_ = false;
    bool closing_ = false;
    SmsMassFilter loaded_ = SmsMassFilter::All;
    // The meeting the grid was last loaded from (0: none). A press sends to its participants, also when
    // a later load of another meeting failed and the grid still shows this one.
    int loadedMeeting_ = 0;
    Ui ui_;
};
