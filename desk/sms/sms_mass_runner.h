#pragma once
// Mass sending: typed numbers with one text, or a personal text to every participant of a meeting not yet
// sent one. Driven by timers and network answers on the GUI thread (no nested event loop), so the desk stays
// usable during a run of hours.
//
// Participants are claimed before their request goes out (IsSend 0 -> 1 for the run's meeting, only where
// it was 0) and the claim is given back unless the gateway accepted the request; an accepted request writes
// its SmsLog rows. Pressing start again therefore continues a stopped or failed run, and two desks on one
// meeting never send one participant twice. A crash while a request is in flight leaves at most that
// request's participants marked sent without an SmsLog row.

#include "sms/sms_client.h"
#include "sms/sms_mass_service.h"
#include "sms/sms_recipients.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class AppContext;
class SmsClient;
class ShortLinkClient;

struct SmsMassProgress {
    int total = 0;                                                       // recipients of the run
    int accepted = 0;                                                    // "已提交"
    int failed = 0;                                                      // "失败"
    int unknown = 0;                                                     // "结果未知"
    int pending() const { return total - accepted - failed - unknown; }  // "待发送"
    // Set while the run waits for its chosen start time.
    QDateTime startsAt;
};

struct SmsMassSummary {
    enum class Ending { Done, NothingToSend, TextTooLong, NoAddress, Stopped, Aborted, DatabaseError };
    Ending ending = Ending::Done;
    SmsMassProgress counts;
    bool success = false;  // every recipient accepted
    QString caption;
    QString text;
};

class SmsMassRunner : public QObject {
    Q_OBJECT
    // Read by the main window, which refuses a database restore while a send runs.
    Q_PROPERTY(bool running READ running)
public:
    static constexpr int DefaultPauseMs = 500;
    static constexpr int MeetingChunk = 2;
    static constexpr int MaxTextLength = 500;
    static constexpr int MaxFailuresInARow = 5;
    static constexpr int MaxLinklessInARow = 5;

    explicit SmsMassRunner(AppContext &ctx, QObject *parent = nullptr);
    ~SmsMassRunner() override;

    // The pace (tests set 0): typed numbers wait this long for every line read before their request goes;
    // a meeting run waits this long after every request.
    void setPauseMs(int ms) { pauseMs_ = ms; }
    SmsClient &client() { return *sms_; }
    ShortLinkClient &links() { return *links_; }

    bool running() const { return running_; }
    bool requestInFlight() const { return inFlight_; }
    const SmsMassProgress &counts() const { return counts_; }
    // The meeting of the current or last meeting run; 0 for typed numbers.
    int meetingId() const { return meeting_ ? meetingId_ : 0; }

    // Sends `text` to the typed or imported lines (SmsRecipients::addLines), 100 numbers a request, at
    // `at` (an invalid or past time starts at once). False when a run is going on.
    bool startCustom(const QStringList &numbers, const QString &text, const QDateTime &at = {});
    // Sends the template's personal text to the participants of the meeting that `filter` selects, with
    // IsSend 0 and a mobile number the gateway takes, ordered by EmpNo, two a request. False when a run is
    // going on.
    bool startMeeting(int meetingId, SmsMassFilter filter, const QString &tpl, const QDateTime &at = {});
    // Ends the run once the request in flight has been answered (at once when none is).
    void stop();

signals:
    void progress(const SmsMassProgress &counts);
    void finished(const SmsMassSummary &summary);
    // The participants of an accepted request of a meeting run (their EmpNo), once it is recorded.
    void recorded(const QStringList &empNos);

private:
    void begin(const QDateTime &at);
    void scheduleNext(int ms);
    void next();
    void nextCustom();
    void nextMeeting();
    void sendMeeting(const QList<SmsPerson> &people, const QStringList &texts);
    void linkFor(const QList<SmsPerson> &people, QStringList texts, int index);
    bool claim(const QList<SmsPerson> &people, QList<SmsPerson> &claimed);
    bool release(const QList<SmsPerson> &people);
    bool writeLog(const QString &name, const QStringList &numbers, const QStringList &texts);
    // Counts one request's outcome; false when the run must end.
    bool count(const SmsSubmitResult &r, int items);
    void finish(SmsMassSummary::Ending ending, const QString &reason = {});
    void finishNow(const SmsMassSummary &s);

    AppContext &ctx_;
    SmsMassService service_;
    std::unique_ptr<SmsClient> sms_;
    std::unique_ptr<ShortLinkClient> links_;
    QTimer timer_;
    int pauseMs_ = DefaultPauseMs;
    bool running_ = false;
    bool inFlight_ = false;
    bool stopAsked_ = false;
    bool meeting_ = false;
    SmsMassProgress counts_;
    int failuresInARow_ = 0;
    int linklessInARow_ = 0;
    QDateTime startAt_;

    // Typed numbers.
    QList<QStringList> chunks_;
    QList<int> chunkLines_;    // lines read for each of chunks_
    bool chunkPaced_ = false;  // the first of chunks_ has had its wait
    QString text_;
    // Meeting.
    int meetingId_ = 0;
    QString tpl_;
    bool needsLink_ = false;
    QList<SmsPerson> people_;
    qsizetype pos_ = 0;
};
