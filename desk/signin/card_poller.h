#pragma once
// The ID-card desk's card poll, without widgets: once a second, while the sign-in runs, the reader is
// asked for a card; a card read switches the poll off and signs its number in, and the poll goes back
// on when that sign-in's outcome arrives. Card reads never overlap a sign-in: a tick that comes while
// any sign-in runs (a box, the SMS wait pumping events) is skipped.
//
// The screen starts the meeting on the engine, then calls start(); "结束签到" calls stop(); "录入人员"
// calls suspend(); "读卡打印签到" calls readAndSign() with the number box's text; every outcome the
// engine reports to the screen's view is passed on to outcomeArrived().

#include "signin/signin_engine.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace idcard {
class CardReader;
}  // namespace idcard

// The poll's status texts.
namespace IdCardTexts {
QString noReader();              // " 没有找到读卡器！"
QString readerOnPort(int port);  // " 读卡器连接在USB <port> 上"
QString placeCard();             // "请放身份证......"
QString cardRead();              // "读卡成功！"
QString ended();                 // "已结束身份证自动签到！"
}  // namespace IdCardTexts

class CardPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1000;

    // reader and engine are not owned; feedback (may be nullptr) gives the reader's beep.
    CardPoller(idcard::CardReader &reader, SignInEngine &engine, Feedback *feedback = nullptr,
               QObject *parent = nullptr);

    // Sets the reader up (load, find; the port is kept for the polls) and switches the poll on.
    // Port 0 (or no library) shows noReader(); any other port beeps, and a USB port (above 1000) also
    // shows readerOnPort(). Returns the port.
    int start();
    // Ends the sign-in without writing: the poll off, the engine stopped, ended() shown.
    void stop();
    // Switches the poll off until the next readAndSign() or start() ("录入人员").
    void suspend();
    // The read-and-sign action: text is signed in as a card's number; an empty text only switches the
    // poll on. The poll is off while the sign-in runs and on again at its outcome.
    void readAndSign(const QString &text);
    // Passes on an outcome the engine reported; the card's own (also when it waited in the queue)
    // switches the poll back on.
    void outcomeArrived(const SignOutcome &outcome);

    bool polling() const { return timer_.isActive(); }
    bool active() const { return active_; }
    int port() const { return port_; }
    QTimer &timer() { return timer_; }

public slots:
    // One poll: placeCard(), one read on the kept port; a card read shows cardRead(), switches the
    // poll off, hands the number to the number box (cardNumber) and signs it in at once.
    void tick();

signals:
    void statusText(const QString &text);
    // A card's number for the number box, as read (not trimmed).
    void cardNumber(const QString &number);

private:
    void resume();

    idcard::CardReader &reader_;
    SignInEngine &engine_;
    Feedback *feedback_ = nullptr;
    QTimer timer_;
    int port_ = 0;
    bool loaded_ = false;
    bool active_ = false;   // between start() and stop()
    bool waiting_ = false;  // a card's sign-in waits in the engine's queue
    QString waitingCode_;
};
