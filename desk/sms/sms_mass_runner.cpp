/*
 * Sends a batch of text messages request by request, driven by a single-shot timer and the replies
 * of the SMS client. A start method fills the work list and calls begin(); the timer then calls
 * next(), which sends one chunk, and the reply is logged, counted and followed by scheduleNext().
 * At most one request is in flight, and inFlight_ guards that. Every ending goes through finish(),
 * which builds the summary and resets the run state, so a helper that returns false has already
 * ended the run and its caller must return at once.
 */
#include "sms/sms_mass_runner.h"

#include "app/app_context.h"
#include "sms/short_link_client.h"

#include <QRegularExpression>

#include <limits>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The card id and name of the SmsLog rows of the typed-numbers page.
const QString kCustomName = QStringLiteral("自定义群发");

// Codes that concern the whole account: every further request would be refused the same way.
bool accountWide(int code)
{
    switch (code) {
    case -1:
    case 2:
    case 3:
    case 8:
    case 9:
    case 11:
    case 15:
        return true;
    default:
        return false;
    }
}

bool holdsUrlSlot(const QString &tpl)
{
    return tpl.contains(QLatin1String("{url}"), Qt::CaseInsensitive);
}

}  // namespace

SmsMassRunner::SmsMassRunner(AppContext &ctx, QObject *parent)
    : QObject(parent),
      ctx_(ctx),
      service_(ctx.dba),
      sms_(std::make_unique<SmsClient>(ctx)),
      links_(std::make_unique<ShortLinkClient>(ctx))
{
    // Each step arms the timer anew, so a slow reply can't let steps pile up.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SmsMassRunner::next);
}

SmsMassRunner::~SmsMassRunner() = default;

// False means only that a run is already going on. Every other outcome, even one found before the
// first request, returns true and is reported through finished, possibly before this method
// returns.
bool SmsMassRunner::startCustom(const QStringList &numbers, const QString &text, const QDateTime &at)
{
    if (running_) return false;
    meeting_ = false;
    SmsRecipients rec;
    rec.addLines(numbers);
    chunks_ = rec.chunks();
    chunkLines_ = rec.chunkLines();
    text_ = smsItemText(text);
    counts_ = {};
    counts_.total = int(rec.numbers().size());
    // Set before the checks below, because finish() does nothing while running_ is false.
    running_ = true;
    if (counts_.total == 0) {
        finish(SmsMassSummary::Ending::NothingToSend);
        return true;
    }
    if (text_.size() > MaxTextLength) {
        finish(SmsMassSummary::Ending::TextTooLong);
        return true;
    }
    begin(at);
    return true;
}

bool SmsMassRunner::startMeeting(int meetingId, SmsMassFilter filter, const QString &tpl, const QDateTime &at)
{
    if (running_) return false;
    meeting_ = true;
    meetingId_ = meetingId;
    tpl_ = tpl;
    // Spaces are taken out for this test only, so "{ URL }" also counts as a slot; tpl_ keeps its
    // spaces.
    needsLink_ = holdsUrlSlot(QString(tpl).remove(QLatin1Char(' ')));
    people_.clear();
    pos_ = 0;
    counts_ = {};
    running_ = true;

    bool ok = false;
    try {
        // An exception from the query ends the run just as a false result does, so neither leaves
        // running_ set.
        ok = service_.recipients(meetingId, filter, people_);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) {
        people_.clear();
        finish(SmsMassSummary::Ending::DatabaseError);
        return true;
    }
    counts_.total = int(people_.size());
    if (people_.isEmpty()) {
        finish(SmsMassSummary::Ending::NothingToSend);
        return true;
    }
    // The first recipient serves as a probe: without an address for them the run ends before
    // anyone is claimed.
    if (needsLink_ && links_->longAddress(people_.first().empNo).isEmpty()) {
        finish(SmsMassSummary::Ending::NoAddress);
        return true;
    }
    begin(at);
    return true;
}

void SmsMassRunner::begin(const QDateTime &at)
{
    stopAsked_ = false;
    inFlight_ = false;
    chunkPaced_ = false;
    failuresInARow_ = 0;
    linklessInARow_ = 0;
    startAt_ = {};
    // An invalid or past time gives a wait of zero or less, and the run starts at once.
    const qint64 wait = at.isValid() ? QDateTime::currentDateTime().msecsTo(at) : 0;
    if (wait > 0) {
        startAt_ = at;
        counts_.startsAt = at;
    }
    emit progress(counts_);
    scheduleNext(0);
}

