#pragma once
// The prize draw's database work: the prizes (table Lottery, through TLottery and TLotteryList), the pool of
// a meeting's participants who may still win, the preset winners looked up in the meeting, and the winners'
// marks in Participants.IsWinning. Every value is bound. Winners are marked by person number with a
// conditional update (IsSign = 1 AND IsWinning = 0), judged by the rows it changed: two desks drawing on one
// database never mark one person twice, and a person with an empty or shared mobile number marks nobody else.

#include "lottery/draw_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DBAccessor;

struct Prize {
    int id = 0;
    QString awardName;
    int num = 0;
    QString defaultEmp;
    QString winEmp;
};

// A participant who may be drawn.
struct PoolPerson {
    QString empNo;
    QString name;
    QString mobile;

    QString display() const { return DrawLayout::entry(name, mobile); }
};

// A preset winner looked up among the meeting's participants by trimmed mobile number.
struct ResolvedPreset {
    PresetEntry entry;
    QString empNo;  // the participant with the lowest person number; empty when none has that number
    bool isSigned = false;
    bool hasWon = false;
};

class PrizeStore {
public:
    // currentMeeting gives the meeting whose sign-in runs (0: none).
    PrizeStore(DBAccessor &dba, std::function<int()> currentMeeting);

    int currentMeeting() const { return currentMeeting_ ? currentMeeting_() : 0; }
    DBAccessor &accessor() const { return dba_; }

    // --- prizes ---
    // Every prize in Id order, or in Id DESC order (the draw's order). False when the read fails.
    bool readPrizes(QList<Prize> &out, bool descending = false);
    bool insertPrize(const Prize &p);
    bool updatePrize(const Prize &p);
    bool deletePrize(int id);

    // --- the draw ---
    // The meeting's participants with IsSign = 1 and IsWinning = 0 in person-number order, without
    // everybody whose trimmed mobile number equals the mobile of a preset of any of allPrizes (an exact
    // match; an empty number matches nothing). False when the read fails.
    bool readPool(int meetingId, const QList<Prize> &allPrizes, QList<PoolPerson> &out);
    // Looks each preset up among the meeting's participants. False when a read fails.
    bool resolvePresets(int meetingId, const QList<PresetEntry> &presets, QList<ResolvedPreset> &out);
    // Marks the persons as winners in one transaction; recorded gets those whose mark changed a row (in
    // the order given). A person not signed in, or marked meanwhile by another desk, is not recorded.
    // False when the transaction failed (nothing is marked then).
    bool record(int meetingId, const QStringList &empNos, QStringList &recorded);
    // Clears the winner mark of exactly these persons, in one transaction.
    bool undo(int meetingId, const QStringList &empNos);
    // Clears every winner mark of the meeting.
    bool reset(int meetingId);

private:
    DBAccessor &dba_;
    std::function<int()> currentMeeting_;
};
