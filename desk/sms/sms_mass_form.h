#pragma once
// The mass-sending screen "短信群发" (docked): typed numbers with one text, or a personal text to the
// participants of a meeting. The run itself is the desk's one SmsMassRunner, kept with the AppContext, so a
// screen closed and docked again during a run shows that run and can stop it.

#include <QWidget>

class AppContext;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class SmsMassRunner;
struct SmsMassProgress;
struct SmsMassSummary;

// The desk's runner, created on first use.
SmsMassRunner &smsMassRunner(AppContext &ctx);

class TfrmSmsMass : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { ColEmpNo, ColName, ColMobile, ColSeat, ColSent, ColumnCount };

    explicit TfrmSmsMass(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmSmsMass() override;

    struct Ui {
        QLabel *noticeLabel = nullptr;  // "特别声明：" and the two lines
        QTabWidget *pages = nullptr;    // "自定义群发", "批量群发", "短信资费"
        // 自定义群发
        QPlainTextEdit *numbersEdit = nullptr;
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
        // The run
        QProgressBar *progress = nullptr;
        QLabel *statusLabel = nullptr;  // "已提交 / 失败 / 结果未知 / 待发送"
        QPushButton *stopButton = nullptr;  // "停止发送"
    };
    const Ui &ui() const { return ui_; }
    const QStandardItemModel &participants() const { return *model_; }

    // Fills the meeting list (the first meeting selected, nothing loaded).
    void loadMeetings();
    // Lists the selected meeting's participants under the filter.
    void loadParticipants();

private:
    void buildUi();
    void sendCustom();
    void sendMeeting();
    void showRunning(bool running);
    void showProgress(const SmsMassProgress &counts);
    void onFinished(const SmsMassSummary &summary);

    AppContext &ctx_;
    SmsMassRunner &runner_;
    QStandardItemModel *model_;
    bool filling_ = false;
    Ui ui_;
};
