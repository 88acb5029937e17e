#pragma once
// What the sign-in desks share: the meeting list with "开始签到" and "结束签到", the number box
// and its status line, the person panel, the participant list 50 rows a page with its totals (and,
// on desks with the panel and `deptotal`, the totals per category), undo, the display filter and
// the page buttons, the participants' window and the paired-app listener. Every code goes through
// the sign-in engine; a desk adds its own controls and reacts to the hooks below.
//
// The desk owns one participants' window (with `IsShowScreen`), shown at every start and closed at the
// end and when the desk is freed, and one paired-app listener, listening from the first start while
// `TetheringPassword` is set.

#include "persons/person_ports.h"
#include "printing/print_card_dialog.h"
#include "signin/participant_store.h"
#include "signin/sign_in_page_model.h"
#include "signin/sign_panel.h"
#include "signin/signin_engine.h"
#include "signin/signin_ports.h"

#include <QWidget>

#include <memory>

class AppContext;
class CameraSource;
class PairedCodeListener;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;
class SecondScreenWindow;

namespace idcard {
class CardReader;
}  // namespace idcard

// Ports a test (or another program) plugs in instead of the desk's own. Not owned; nullptr: the desk's
// own (sounds and voice, the SMS gateway client, the participants' window, the badge dialog). With no
// badge gate the desk's own gate opens the badge dialog "打印制作胸卡" at every sign-in while `PrintCard`
// is on (over the ports in badgeDialog). A start with `SmsNotice` on and no SMS gateway set says no
// confirmations are sent, and sign-ins skip them without a message.
struct SignDeskPorts {
    Feedback *feedback = nullptr;
    SmsNotifier *sms = nullptr;
    BadgeGate *badgeGate = nullptr;
    printing::PrintCardPorts badgeDialog;  // printers, camera and preview of the desk's own badge dialog
    SecondScreen *secondScreen = nullptr;  // replaces the participants' window entirely
    CameraSource *camera = nullptr;        // camera of the desk's own participants' window
    PersonEditorRunner personEditor;       // "录入人员"; empty: the person editor
    LookupStrategy *lookup = nullptr;      // how a code finds its participant; nullptr: the engine's own
    // The ID-card desk's own: its card reader (nullptr: the vendor library named by `IdCardLibrary`)
    // and the printers its badge gate prints on directly (nullptr: the system's).
    idcard::CardReader *cardReader = nullptr;
    printing::PrinterProvider *printers = nullptr;
};

// The texts and panels by which the desks differ.
struct SignDeskTexts {
    QString codeCaption;     // label of the number box
    QString meetingsFailed;  // the meeting list could not be read
    QString listFailed;      // the participant list could not be read
    QString totalsFailed;    // the totals could not be read
    bool categoryPanel = false;

    static SignDeskTexts codeDesk();
};

class SignDeskBase : public QWidget, private SignInView {
    Q_OBJECT
public:
    ~SignDeskBase() override;

    // State.
    int MeetingId() const { return engine_->meetingId(); }
    int AllPages11() const { return allPages_; }
    int CurrentPage11() const { return currentPage_; }
    SignFilter filter() const { return filter_; }
    SignInEngine &engine() { return *engine_; }
    ParticipantStore &store() { return store_; }
    // The last outcome of a code (typed, queued or from the paired app).
    const SignOutcome &lastOutcome() const { return lastOutcome_; }
    // The paired-app listener (nullptr until a start with `TetheringPassword` set).
    PairedCodeListener *pairedListener() const { return listener_.get(); }
    // The desk's own participants' window (nullptr when a port replaces it).
    SecondScreenWindow *secondScreenWindow() const { return ownScreen_.get(); }

    // Left panel: the value labels in the order 编号, 姓名, 类别, 手机号, 单位, 职务, 邮箱, 身份证号, 座位号.
    enum PersonField { FEmpNo, FName, FDepName, FMobile, FCompany, FJob, FMailBox, FIdNo, FGroupNo, FieldCount };

