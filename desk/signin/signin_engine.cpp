#include "signin/signin_engine.h"

#include "app/messenger.h"
#include "settings/uglobalvar.h"
#include "sms/sms_client.h"
#include "util/text.h"

#include <algorithm>
#include <exception>

namespace {
// Leaves the busy state however the road ends.
struct BusyScope {
    bool &busy;
    ~BusyScope() { busy = false; }
};
}  // namespace

SignInOptions SignInOptions::fromSettings(const UGlobalvar &s)
{
    SignInOptions o;
    o.playSound = s.PlaySound;
    o.smsNotice = s.SmsNotice;
    o.showScreen = s.IsShowScreen;
    o.printCard = s.PrintCard;
    o.autoPrint = s.AutoPrint;
    o.voiceWay = s.gVoiceWay;
    o.voiceTemplate = s.VoinceTemplate;
    o.depTotal = s.deptotal;
    return o;
}

namespace SignTexts {
QString notParticipant()
{
    return QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！");
}
QString notParticipantCaption()
{
    return QStringLiteral("提示");
}
QString alreadySigned()
{
    return QStringLiteral("已经签到，不要重复签到！");
}
QString signFailed()
{
    return QStringLiteral("签到失败，请重新签到！");
}
QString signedIn()
{
    return QStringLiteral("签到成功！");
}
QString startFailed()
{
    return QStringLiteral("对不起，开启会议失败，请稍后再试！");
}
QString endFailed()
{
    return QStringLiteral("对不起，接收会议事情，请稍后再试！");
}
}  // namespace SignTexts

QString fillGreeting(const QString &voiceTemplate, const QString &name)
{
    QString out = voiceTemplate;
    return out.replace(QStringLiteral("{Name}"), name, Qt::CaseInsensitive);
}

SignInEngine::SignInEngine(ParticipantStore &store, Messenger &messenger, const SignInOptions &options)
    : store_(store), messenger_(messenger), options_(options)
{}

