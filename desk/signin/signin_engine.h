#pragma once
// The sign-in road of the code desks, without widgets: look the code up, refuse a second sign-in, ask
// the badge gate, mark the participant with the server's time, refresh, show on the second screen,
// greet, send the confirmation text message.
//
// Busy guard: a code that arrives while a sign-in runs (a message box, the badge dialog or the SMS
// wait pumping events) is queued and runs after it, in arrival order; no sign-in ever starts inside
// another. The queue is bounded: when it is full, codes of the paired app are refused, and typed codes
// once it holds twice that many.

#include "signin/participant_store.h"
#include "signin/signin_ports.h"

#include <QString>

#include <deque>

class Messenger;
class UGlobalvar;

// The settings the road reads, taken once from UGlobalvar.
struct SignInOptions {
    // Which desk runs the road. The ID-card desk signs strangers' cards away without a box (a sound
    // only), queues its greetings, and prints without a dialog, so its gate is asked for the ticket too.
    enum class Desk { Code, IdCard };
    Desk desk = Desk::Code;   // set by the screen, not a setting
    bool playSound = false;   // PlaySound
    bool smsNotice = false;   // SmsNotice
    bool showScreen = false;  // IsShowScreen
    bool printCard = false;   // PrintCard (the gate is asked only when one is plugged in)
    bool autoPrint = false;   // AutoPrint (the ID-card desk's ticket; its gate is asked for it too)
    int voiceWay = 0;         // gVoiceWay: 0 plays "qdcg.wav", otherwise the greeting is spoken
    QString voiceTemplate;    // VoinceTemplate, "{Name}" in any letter case
    bool depTotal = false;    // deptotal (for the screen's category panel)

    static SignInOptions fromSettings(const UGlobalvar &settings);
};

// The road's texts.
namespace SignTexts {
QString notParticipant();         // "对不起，不是参会人员，请先添加到参会人员列表！"
QString notParticipantCaption();  // "提示"
QString alreadySigned();          // "已经签到，不要重复签到！"
QString signFailed();             // "签到失败，请重新签到！"
QString signedIn();               // "签到成功！"
QString startFailed();            // "对不起，开启会议失败，请稍后再试！"
QString endFailed();              // "对不起，接收会议事情，请稍后再试！"
}  // namespace SignTexts

struct SignOutcome {
    enum class Kind {
        Ignored,   // blank code
        NotFound,  // not a participant of the meeting
        AlreadySigned,
        BadgeDeclined,
        Signed,
        SignFailed,  // the lookup, the check or the mark failed, or the row went before the mark
        Queued,      // a sign-in is running: the code runs after it (its outcome goes to the view)
        Refused,     // the queue is full
    };
    Kind kind = Kind::Ignored;
    QString code;  // as submitted
    CodeSource source = CodeSource::Typed;
    SignPerson person;  // the participant (empty for Ignored, NotFound, Queued, Refused, a failed lookup)
    QString status;     // status line text (may be empty)
    QString message;    // message box text shown (may be empty)
    QString sound;      // sound file played for the outcome (empty: none)
    QString smsError;   // transport failure of the confirmation, as shown
};

class SignInEngine {
public:
    static constexpr int DefaultQueueCapacity = 32;

    SignInEngine(ParticipantStore &store, Messenger &messenger, const SignInOptions &options = {});
    SignInEngine(const SignInEngine &) = delete;
    SignInEngine &operator=(const SignInEngine &) = delete;

    // Ports (not owned; nullptr: none). Without a gate nobody is asked.
    void setFeedback(Feedback *f) { feedback_ = f; }
    void setSmsNotifier(SmsNotifier *s) { sms_ = s; }
    void setBadgeGate(BadgeGate *g) { gate_ = g; }
    void setSecondScreen(SecondScreen *s) { screen_ = s; }
    void setView(SignInView *v) { view_ = v; }
    // nullptr restores the default lookup (person number, then mobile number).
    void setLookup(LookupStrategy *l) { lookup_ = l; }
    void setOptions(const SignInOptions &o) { options_ = o; }
    const SignInOptions &options() const { return options_; }
    void setQueueCapacity(int n) { capacity_ = n < 1 ? 1 : n; }

    // Starts meetingId's sign-in (the meeting flag in one transaction). On failure shows the message
    // (empty caption) and keeps the previous meeting.
    bool start(int meetingId);
    // Clears the flag of the started meeting; the meeting stays the one codes sign in to.
    bool end();
    // Ends the sign-in without writing anything (the ID-card desk's end: the meeting's flag stays, the
    // next start clears every flag).
    void stop() { started_ = false; }
    int meetingId() const { return meetingId_; }
    bool started() const { return started_; }

    // Runs the road for a code, or queues it while a sign-in is running.
    SignOutcome submit(const QString &code, CodeSource source = CodeSource::Typed);

    bool busy() const { return busy_; }
    int queuedCount() const { return static_cast<int>(queue_.size()); }
    // Deepest nesting of sign-ins seen so far (1 in a sound run).
    int maxDepth() const { return maxDepth_; }

private:
    struct Pending {
        QString code;
        CodeSource source;
    };
    SignOutcome run(const QString &code, CodeSource source);
    void play(SignOutcome &o, const char *sound);
    void greet(const SignPerson &p);
    bool idCardDesk() const { return options_.desk == SignInOptions::Desk::IdCard; }
    bool gateWanted() const { return options_.printCard || (idCardDesk() && options_.autoPrint); }
    void sendSms(SignOutcome &o, int meetingId);

    ParticipantStore &store_;
    Messenger &messenger_;
    SignInOptions options_;
    Feedback *feedback_ = nullptr;
    SmsNotifier *sms_ = nullptr;
    BadgeGate *gate_ = nullptr;
    SecondScreen *screen_ = nullptr;
    SignInView *view_ = nullptr;
    LookupStrategy *lookup_ = nullptr;
    int meetingId_ = 0;
    bool started_ = false;
    bool busy_ = false;
    int depth_ = 0;
    int maxDepth_ = 0;
    int capacity_ = DefaultQueueCapacity;
    std::deque<Pending> queue_;
};

// "{Name}" (any letter case) replaced by name.
QString fillGreeting(const QString &voiceTemplate, const QString &name);