    // The desk's widgets, all made by buildUi().
    struct Ui {
        // Top bar.
        QComboBox *cbbMeeting = nullptr;
        QLineEdit *edtCode = nullptr;
        QLabel *lblStatus = nullptr;
        QPushButton *btnStart = nullptr;
        QPushButton *btnEnd = nullptr;
        QPushButton *btnAddEmp = nullptr;
        QPushButton *btnUndo = nullptr;
        QGroupBox *rgShow = nullptr;
        QButtonGroup *showGroup = nullptr;  // its radio buttons, ids 0..2 as SignPanel::filterAt reads them
        QRadioButton *showChoices[3] = {};  // the same buttons in id order
        // Left panel.
        QLabel *personLabels[FieldCount] = {};
        QLabel *photo = nullptr;
        QLabel *qrImage = nullptr;
        // Centre and bottom.
        QTableView *grid = nullptr;     // over pageModel()
        QFrame *pnlCategory = nullptr;  // nullptr on desks without the panel
        QLabel *lblCategory = nullptr;
        QLineEdit *edtAllPages = nullptr;
        QLineEdit *edtCurrentPage = nullptr;
        QPushButton *pageButtons[4] = {};  // by SignPanel::PageMove
        QGroupBox *gbTotals = nullptr;
        QLabel *lblTotal = nullptr;
        QLabel *lblSigned = nullptr;
        QLabel *lblNotSigned = nullptr;
    };
    const Ui &ui() const { return ui_; }
    // The participant list page shown in the grid.
    const SignInPageModel &pageModel() const { return *pageModel_; }

    // Operations (also run by the controls).
    void FillCbbMeeting();
    void ShowIsSign();
    void CountSign();
    void ShowDepTotal();
    void startSignIn();  // "开始签到"
    void endSignIn();    // "结束签到"
    void submitCode();   // Enter in the number box
    void submitPairedCode(const QString &code);
    void addPerson();              // "录入人员"
    void undoSignIn();             // "撤销签到"
    void chooseFilter(int index);  // "显示内容"
    void movePage(SignPanel::PageMove m);

signals:
    // Every code that ran, after all its steps.
    void codeFinished(const SignOutcome &outcome);

protected:
    SignDeskBase(AppContext &ctx, const SignDeskPorts &ports, const SignDeskTexts &texts, QWidget *parent);

    // Hooks for a desk's own steps (never called while the base is being made).
    virtual void signInStarted() {}     // after a successful start, the list shown
    virtual void signInEnded() {}       // after a successful end
    virtual void aboutToAddPerson() {}  // "录入人员" pressed, before the rights check
    virtual void outcomeArrived(const SignOutcome &) {}
    // Ends the sign-in on the engine for "结束签到"; false stops the end (the engine said why).
    virtual bool endOnEngine();
    // The desk's own engine options over the settings' (taken before every start and every code).
    virtual void adjustOptions(SignInOptions &) const {}  // every code's outcome, before codeFinished

    AppContext &context() { return ctx_; }
    const SignDeskPorts &ports() const { return ports_; }
    // The sounds the engine plays (the port's or the desk's own).
    Feedback *feedback() const;
    // The top bar, for a desk's own buttons.
    QHBoxLayout *topBar() const { return topBar_; }
    // Shows a text in a box captioned "提示".
    void info(const QString &text);

    // A desk freed while a sign-in runs (a box, the badge dialog or the SMS wait pumping events) goes
    // once that sign-in is done.
    bool event(QEvent *e) override;
    // Refused while a sign-in runs, so the main window waits for it before freeing the desk.
    void closeEvent(QCloseEvent *e) override;

private:
    // SignInView
    void personFound(const SignPerson &person) override;
    void refreshList() override;
    void statusText(const QString &text) override;
    void codeDone() override;
    void signFinished(const SignOutcome &outcome) override;

    void buildUi();
    void buildCategoryPanel(QVBoxLayout *root);
    void buildBottom(QVBoxLayout *root);
    void connectControls();
    void takeSettings();
    void startPairedListener();
    QString rights() const;
    void showDenied();
    void showPicture(QLabel *box, const QByteArray &blob);

    AppContext &ctx_;
    SignDeskPorts ports_;
    SignDeskTexts texts_;
    ParticipantStore store_;
    std::unique_ptr<SignInEngine> engine_;
    std::unique_ptr<Feedback> ownFeedback_;
    std::unique_ptr<SmsNotifier> ownSms_;
    std::unique_ptr<BadgeGate> ownGate_;
    std::unique_ptr<SecondScreenWindow> ownScreen_;
    std::unique_ptr<PairedCodeListener> listener_;

    int allPages_ = 0;
    int currentPage_ = 1;
    SignFilter filter_ = SignFilter::All;
    SignOutcome lastOutcome_;
    bool deleteWhenIdle_ = false;
    QString pairedPassword_;
    quint16 pairedPort_ = 0;

    Ui ui_;
    QHBoxLayout *topBar_ = nullptr;
    SignInPageModel *pageModel_ = nullptr;
};
