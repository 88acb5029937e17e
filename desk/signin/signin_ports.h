#pragma once
// What the sign-in engine reaches outside the database: sounds and voice, the confirmation text
// message, the badge gate, the second screen, the screen that shows the road's progress, and the
// way a code is looked up. The program plugs in its Qt pieces; tests plug in fakes.

#include <QByteArray>
#include <QString>

class ParticipantStore;

// A participant as the sign-in road shows it (the left panel, the second screen, the SMS).
struct SignPerson {
    QString empNo;
    QString name;
    QString depName;  // empty when the person's category row is missing
    QString mobile;
    QString company;
    QString job;
    QString mailBox;
    QString groupNo;  // seat number
    QString idNo;
    QByteArray photo;      // JPEG bytes, may be empty
    QByteArray qrCodeImg;  // picture bytes, may be empty
};

// Where a code came from. Codes of the paired app are refused when the queue is full.
enum class CodeSource { Typed, PairedApp, IdCard };

// The sound files beside the program.
namespace SignSounds {
inline constexpr const char *Signed = "qdcg.wav";
inline constexpr const char *AlreadySigned = "yjqd.wav";
inline constexpr const char *Failed = "qdsb.wav";
inline constexpr const char *NotParticipant = "bschry.wav";  // the ID-card desk's "not a participant"
}  // namespace SignSounds

enum class SpeakMode {
    Purge,  // drop whatever is still being spoken, then speak
    Queue,  // speak after what is queued
};

// Sounds, voice and the beep. Never reports errors: a missing file or engine is silent.
class Feedback {
public:
    virtual ~Feedback() = default;
    // Plays one of the SignSounds files asynchronously.
    virtual void play(const QString &soundFile) = 0;
    virtual void speak(const QString &text, SpeakMode mode) = 0;
    virtual void beep() = 0;
};

// Result of a confirmation send that reached no verdict from the gateway.
struct SmsSendReport {
    bool transportFailed = false;
    QString error;  // shown to the operator; must not carry URL queries or secrets
};

// Sends the confirmation text message of a sign-in. The sender shows its own gateway messages and
// writes the send log; IsSend is set for meetingId only. A transport failure is either returned in the
// report or thrown (any std::exception); the engine catches both, shows the text with URL queries
// removed, and the sign-in stays stored.
class SmsNotifier {
public:
    virtual ~SmsNotifier() = default;
    // False when there is no gateway to send through (none configured). The engine then skips the
    // confirmation without a message: reporting the same missing setting after every sign-in would
    // stop the desk at each person, so the desk says it once when a sign-in starts.
    virtual bool configured() const { return true; }
    virtual SmsSendReport sendConfirmation(const SignPerson &person, int meetingId) = 0;
};

// Asked before a participant is marked signed (badge printing). False stops the sign-in silently.
class BadgeGate {
public:
    virtual ~BadgeGate() = default;
    virtual bool allowSignIn(const SignPerson &person, int meetingId) = 0;
};

// The second-screen window (shown only when it exists; the adapter decides).
class SecondScreen {
public:
    virtual ~SecondScreen() = default;
    virtual void showPerson(const SignPerson &person) = 0;
};

struct SignOutcome;

// The desk screen following the road. Every call is made on the engine's thread, in road order.
class SignInView {
public:
    virtual ~SignInView() = default;
    // A participant was found: fill the person panel (before the already-signed check).
    virtual void personFound(const SignPerson &) {}
    // A participant was signed in: refresh the list and the totals (before the status line).
    virtual void refreshList() {}
    // Text for the red status line.
    virtual void statusText(const QString &) {}
    // The code is done with: clear the number box and focus it.
    virtual void codeDone() {}
    // Every code that ran (also codes that waited in the queue), after all its steps.
    virtual void signFinished(const SignOutcome &) {}
};

enum class LookupStatus { Found, NotFound, Error };

// How a code turns into a participant. The default takes the person number, then the mobile number;
// a desk may add its own (the ID-card desk looks up IdNo).
class LookupStrategy {
public:
    virtual ~LookupStrategy() = default;
    virtual LookupStatus find(ParticipantStore &store, int meetingId, const QString &code, SignPerson &out) = 0;
};