bool SignInEngine::start(int meetingId)
{
    if (!store_.startMeeting(meetingId)) {
        messenger_.ask(SignTexts::startFailed(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
        return false;
    }
    meetingId_ = meetingId;
    started_ = true;
    return true;
}

bool SignInEngine::end()
{
    if (!store_.endMeeting(meetingId_)) {
        messenger_.ask(SignTexts::endFailed(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
        return false;
    }
    started_ = false;
    return true;
}

SignOutcome SignInEngine::submit(const QString &code, CodeSource source)
{
    if (busy_) {
        SignOutcome o;
        o.code = code;
        o.source = source;
        const std::size_t limit = std::size_t(source == CodeSource::PairedApp ? capacity_ : 2 * capacity_);
        if (queue_.size() >= limit) {
            o.kind = SignOutcome::Kind::Refused;
            if (feedback_) feedback_->beep();
            return o;
        }
        queue_.push_back(Pending{code, source});
        o.kind = SignOutcome::Kind::Queued;
        return o;
    }
    busy_ = true;
    BusyScope scope{busy_};
    SignOutcome first = run(code, source);
    while (!queue_.empty()) {
        const Pending next = queue_.front();
        queue_.pop_front();
        run(next.code, next.source);
    }
    return first;
}

void SignInEngine::play(SignOutcome &o, const char *sound)
{
    if (!options_.playSound) return;
    o.sound = QLatin1String(sound);
    if (feedback_) feedback_->play(o.sound);
}

void SignInEngine::greet(const SignPerson &p)
{
    if (!feedback_) return;
    if (options_.voiceWay != 0)
        // The card desk signs people in a second apart: each greeting waits for the one before.
        feedback_->speak(fillGreeting(options_.voiceTemplate, p.name),
                         idCardDesk() ? SpeakMode::Queue : SpeakMode::Purge);
    else
        feedback_->play(QLatin1String(SignSounds::Signed));
}

void SignInEngine::sendSms(SignOutcome &o, int meetingId)
{
    QString failure;
    try {
        const SmsSendReport r = sms_->sendConfirmation(o.person, meetingId);
        if (r.transportFailed) failure = r.error.isEmpty() ? QStringLiteral("短信发送失败") : r.error;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty()) failure = QStringLiteral("短信发送失败");
    } catch (...) {
        failure = QStringLiteral("短信发送失败");
    }
    if (failure.isEmpty()) return;
    o.smsError = util::withoutUrlSecrets(failure);
    messenger_.error(o.smsError, UGlobalvar::title());
}

SignOutcome SignInEngine::run(const QString &code, CodeSource source)
{
    ++depth_;
    maxDepth_ = std::max(maxDepth_, depth_);
    struct DepthScope {
        int &d;
        ~DepthScope() { --d; }
    } depthScope{depth_};

    // The meeting of this code, whatever happens to the desk while the road waits.
    const int meeting = meetingId_;
    SignOutcome o;
    o.code = code;
    o.source = source;
    const QString c = trimmed(code);
    if (c.isEmpty()) {
        o.kind = SignOutcome::Kind::Ignored;
        if (view_) view_->signFinished(o);
        return o;
    }

    auto finish = [&](SignOutcome::Kind kind, const QString &status, const char *sound) {
        o.kind = kind;
        o.status = status;
        if (view_ && !status.isEmpty()) view_->statusText(status);
        if (sound) play(o, sound);
    };

    SignPerson person;
    const LookupStatus found = lookup_ ? lookup_->find(store_, meeting, c, person) : store_.lookup(meeting, c, person);
    if (found == LookupStatus::Error) {
        // A failed read is not an answer: "not a participant" would send the operator to add a person
        // who may well be one. It ends like a failed sign-in, and the person panel keeps its person.
        finish(SignOutcome::Kind::SignFailed, SignTexts::signFailed(), SignSounds::Failed);
        if (view_) {
            view_->codeDone();
            view_->signFinished(o);
        }
        return o;
    }
    if (found == LookupStatus::NotFound) {
        o.kind = SignOutcome::Kind::NotFound;
        if (idCardDesk()) {
            // Nobody stands at the card desk to close a box: a sound tells the stranger, and the
            // next card is read a second later.
            play(o, SignSounds::NotParticipant);
        } else {
            o.message = SignTexts::notParticipant();
            messenger_.info(o.message, SignTexts::notParticipantCaption());
        }
        if (view_) {
            view_->codeDone();
            view_->signFinished(o);
        }
        return o;
    }
    o.person = person;
    if (view_) view_->personFound(person);

    const SignedState state = store_.isSigned(meeting, person.empNo);
    if (state == SignedState::Error) {
        finish(SignOutcome::Kind::SignFailed, SignTexts::signFailed(), SignSounds::Failed);
    } else if (state == SignedState::Yes) {
        finish(SignOutcome::Kind::AlreadySigned, SignTexts::alreadySigned(), SignSounds::AlreadySigned);
    } else if (gateWanted() && gate_ && !gate_->allowSignIn(person, meeting)) {
        // Declined silently; the status line is emptied so that the last person's "签到成功！" does not
        // stand beside this person, who is not signed in.
        finish(SignOutcome::Kind::BadgeDeclined, QString(), nullptr);
        if (view_) view_->statusText(QString());
    } else {
        const WriteResult w = store_.markSigned(meeting, person.empNo);
        if (w == WriteResult::Changed) {
            o.kind = SignOutcome::Kind::Signed;
            if (view_) view_->refreshList();
            o.status = SignTexts::signedIn();
            if (view_) view_->statusText(o.status);
            if (options_.showScreen && screen_) screen_->showPerson(person);
            if (options_.playSound) {
                greet(person);
                if (options_.voiceWay == 0) o.sound = QLatin1String(SignSounds::Signed);
            }
            // The person was found by the trimmed number, so the trimmed number is the one tested.
            if (options_.smsNotice && sms_ && sms_->configured() && isMobileNumber(trimmed(person.mobile)))
                sendSms(o, meeting);
        } else if (w == WriteResult::Unchanged && store_.isSigned(meeting, person.empNo) == SignedState::Yes) {
            // Another desk signed the person in between the check and the mark.
            finish(SignOutcome::Kind::AlreadySigned, SignTexts::alreadySigned(), SignSounds::AlreadySigned);
        } else {
            finish(SignOutcome::Kind::SignFailed, SignTexts::signFailed(), SignSounds::Failed);
        }
    }
    if (view_) {
        view_->codeDone();
        view_->signFinished(o);
    }
    return o;
}
