/*
 * Keeps the prizes and the winner marks of a meeting's participants. For a draw, readPool gives
 * the people who may be drawn and resolvePresets finds the fixed winners; record then sets the
 * marks, and undo or reset clears them. The draw methods take the meeting id as an argument
 * instead of asking currentMeeting, so the caller should pass one id through a whole draw. Output
 * lists are emptied or rebuilt by each call, so their earlier contents are lost even when it
 * returns false.
 */
#include "lottery/prize_store.h"

#include "data/dbaccessor.h"
#include "records/entity_lottery.h"
#include "util/text.h"

#include <QSet>

PrizeStore::PrizeStore(DBAccessor &dba, std::function<int()> currentMeeting)
    : dba_(dba), currentMeeting_(std::move(currentMeeting))
{}

bool PrizeStore::readPrizes(QList<Prize> &out, bool descending)
{
    out.clear();
    const auto list =
        TLotteryList::ReadFromDB(dba_, Cond::all(), descending ? QStringLiteral("Id DESC") : QStringLiteral("Id"));
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        const auto r = list->Get(i);
        out.append(Prize{r->f_Id(), r->f_AwardName(), r->f_Num(), r->f_DefaultEmp(), r->f_WinEmp()});
    }
    return true;
}

bool PrizeStore::insertPrize(const Prize &p)
{
    // Only the three edited values are passed on; p.id and p.winEmp are ignored.
    TLottery rec;
    rec.f_AwardName(p.awardName);
    rec.f_Num(p.num);
    rec.f_DefaultEmp(p.defaultEmp);
    return rec.InsertToDB(dba_);
}

bool PrizeStore::updatePrize(const Prize &p)
{
    TLottery rec;
    rec.f_AwardName(p.awardName);
    rec.f_Num(p.num);
    rec.f_DefaultEmp(p.defaultEmp);
    return rec.UpdateToDB(dba_, Cond(QStringLiteral("Id = ?"), {p.id}));
}

bool PrizeStore::deletePrize(int id)
{
    return TLottery().DeleteFromDB(dba_, Cond(QStringLiteral("Id = ?"), {id}));
}

bool PrizeStore::readPool(int meetingId, const QList<Prize> &allPrizes, QList<PoolPerson> &out)
{
    out.clear();
    // Presets of all given prizes are collected, not just those of the prize being drawn, so a
    // person reserved for a later prize cannot come up by chance earlier.
    QSet<QString> presetMobiles;
    for (const Prize &p : allPrizes)
        for (const PresetEntry &e : PresetList::parse(p.defaultEmp)) presetMobiles.insert(e.mobile);

    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT Participants.EmpNo AS EmpNo, Employee.Name AS Name, "
                                         "Employee.Mobile AS Mobile "
                                         "FROM Employee INNER JOIN Participants ON Participants.EmpNo = Employee.EmpNo "
                                         "WHERE Participants.IsSign = 1 AND Participants.IsWinning = 0 "
                                         "AND Participants.MeetingId = ? ORDER BY Participants.EmpNo"),
                          {meetingId}, ds))
        return false;
    // A meeting can hold tens of thousands: the columns are looked up once, not per row.
    const int empNo = ds.fieldIndex(QStringLiteral("EmpNo"));
    const int name = ds.fieldIndex(QStringLiteral("Name"));
    const int mobile = ds.fieldIndex(QStringLiteral("Mobile"));
    // A missing column counts as a failed read, which keeps negative indexes out of the loop.
    if (empNo < 0 || name < 0 || mobile < 0) return false;
    out.reserve(ds.recordCount());
    for (int row = 0; row < ds.recordCount(); ++row) {
        PoolPerson p{ds.value(row, empNo).toString(), ds.value(row, name).toString(), ds.value(row, mobile).toString()};
        if (!presetMobiles.isEmpty()) {
            // The preset mobiles were trimmed by PresetList::parse, so the stored number must be
            // trimmed as well: a preset with 123 also leaves out a participant stored as " 123 ",
            // and everybody else sharing that number.
            const QString m = trimmed(p.mobile);
            if (!m.isEmpty() && presetMobiles.contains(m)) continue;
        }
        out.append(std::move(p));
    }
    return true;
}

