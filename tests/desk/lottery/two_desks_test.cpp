// Two desks drawing on one database at once: each with its own connection, on its own thread, stopping at the
// same moment over a pool so small that their frames overlap most of the time.

#include "lottery_fixture.h"

#include <QThread>

#include <barrier>
#include <memory>

using namespace lottest;

namespace {

using TwoDesksTest = LotteryOnBackend;

TEST_P(TwoDesksTest, NobodyIsRecordedTwice)
{
    constexpr int Rounds = 50;
    ASSERT_TRUE(db->persons(6));
    db->prize(QStringLiteral("一等奖"), 3);
    const int meeting = db->meeting;

    // Three parties: the two desks and the test's own thread, which meet three times in each
    // round.
    std::barrier sync(3);
    // No lock is needed: each desk writes only its own row, and the test reads a round's entries
    // after that round's last meeting.
    QStringList recorded[2][Rounds];
    QString failure[2];
    auto desk = [&](int which) {
        return QThread::create([&, which] {
            // Opened inside the thread, since a Qt SQL connection may only be used by the thread
            // that created it.
            DbConnection conn;
            const bool open = conn.openLike(db->m.ctx.conn);
            DBAccessor dba(&conn);
            PrizeStore store(dba, [meeting] { return meeting; });
            // Seeds 1000 and 1001 give the desks different draws.
            Mt64Source source(1000 + which);
            FairPicker picker(source);
            RecordingMessenger msgs;
            DrawSession session(store, picker, msgs);
            // The thread goes on after a failed open: leaving early would keep the other two
            // waiting at the barrier for good.
            if (!open) failure[which] = conn.lastError();
            for (int round = 0; round < Rounds; ++round) {
                sync.arrive_and_wait();  // the winners are reset
                session.show();
                session.start();
                sync.arrive_and_wait();  // both frames are on screen
                session.stop();
                recorded[which][round] = session.lastRecorded();
                if (!msgs.empty() && failure[which].isEmpty()) failure[which] = msgs.texts().join(' ');
                sync.arrive_and_wait();  // both have stopped
            }
        });
    };
    std::unique_ptr<QThread> a(desk(0)), b(desk(1));
    a->start();
    b->start();
    int overlapping = 0;
    for (int round = 0; round < Rounds; ++round) {
        // Both desks are held at the round's first meeting or still on their way to it, so no draw
        // runs during this reset.
        db->m.exec(QStringLiteral("UPDATE Participants SET IsWinning = 0"));
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        const QStringList &ra = recorded[0][round];
        const QStringList &rb = recorded[1][round];
        QStringList both = ra + rb;
        both.sort();
        for (const QString &e : ra) EXPECT_FALSE(rb.contains(e)) << "round " << round << ": " << e.toStdString();
        EXPECT_EQ(both, db->winners()) << "round " << round;
        // Two separate frames of three record all six persons. P01 P02 P03 against P03 P04 P05
        // record only five, as P03 counts for one desk.
        if (ra.size() + rb.size() < 6) ++overlapping;
    }
    a->wait();
    b->wait();
    EXPECT_TRUE(failure[0].isEmpty()) << failure[0].toStdString();
    EXPECT_TRUE(failure[1].isEmpty()) << failure[1].toStdString();
    EXPECT_GT(overlapping, 0) << "the frames never met, so the race was not tried";
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoDesksTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
