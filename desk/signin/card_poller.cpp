/*
 * Runs the card poll as a small state machine over one timer and two flags. active_ spans start()
 * to stop() and decides whether resume() may restart the timer; waiting_ marks a sign-in that the
 * engine has queued. A card read in tick() goes to readAndSign(), which restarts the poll at once
 * or leaves that to outcomeArrived().
 */
#include "signin/card_poller.h"

#include "idcard/card_reader.h"
#include "util/text.h"

namespace IdCardTexts {
QString noReader()
{
    return QStringLiteral(" 没有找到读卡器！");
}
QString readerOnPort(int port)
{
    return QStringLiteral(" 读卡器连接在USB ") + QString::number(port) + QStringLiteral(" 上");
}
QString placeCard()
{
    return QStringLiteral("请放身份证......");
}
QString cardRead()
{
    return QStringLiteral("读卡成功！");
}
QString ended()
{
    return QStringLiteral("已结束身份证自动签到！");
}
}  // namespace IdCardTexts

CardPoller::CardPoller(idcard::CardReader &reader, SignInEngine &engine, Feedback *feedback, QObject *parent)
    : QObject(parent), reader_(reader), engine_(engine), feedback_(feedback)
{
    timer_.setInterval(IntervalMs);
    connect(&timer_, &QTimer::timeout, this, &CardPoller::tick);
}

int CardPoller::start()
{
    active_ = true;
    waiting_ = false;
    // A repeated load answers with the library already loaded.
    loaded_ = reader_.load();
    port_ = loaded_ ? reader_.find() : 0;
    // Negative results from find() are folded into 0, so "no reader" has a single value.
    if (port_ < 0) port_ = 0;
    if (port_ == 0) {
        emit statusText(IdCardTexts::noReader());
    } else {
        if (feedback_) feedback_->beep();
        if (port_ > 1000) emit statusText(IdCardTexts::readerOnPort(port_));
    }
    timer_.start();
    return port_;
}

void CardPoller::stop()
{
    timer_.stop();
    active_ = false;
    waiting_ = false;
    engine_.stop();
    emit statusText(IdCardTexts::ended());
}

// active_ stays set, so a later resume() can still restart the timer.
void CardPoller::suspend()
{
    timer_.stop();
}

void CardPoller::resume()
{
    // After "结束签到" an outcome still on its way must not start the poll again.
    if (active_) timer_.start();
}

void CardPoller::tick()
{
    if (!active_ || engine_.busy()) return;
    emit statusText(IdCardTexts::placeCard());
    // Without the library there is nothing to ask; the desk still takes typed numbers.
    if (!loaded_) return;
    const idcard::CardRead r = reader_.read(port_, idcard::ReadKind::WithPhoto);
    if (r.status != idcard::CardRead::Status::Ok) return;
    emit statusText(IdCardTexts::cardRead());
    // Stopped before the signal, so that a slot which runs an event loop cannot let in another
    // tick.
    timer_.stop();
    emit cardNumber(r.data.idCardNo);
    readAndSign(r.data.idCardNo);
}

void CardPoller::readAndSign(const QString &text)
{
    timer_.stop();
    if (trimmed(text).isEmpty()) {
        resume();
        return;
    }
    const SignOutcome o = engine_.submit(text, CodeSource::IdCard);
    if (o.kind == SignOutcome::Kind::Queued) {
        // The timer stays off here; outcomeArrived() restarts it.
        waiting_ = true;
        waitingCode_ = text;
        return;
    }
    resume();
}

void CardPoller::outcomeArrived(const SignOutcome &o)
{
    // Typed sign-ins and other numbers are ignored, so only the awaited card ends the wait.
    if (!waiting_ || o.source != CodeSource::IdCard || o.code != waitingCode_) return;
    waiting_ = false;
    resume();
}