bool PrizeStore::resolvePresets(int meetingId, const QList<PresetEntry> &presets, QList<ResolvedPreset> &out)
{
    out.clear();
    // The trimming expression depends on the database dialect, hence the placeholder filled by
    // arg; the values themselves stay bound. Only the stored side is trimmed here, so e.mobile
    // must arrive trimmed, as parse delivers it.
    const QString sql = QStringLiteral("SELECT EmpNo, IsSign, IsWinning FROM Participants WHERE MeetingId = ? AND "
                                       "EmpNo IN (SELECT EmpNo FROM Employee WHERE %1 = ?) ORDER BY EmpNo LIMIT 1")
                            .arg(dba_.dialect().trimmedExpr(QStringLiteral("Mobile")));
    for (const PresetEntry &e : presets) {
        ResolvedPreset r{e, {}, false, false};
        // An empty number is not looked up, as it would match any employee stored without one.
        if (!e.mobile.isEmpty()) {
            Dataset ds;
            if (!dba_.ReadDataset(sql, {meetingId, e.mobile}, ds)) return false;
            ds.first();
            if (!ds.eof()) {
                r.empNo = ds.asString(QStringLiteral("EmpNo"));
                r.isSigned = ds.asInteger(QStringLiteral("IsSign")) == 1;
                r.hasWon = ds.asInteger(QStringLiteral("IsWinning")) == 1;
            }
        }
        // Appended even when nobody was found, so after success out has one result per preset, in
        // the same order. Whether an unsigned person or an earlier winner may still win is left to
        // the caller.
        out.append(r);
    }
    return true;
}

bool PrizeStore::record(int meetingId, const QStringList &empNos, QStringList &recorded)
{
    // Rows are locked in person-number order, so two desks marking overlapping winners wait for each
    // other instead of deadlocking.
    QStringList ordered = empNos;
    // The order is that of strings, so "10" comes before "9"; what matters is that every caller
    // uses the same one.
    ordered.sort();
    QSet<QString> changed;
    const bool ok = dba_.RunInTransaction([&] {
        for (const QString &empNo : ordered) {
            int rows = 0;
            if (!dba_.ExecuteCommand(QStringLiteral("UPDATE Participants SET IsWinning = 1 WHERE MeetingId = ? AND "
                                                    "EmpNo = ? AND IsSign = 1 AND IsWinning = 0"),
                                     {meetingId, empNo}, &rows))
                return false;
            // No changed row is not an error: if another desk has just marked B, recording A and B
            // still commits A and leaves B out.
            if (rows > 0) changed.insert(empNo);
        }
        return true;
    });
    // Rebuilt from empNos because the updates ran in sorted order: for "7", "3" the rows change as
    // 3, 7 but recorded lists 7, 3. After a failed transaction it stays empty.
    recorded.clear();
    if (ok)
        for (const QString &empNo : empNos)
            if (changed.contains(empNo)) recorded << empNo;
    return ok;
}

// The update does not check who set a mark, so passing a person that record left out could clear
// another desk's winner. Pass only the numbers record gave back. Sorting gives the same lock order
// as in record.
bool PrizeStore::undo(int meetingId, const QStringList &empNos)
{
    QStringList ordered = empNos;
    ordered.sort();
    return dba_.RunInTransaction([&] {
        for (const QString &empNo : ordered)
            if (!dba_.ExecuteCommand(
                    QStringLiteral("UPDATE Participants SET IsWinning = 0 WHERE MeetingId = ? AND EmpNo = ?"),
                    {meetingId, empNo}))
                return false;
        return true;
    });
}

// One statement covers the meeting, so no explicit transaction is opened. IsSign is untouched, so
// signed-in winners can appear in readPool again.
bool PrizeStore::reset(int meetingId)
{
    return dba_.ExecuteCommand(QStringLiteral("UPDATE Participants SET IsWinning = 0 WHERE MeetingId = ?"),
                               {meetingId});
}
