/*
 * Has a second connection end the desk's own PostgreSQL session and checks that the main loop
 * returns 1 after exactly one message.
 */
#include "app_fixture.h"

#include "app/main_window.h"
#include "desk/data/testdb.h"

#include <QSqlQuery>
#include <QTimer>

using namespace apptest;

// The server ends the desk's session: the next statement finds the link gone, and the desk shows the
// connection-lost message and quits.
TEST(ConnectionLost, TerminatedServerSessionEndsTheDesk)
{
    testdb::TestDb db(Backend::PostgreSQL);
    if (db.unavailable()) {
        GTEST_SKIP() << "TALLYO_TEST_PG is not set; PostgreSQL case skipped";
    }
    ASSERT_TRUE(db.open());
    Context c;
    ASSERT_TRUE(c.ctx.conn.openPostgres(db.pgParams())) << c.ctx.conn.lastError().toStdString();
    c.ctx.bindAccessor();
    c.ctx.a_Operator = makeOperator(QStringLiteral("00"), QString());
    TfrmMain main(c.ctx);

    // Read through the desk's accessor, because pg_backend_pid() names the session that asks.
    QString pid;
    ASSERT_TRUE(c.ctx.dba.ReadSimpleResult(QStringLiteral("SELECT pg_backend_pid()"), {}, pid));
    {
        // The terminating statement runs on the test's own connection, so its result still
        // arrives.
        QSqlQuery q(db.conn().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.toInt())));
    }
    // Queued now but run inside runLoop(), so the failing statement meets a running loop that can
    // be quit.
    QTimer::singleShot(0, &main, [&] {
        QString v;
        EXPECT_FALSE(c.ctx.dba.ReadSimpleResult(QStringLiteral("SELECT 1"), {}, v));
    });
    main.show();
    EXPECT_EQ(runLoop(), 1);
    EXPECT_TRUE(main.connectionLost());
    ASSERT_EQ(c.messenger.count(), 1);
    EXPECT_EQ(c.messenger.last().text, TfrmMain::lostText());
    EXPECT_EQ(c.messenger.last().caption, QStringLiteral("错误信息"));
}
