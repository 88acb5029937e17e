// Two desks on one database scan the same persons at the same moment: each person is signed in once.
#include "signin_fixture.h"

#include <QThread>

#include <barrier>
#include <memory>
#include <vector>

using namespace signintest;

namespace {

// Races two threads through the same list of codes in lockstep, then compares their outcomes pair
// by pair and checks the totals in the database. Each thread has its own connection, store and
// engine, so the database is the only place where the two desks can learn of each other's
// sign-ins.
class EngineRaceTest : public SignTestBase {};
SIGNIN_BACKENDS(EngineRaceTest);

// Filled by one desk's thread alone and read only after that thread has been joined, so it needs
// no lock.
struct DeskRun {
    std::vector<SignOutcome::Kind> kinds;
    int smsSent = 0;
    QString error;
};

TEST_P(EngineRaceTest, TwoDesksSignEachPersonOnce)
{
    constexpr int kPersons = 60;
    const int meeting = sdb->addMeeting(QStringLiteral("竞速"));
    QStringList codes;
    for (int i = 0; i < kPersons; ++i) {
        // Zero-padded: i = 7 gives R007 and mobile 13800000007. Being odd, 7 is scanned as R007,
        // while 8 is scanned as 13800000008.
        const QString e = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        sdb->addPerson(e, QStringLiteral("人%1").arg(i), QStringLiteral("00"),
                       QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
        sdb->addParticipant(meeting, e);
        // Half by person number, half by mobile number.
        codes << (i % 2 ? e : QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
    }

    // Both desks wait for each other before every code, so the same code is submitted at once.
    std::barrier sync(2);
    DeskRun runs[2];
    auto desk = [&](DeskRun &run) {
        DbConnection conn;
        const bool open = sdb->db.backend() == Backend::SQLite ? conn.openSqlite(sdb->db.sqlitePath())
                                                               : conn.openPostgres(sdb->db.pgParams());
        // A failed open is only recorded and the loop still runs, because a desk that left early
        // would keep the other waiting at the barrier.
        if (!open) run.error = conn.lastError();
        DBAccessor dba(&conn);
        ParticipantStore store(dba);
        RecordingMessenger msgs;
        SignInOptions o;
        o.smsNotice = true;
        SignInEngine engine(store, msgs, o);
        FakeSms sms;
        engine.setSmsNotifier(&sms);
        engine.start(meeting);
        for (const QString &code : codes) {
            sync.arrive_and_wait();
            run.kinds.push_back(engine.submit(code).kind);
        }
        run.smsSent = static_cast<int>(sms.sent.size());
    };
    // QThread::create stores copies of its arguments; std::ref lets each desk write into its own
    // element of runs.
    std::unique_ptr<QThread> threads[2] = {std::unique_ptr<QThread>(QThread::create(desk, std::ref(runs[0]))),
                                           std::unique_ptr<QThread>(QThread::create(desk, std::ref(runs[1])))};
    for (auto &t : threads) t->start();
    for (auto &t : threads) ASSERT_TRUE(t->wait(QDeadlineTimer(120000)));

    for (const DeskRun &r : runs) {
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Both lists must be full before the loop below indexes them by person.
        ASSERT_EQ(r.kinds.size(), std::size_t(kPersons));
    }
    using K = SignOutcome::Kind;
    for (int i = 0; i < kPersons; ++i) {
        SCOPED_TRACE(codes[i].toStdString());
        const K a = runs[0].kinds[std::size_t(i)], b = runs[1].kinds[std::size_t(i)];
        // Either desk may win a given person, but the other must then report AlreadySigned; two
        // Signed results or any other kind fail.
        EXPECT_TRUE((a == K::Signed && b == K::AlreadySigned) || (a == K::AlreadySigned && b == K::Signed))
            << int(a) << " " << int(b);
    }
    // Only the winning desk may send the notice, so the split can vary, say 37 and 23, but the sum
    // must be 60.
    EXPECT_EQ(runs[0].smsSent + runs[1].smsSent, kPersons);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1 AND SignTime IS NOT NULL"))
                  .toInt(),
              kPersons);
}

}  // namespace