// A pending start time takes precedence over ms. The timer holds an int, so a long wait is taken
// in legs: 30 days are 2,592,000,000 ms, the first leg is 2,147,483,647 ms, and next() comes back
// here for the remaining 444,516,353 ms.
void SmsMassRunner::scheduleNext(int ms)
{
    if (startAt_.isValid()) {
        const qint64 left = QDateTime::currentDateTime().msecsTo(startAt_);
        if (left > 0) {
            timer_.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
            return;
        }
        startAt_ = {};
        counts_.startsAt = {};
        emit progress(counts_);
    }
    timer_.start(ms);
}

// With a request in flight only the wish is noted, and the reply handler ends the run after
// recording the result. Otherwise the run ends here, before this method returns.
void SmsMassRunner::stop()
{
    if (!running_) return;
    stopAsked_ = true;
    if (!inFlight_) {
        timer_.stop();
        finish(SmsMassSummary::Ending::Stopped);
    }
}

void SmsMassRunner::next()
{
    if (!running_ || inFlight_) return;
    // The timer may have fired at the end of one leg only, so the time left is worked out again
    // before anything is sent.
    if (startAt_.isValid()) {
        scheduleNext(0);
        return;
    }
    if (meeting_)
        nextMeeting();
    else
        nextCustom();
}

// Runs twice for a chunk that has to wait: the first pass arms the timer and sets chunkPaced_, the
// second sends. With a pauseMs_ of 200 and 50 lines read, the request goes out after 10,000 ms.
void SmsMassRunner::nextCustom()
{
    if (chunks_.isEmpty()) {
        finish(SmsMassSummary::Ending::Done);
        return;
    }
    // Every line read waits its turn, blank and invalid ones too, before the request its numbers fill.
    const qint64 wait = qint64(pauseMs_) * chunkLines_.value(0);
    if (!chunkPaced_ && wait > 0) {
        chunkPaced_ = true;
        timer_.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
        return;
    }
    chunkPaced_ = false;
    const QStringList numbers = chunks_.takeFirst();
    if (!chunkLines_.isEmpty()) chunkLines_.removeFirst();
    inFlight_ = true;
    sms_->submitMany(numbers, {text_}, [this, numbers](const SmsSubmitResult &r) {
        // Cleared first, so that a stop() called from a progress slot below ends the run directly.
        inFlight_ = false;
        if (r.kind == SmsSubmitKind::Accepted) {
            QStringList texts;
            // The request carried one text for all numbers, but the log takes one text per number.
            for (qsizetype i = 0; i < numbers.size(); ++i) texts << text_;
            if (!writeLog(kCustomName, numbers, texts)) return;
        }
        if (!count(r, int(numbers.size())) || !running_) return;  // a progress slot may have stopped it
        if (stopAsked_) {
            finish(SmsMassSummary::Ending::Stopped);
            return;
        }
        scheduleNext(0);  // the next request waits for its own lines
    });
}

void SmsMassRunner::nextMeeting()
{
    while (pos_ < people_.size()) {
        QList<SmsPerson> batch = people_.mid(pos_, MeetingChunk);
        // The position moves on whatever becomes of the batch: people who fail are not tried again
        // within this run.
        pos_ += batch.size();
        QList<SmsPerson> claimed;
        // Claiming comes before sending, so that two desks working on the same meeting don't both
        // send to a person. If 47 of a batch of 50 are claimed, the total drops by 3.
        if (!claim(batch, claimed)) return;
        // Those another desk sent to meanwhile are no longer this run's.
        counts_.total -= int(batch.size() - claimed.size());
        if (claimed.isEmpty()) {
            // A slot that stops the run here empties people_; the loop then ends and the last
            // finish() has no effect.
            emit progress(counts_);
            continue;
        }
        // Covers the making of links as well as the request. A stop asked meanwhile takes effect
        // once this batch is dealt with, so its claims don't stay behind undecided.
        inFlight_ = true;
        linkFor(claimed, {}, 0);
        return;
    }
    finish(SmsMassSummary::Ending::Done);
}

