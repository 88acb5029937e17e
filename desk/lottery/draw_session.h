#pragma once
// The prize draw without widgets: the prize index, the pool, the rolling frame and the winners of the
// last stop, the two label texts and which buttons are enabled. The draw screen calls start, tick (every
// 50 ms while rolling), stop, next, undo and clear, and shows what the session holds; tests drive it
// directly with a replaying random source and a recording messenger.
//
// States: shown (start and next enabled), rolling (only stop), stopped (only next), all drawn (stop and
// next disabled, start unchanged). Stop is enabled only while the roll runs. Undo is enabled only right
// after a stop whose recording committed, and stays so until the next roll starts or it is used.
//
// A stop shows the prize's presets first (those who have not won yet, at most Num), then the last
// entries of the frame on screen, Num in all as far as the pool allows; nothing is drawn at the stop.
// Recording is one transaction of conditional marks by person number (PrizeStore::record). When it fails
// the display and the index move on as if it had worked and the message tells the operator; the persons
// shown are then kept out of this screen's later pools.

#include "lottery/fair_picker.h"
#include "lottery/prize_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class Messenger;

class DrawSession {
public:
    enum class State { Shown, Rolling, Stopped, AllDrawn };

    DrawSession(PrizeStore &store, FairPicker &picker, Messenger &messenger);

    // The screen opens: the first prize, empty labels, the prizes read in descending Id order.
    void show();
    // "开始抽奖" and "继  续": prepare the prize at the index and start rolling.
    void start();
    void next();
    // One frame of the roll: min(Num, pool) distinct persons.
    void tick();
    // "停  止": the names on screen become the prize's winners and are recorded.
    void stop();
    // "取 消": clears the winners the last stop recorded and goes back to that prize.
    void undo();
    // "清 除": empties label 1.
    void clear() { label1_.clear(); }

    State state() const { return state_; }
    bool rolling() const { return state_ == State::Rolling; }
    const QString &label1() const { return label1_; }
    const QString &label2() const { return label2_; }
    bool startEnabled() const { return startEnabled_; }
    bool stopEnabled() const { return stopEnabled_; }
    bool nextEnabled() const { return nextEnabled_; }
    bool undoEnabled() const { return undoEnabled_; }

    int prizeIndex() const { return index_; }
    const QList<Prize> &prizes() const { return prizes_; }
    // Persons of the prize being drawn who may roll (after the preset exclusion).
    const QList<PoolPerson> &pool() const { return pool_; }
    // Person numbers shown as winners by the last stop, presets first (presets with no participant
    // left out), and those of them the last stop recorded.
    const QStringList &lastShown() const { return lastShown_; }
    const QStringList &lastRecorded() const { return lastRecorded_; }

private:
    // Prepares the prize at the index; true when the roll started.
    bool prepare();
    void say(const QString &text, MsgIcon icon);

    PrizeStore &store_;
    FairPicker &picker_;
    Messenger &messenger_;

    State state_ = State::Shown;
    QList<Prize> prizes_;
    bool prizesRead_ = false;
    int index_ = 0;
    int meetingId_ = 0;
    QList<PoolPerson> pool_;
    QList<ResolvedPreset> presets_;  // shown at the stop: not yet won, at most Num
    std::vector<int> frame_;         // pool indices on screen
    QSet<QString> keptOut_;          // shown by a stop whose recording failed
    QStringList lastShown_;
    QStringList lastRecorded_;
    int lastRecordedIndex_ = 0;

    QString label1_;
    QString label2_;
    bool startEnabled_ = true;
    bool stopEnabled_ = false;
    bool nextEnabled_ = true;
    bool undoEnabled_ = false;
};
