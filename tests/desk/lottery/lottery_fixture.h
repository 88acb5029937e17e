#pragma once
// The draw tests' database: the meeting tests' desk context (SQLite always, PostgreSQL when TALLYO_TEST_PG
// is set) with one meeting, persons with chosen mobile numbers, prizes, and readers of the winner marks.

#include "desk/meetings/meetings_fixture.h"

#include "lottery/draw_session.h"
#include "lottery/fair_picker.h"
#include "lottery/prize_store.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace lottest {

// Counts the values read from a seeded generator.
class CountingSource : public RandomSource {
public:
    explicit CountingSource(std::uint64_t seed) : inner_(seed) {}
    std::uint64_t next() override
    {
        ++reads;
        return inner_.next();
    }
    int reads = 0;

private:
    Mt64Source inner_;
};

// The mobile numbers in a label text, in order.
inline QStringList mobilesIn(const QString &label)
{
    static const QRegularExpression re(QStringLiteral("\\(([^)]*)\\)"));
    QStringList out;
    for (auto it = re.globalMatch(label); it.hasNext();) out << it.next().captured(1);
    return out;
}

class LotteryDb {
public:
    explicit LotteryDb(Backend b) : m(b) {}

    ::testing::AssertionResult open()
    {
        auto r = m.open();
        if (!r) return r;
        meeting = m.addMeeting(QStringLiteral("年会"));
        m.ctx.settings.CurrentMeetingId = meeting;
        return meeting ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no meeting";
    }

    // A person and its participation in the meeting.
    bool person(const QString &empNo, const QString &name, const QVariant &mobile, bool signedIn = true)
    {
        return m.exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile) VALUES (?, ?, ?)"),
                      {empNo, name, mobile}) &&
               m.addParticipant(meeting, empNo, signedIn);
    }
    // Persons P01..Pnn named 甲NN with mobiles 1390000NNNN, all signed in.
    bool persons(int n, int from = 1)
    {
        for (int i = from; i < from + n; ++i)
            if (!person(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("甲%1").arg(i),
                        QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))))
                return false;
        return true;
    }
    int prize(const QString &name, int num, const QString &presets = {})
    {
        if (!m.exec(QStringLiteral("INSERT INTO Lottery (AwardName, Num, DefaultEmp) VALUES (?, ?, ?)"),
                    {name, num, presets}))
            return 0;
        return m.scalar(QStringLiteral("SELECT max(Id) FROM Lottery")).toInt();
    }
    // Person numbers marked as winners, in order.
    QStringList winners()
    {
        QStringList out;
        QSqlQuery q(m.ctx.conn.database());
        q.prepare(
            QStringLiteral("SELECT EmpNo FROM Participants WHERE MeetingId = ? AND IsWinning = 1 ORDER BY EmpNo"));
        q.addBindValue(meeting);
        if (!q.exec()) return {QStringLiteral("<error>")};
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // Person number of a mobile number.
    QString empNoOf(const QString &mobile)
    {
        return m.scalar(QStringLiteral("SELECT EmpNo FROM Employee WHERE Mobile = ?"), {mobile});
    }
    QStringList empNosOf(const QStringList &mobiles)
    {
        QStringList out;
        for (const QString &mob : mobiles) out << empNoOf(mob);
        return out;
    }

    meettest::MeetDb m;
    int meeting = 0;
};

// A session on the fixture's database with its own store, seeded source and messenger.
struct Desk {
    Desk(LotteryDb &db, std::uint64_t seed)
        : store(db.m.ctx.dba, [&db] { return db.m.ctx.settings.CurrentMeetingId; }),
          source(seed),
          picker(source),
          session(store, picker, db.m.msgs)
    {}
    PrizeStore store;
    CountingSource source;
    FairPicker picker;
    DrawSession session;
};

class LotteryOnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<LotteryDb>(GetParam());
        if (db->m.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db->open());
    }
    std::unique_ptr<LotteryDb> db;
};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

}  // namespace lottest