// Makes the texts one person after the other, asking for each person's short link when the template
// holds {url}; then sends.
void SmsMassRunner::linkFor(const QList<SmsPerson> &people, QStringList texts, int index)
{
    if (index == people.size()) {
        sendMeeting(people, texts);
        return;
    }
    const SmsPerson &p = people.at(index);
    if (!needsLink_) {
        texts << SmsRecipients::personalText(tpl_, p, QString());
        linkFor(people, texts, index + 1);
        return;
    }
    const QString longUrl = links_->longAddress(p.empNo);
    // After MaxLinklessInARow failures in a row the long address is used without asking. The
    // counter can't fall again after that, since shorten() is no longer called, so this holds
    // until begin() resets it for the next run.
    if (linklessInARow_ >= MaxLinklessInARow || !links_->serviceSet()) {
        texts << SmsRecipients::personalText(tpl_, p, longUrl);
        linkFor(people, texts, index + 1);
        return;
    }
    // The reply continues with the next person, so texts stays in the order of people;
    // sendMeeting() pairs them by index.
    links_->shorten(longUrl, [this, people, texts, index](const ShortLink &link) mutable {
        linklessInARow_ = link.shortened ? 0 : linklessInARow_ + 1;
        texts << SmsRecipients::personalText(tpl_, people.at(index), link.url);
        linkFor(people, texts, index + 1);
    });
}

// Splits off people whose finished text is too long, then sends the rest. going, numbers and items
// are filled together and must keep the same order.
void SmsMassRunner::sendMeeting(const QList<SmsPerson> &people, const QStringList &texts)
{
    QList<SmsPerson> going;
    QStringList numbers, items;
    QList<SmsPerson> tooLong;
    for (qsizetype i = 0; i < people.size(); ++i) {
        const QString item = smsItemText(texts.at(i));
        if (item.size() > MaxTextLength) {
            tooLong.append(people.at(i));
            continue;
        }
        going.append(people.at(i));
        numbers << people.at(i).mobile;
        items << item;
    }
    if (!tooLong.isEmpty()) {
        // They were claimed but get no message, so the claim is given back and they count as
        // failed.
        if (!release(tooLong)) return;
        counts_.failed += int(tooLong.size());
    }
    // No request means no reply handler, so its closing steps are done here: clear inFlight_,
    // report, honour a stop, go on.
    if (going.isEmpty()) {
        inFlight_ = false;
        emit progress(counts_);
        if (stopAsked_) {
            finish(SmsMassSummary::Ending::Stopped);
            return;
        }
        scheduleNext(0);
        return;
    }
    sms_->submitMany(numbers, items, [this, going, numbers, items](const SmsSubmitResult &r) {
        inFlight_ = false;
        if (r.kind == SmsSubmitKind::Accepted) {
            if (!writeLog(SmsMassService::logName(), numbers, items)) return;
            QStringList empNos;
            for (const SmsPerson &p : going) empNos << p.empNo;
            // Only an accepted and logged request keeps its claims and is announced. After any
            // other result, an unknown one included, the people are released and a later run can
            // pick them up.
            emit recorded(empNos);
        } else if (!release(going)) {
            return;
        }
        if (!count(r, int(going.size())) || !running_) return;  // a progress slot may have stopped it
        if (stopAsked_) {
            finish(SmsMassSummary::Ending::Stopped);
            return;
        }
        scheduleNext(pauseMs_);
    });
}

bool SmsMassRunner::claim(const QList<SmsPerson> &people, QList<SmsPerson> &claimed)
{
    if (!service_.claim(meetingId_, people, claimed)) {
        finish(SmsMassSummary::Ending::DatabaseError);
        return false;
    }
    return true;
}

bool SmsMassRunner::release(const QList<SmsPerson> &people)
{
    const bool ok = service_.release(meetingId_, people);
    if (!ok) finish(SmsMassSummary::Ending::DatabaseError);
    return ok;
}

bool SmsMassRunner::writeLog(const QString &name, const QStringList &numbers, const QStringList &texts)
{
    const bool ok = service_.writeLog(name, numbers, texts);
    if (!ok) {
        // The gateway took these: they count as submitted, but the run cannot go on recording.
        counts_.accepted += int(numbers.size());
        finish(SmsMassSummary::Ending::DatabaseError);
    }
    return ok;
}

// Books one reply and decides whether the run goes on; false means it has been ended. Failures are
// counted per request, not per recipient, and one accepted request sets the row back to zero.
bool SmsMassRunner::count(const SmsSubmitResult &r, int items)
{
    switch (r.kind) {
    case SmsSubmitKind::Accepted:
        counts_.accepted += items;
        failuresInARow_ = 0;
        break;
    case SmsSubmitKind::Unknown:
        counts_.unknown += items;
        ++failuresInARow_;
        break;
    case SmsSubmitKind::Refused:
    case SmsSubmitKind::NotSent:
        counts_.failed += items;
        ++failuresInARow_;
        break;
    }
    emit progress(counts_);
    // Only a refusal that carries a code can end the run at the first occurrence; other failures
    // must add up to MaxFailuresInARow.
    const bool wide = r.kind == SmsSubmitKind::Refused && r.code && accountWide(*r.code);
    if (wide || failuresInARow_ >= MaxFailuresInARow) {
        // A code without a message of its own is still named.
        const QString reason = r.text.isEmpty() && r.code ? QString::number(*r.code) : r.text;
        finish(SmsMassSummary::Ending::Aborted, reason);
        return false;
    }
    return true;
}

void SmsMassRunner::finish(SmsMassSummary::Ending ending, const QString &reason)
{
    // The first ending wins: a later call, for instance after a progress slot stopped the run,
    // must not emit finished again.
    if (!running_) return;
    // Another desk may have sent to every recipient meanwhile: then this run had nothing to send.
    if (ending == SmsMassSummary::Ending::Done && counts_.total == 0) ending = SmsMassSummary::Ending::NothingToSend;
    SmsMassSummary s;
    s.ending = ending;
    s.counts = counts_;
    s.counts.startsAt = {};
    switch (ending) {
    case SmsMassSummary::Ending::NothingToSend:
        s.caption = u8("提示");
        s.text = u8("没有可发送的手机号码，未发送短信！");
        break;
    case SmsMassSummary::Ending::TextTooLong:
        s.caption = u8("提示");
        s.text = u8("短信内容过长，最多支持500个！");
        break;
    case SmsMassSummary::Ending::NoAddress:
        s.caption = u8("提示");
        s.text = u8("无法生成二维码网页地址，请检查使用单位的管理模式和二维码网页地址设置！");
        break;
    case SmsMassSummary::Ending::Stopped:
        s.caption = u8("提示");
        // The second figure is everything not accepted, failed and unknown ones included: with 100
        // in total, 60 accepted, 5 failed and 5 unknown it says 40.
        s.text =
            u8("短信群发已停止：已提交%1条，未发送%2条。").arg(counts_.accepted).arg(counts_.total - counts_.accepted);
        break;
    case SmsMassSummary::Ending::Aborted:
    case SmsMassSummary::Ending::DatabaseError: {
        QString why = reason;
        if (ending == SmsMassSummary::Ending::DatabaseError) {
            QString code;
            ctx_.dba.GetLastError(code, why);
        }
        while (why.endsWith(u8("！")) || why.endsWith(u8("。"))) why.chop(1);
        s.caption = u8("错误");
        s.text = u8("短信群发已停止：") + why + u8("。未发送的人员可再按“马上发送”继续。");
        break;
    }
    case SmsMassSummary::Ending::Done:
        // Success needs every recipient accepted; 9 of 10 already gives the text with the separate
        // figures.
        if (counts_.accepted == counts_.total) {
            s.success = true;
            s.caption = u8("成功");
            s.text = u8("短信提交成功，请查询短信发送记录！");
        } else {
            s.caption = u8("提示");
            s.text = u8("短信群发结束：共%1条，已提交%2条，失败%3条，结果未知%4条，请查询短信发送记录！")
                         .arg(counts_.total)
                         .arg(counts_.accepted)
                         .arg(counts_.failed)
                         .arg(counts_.unknown);
            // Only a meeting run releases people with an unknown result, so only there would
            // another press pick them again.
            if (meeting_ && counts_.unknown > 0)
                s.text += u8("结果未知的人员可能已收到短信，再按“马上发送”会再次发送。");
        }
        break;
    }
    finishNow(s);
}

// The state is reset before the signal goes out, so a slot of finished that starts a new run isn't
// refused. Nothing may follow the emit, as it would act on that new run.
void SmsMassRunner::finishNow(const SmsMassSummary &s)
{
    timer_.stop();
    running_ = false;
    inFlight_ = false;
    stopAsked_ = false;
    people_.clear();
    chunks_.clear();
    chunkLines_.clear();
    emit finished(s);
}
