// The SMS client against a scripted gateway: the requests on the wire, the result codes with their messages
// and the rows written, the balance query, and the gateway's failures. Runs on SQLite, and on PostgreSQL
// when TALLYO_TEST_PG is set.

#include "app/app_context.h"
#include "app/messenger.h"
#include "data/dataset.h"
#include "desk/data/testdb.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_client.h"

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

// Holds an & and a blank, so it must be encoded to stay one query value: p%26w+d. The failure
// tests search the error texts for both forms.
const char *const kPassword = "p&w d";

class SmsGateway : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<testdb::TestDb>(GetParam());
        // A skip inside SetUp also keeps the test body from running, so no test has to check for
        // the backend itself.
        if (db->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db->open());
        // The context opens its own connection to the database that the test helper has prepared,
        // in the way that fits the backend.
        if (GetParam() == Backend::SQLite)
            ASSERT_TRUE(ctx.conn.openSqlite(db->sqlitePath()));
        else
            ASSERT_TRUE(ctx.conn.openPostgres(db->pgParams()));
        // Has to follow the opening of the connection and precede the inserts below, which go
        // through ctx.dba.
        ctx.bindAccessor();
        // Messages are recorded rather than shown, so tests can check their text, caption and
        // icon.
        ctx.setMessenger(&msgs);

        ASSERT_NE(gw.port(), 0);
        ASSERT_TRUE(dir.isValid());
        ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gw.port()));
        // Reads the port back, so that a setting that was not taken over fails here and not as an
        // unexplained connection error in each test.
        ASSERT_EQ(ctx.settings.deployInt(QStringLiteral("SmsGatewayPort"), 0), gw.port());
        ctx.settings.SmsSerialNumber = QStringLiteral("user1");
        ctx.settings.SmsPassword = u(kPassword);

        // Three persons, in meetings 1 and 2; E2's mobile is stored with blanks.
        const char *persons[][3] = {
            {"E1", "张三", "13800000001"}, {"E2", "李四", " 13800000002 "}, {"E3", "王五", "13800000003"}};
        for (const auto &p : persons) {
            ASSERT_TRUE(
                ctx.dba.ExecuteSql(QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile) VALUES (?, ?, ?)"),
                                   {u(p[0]), u(p[1]), u(p[2])}));
            // Each person is in both meetings. An IsSend update that forgot the meeting would
            // therefore mark two rows and show up in sentRows().
            for (int m : {1, 2})
                ASSERT_TRUE(ctx.dba.ExecuteSql(
                    QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"), {m, u(p[0])}));
        }
    }

    // SmsLog rows in order: "CardId|Name|Mobile|Content|Num".
    QStringList logRows()
    {
        Dataset ds;
        // Sorting by Id gives the order of insertion, which the tests compare. A failed read is
        // reported, but the function still returns a list because it cannot use ASSERT.
        EXPECT_TRUE(ctx.dba.ReadDataset(
            QStringLiteral("SELECT CardId, Name, Mobile, Content, Num FROM SmsLog ORDER BY Id"), ds));
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << QStringList{ds.asString(QStringLiteral("CardId")), ds.asString(QStringLiteral("Name")),
                               ds.asString(QStringLiteral("Mobile")), ds.asString(QStringLiteral("Content")),
                               ds.asString(QStringLiteral("Num"))}
                       .join(QLatin1Char('|'));
        return out;
    }

    // Participants marked as sent: "MeetingId:EmpNo".
    QStringList sentRows()
    {
        Dataset ds;
        // This order matches a plain text sort of entries such as 1:E3 and 2:E1, so a test may
        // sort its expected list and compare directly.
        EXPECT_TRUE(ctx.dba.ReadDataset(
            QStringLiteral("SELECT MeetingId, EmpNo FROM Participants WHERE IsSend = 1 ORDER BY MeetingId, EmpNo"),
            ds));
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.asString(QStringLiteral("MeetingId")) + QLatin1Char(':') + ds.asString(QStringLiteral("EmpNo"));
        return out;
    }

    // Declared first and so destroyed last: the context, with its own connection, goes before the
    // database it is connected to.
    std::unique_ptr<testdb::TestDb> db;
    AppContext ctx;
    RecordingMessenger msgs;
    fakegw::FakeGateway gw;
    QTemporaryDir dir;
};

TEST_P(SmsGateway, RequestsOnTheWire)
{
    // A name outside ASCII shows that two encodings are in use: the account goes out as GBK bytes
    // (%D5%CB%BA%C5), while the content below goes out as UTF-8.
    ctx.settings.SmsSerialNumber = u("账号");
    gw.script("/sendSms.do", Script::reply("1"));
    gw.script("/sendManySms.do", Script::reply("1"));
    gw.script("/balance.do", Script::reply("88"));
    SmsClient sms(ctx);

    // The blanks around the number must not reach the wire. In the content a blank becomes + and
    // the tilde becomes %7E.
    ASSERT_TRUE(sms.sendsyssms(u(" 13800000001 "), u("签到 ok~"), QString(), u("E1"), u("张三"), 1));
    ASSERT_TRUE(
        sms.sendsyssmsMany(u("13800000001, 13800000003"), u("签到 ok~"), u("2030-01-01"), u("群发"), u("群发"), 1));
    sms.QuerySmsBalance();

    const QList<fakegw::Request> reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 3);
    const QByteArray account = "username=%D5%CB%BA%C5&password=p%26w+d";
    // The whole request line is compared, so the order of the parameters and empty ones such as
    // dstime are part of what is checked.
    EXPECT_EQ(reqs[0].requestLine,
              "POST /sendSms.do?" + account +
                  "&mobile=13800000001&content=%E7%AD%BE%E5%88%B0+ok%7E&dstime=&productid=412855&xh= HTTP/1.1");
    // The blank after the comma in the given list is dropped, and the comma between the numbers is
    // sent as it is, not as %2C.
    EXPECT_EQ(reqs[1].requestLine,
              "POST /sendManySms.do?" + account +
                  "&productid=412855&mobile=13800000001,13800000003&content=%E7%AD%BE%E5%88%B0+ok%7E HTTP/1.1");
    EXPECT_EQ(reqs[2].requestLine, "GET /balance.do?" + account + "&productid=412855 HTTP/1.1");

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(reqs[i].path.toStdString());
        EXPECT_EQ(reqs[i].header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        // The Host header must name the port too, because the gateway is not on the standard one.
        EXPECT_EQ(reqs[i].header("Host"), "127.0.0.1:" + QByteArray::number(gw.port()));
        EXPECT_TRUE(reqs[i].body.isEmpty());
    }
    // Both sends are POSTs with all their values in the query. The body is empty, so the length is
    // sent as 0.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reqs[i].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(reqs[i].header("Content-Length"), "0");
    }
    EXPECT_EQ(msgs.last().text, u("余额：88条"));
}

// Chunked answers, redirects of the balance query (never of a send), cookies kept between requests.
TEST_P(SmsGateway, HttpDetails)
{
    // The body comes in two chunks of 1 and 4 bytes, which join to "1,123". Reading only the first
    // chunk would give the same code, but the framing has to be taken off in full.
    gw.script("/sendSms.do", Script::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                              "Set-Cookie: sid=abc; Path=/\r\n\r\n"
                                              "1\r\n1\r\n4\r\n,123\r\n0\r\n\r\n"));
    gw.script("/balance.do",
              Script::rawBytes("HTTP/1.1 302 Found\r\nLocation: /v2/balance\r\nContent-Length: 0\r\n\r\n"));
    gw.script("/v2/balance", Script::reply("77"));
    // The same redirect as for the balance, but for a send it counts as a failure, and the new
    // address must not be asked.
    gw.script("/sendManySms.do",
              Script::rawBytes("HTTP/1.1 302 Found\r\nLocation: /v2/balance\r\nContent-Length: 0\r\n\r\n"));
    // One client makes all the calls, so the cookie from the first answer can be checked on the
    // later requests.
    SmsClient sms(ctx);
    EXPECT_TRUE(sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    EXPECT_EQ(logRows(), QStringList{u("E1|张三|13800000001|x|1")});
    sms.QuerySmsBalance();
    EXPECT_EQ(msgs.last().text, u("余额：77条"));
    EXPECT_FALSE(sms.sendsyssmsMany(u("13800000001"), u("x"), QString(), u("群发"), u("群发"), 1));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);

    QList<QByteArray> paths;
    for (const fakegw::Request &r : gw.requests()) {
        paths << r.path;
        // The first request is left out because its answer is the one that sets the cookie.
        if (r.path != "/sendSms.do") {
            EXPECT_EQ(r.header("Cookie"), "sid=abc") << r.path.constData();
        }
    }
    // /v2/balance appears once, after the balance query. A second entry at the end would mean that
    // the redirected send had been followed.
    EXPECT_EQ(paths, (QList<QByteArray>{"/sendSms.do", "/balance.do", "/v2/balance", "/sendManySms.do"}));
}

// Answers of every framing the client reads: the code is taken from the body alone.
TEST_P(SmsGateway, ReplyFramings)
{
    struct Case {
        const char *what;
        QByteArray raw;
    };
    // Chunked framing wins over a stated length of 99, and chunk extensions after the semicolon
    // are ignored. With a length of 1, the text "1-and-more" is cut to "1". An interim 100 answer
    // is skipped and the next one is read.
    const Case cases[] = {
        {"no length, body up to the close", "HTTP/1.1 200 OK\r\n\r\n1"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1"},
        {"bytes beyond the length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1-and-more"},
        {"header names in any case, chunk extension",
         "HTTP/1.1 201 Created\r\ncontent-LENGTH: 99\r\ntransfer-encoding: Chunked\r\n\r\n"
         "1;name=v\r\n1\r\n0\r\n\r\n"},
        {"HTTP/1.0 without a reason phrase", "HTTP/1.0 200\r\nContent-Length: 3\r\n\r\n1,7"},
    };
    SmsClient sms(ctx);
    // The log is not emptied between rows, so it must grow by exactly one entry for each
    // successful send.
    int rows = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gw.script("/sendSms.do", Script::rawBytes(c.raw));
        msgs.clear();
        bool sent = false;
        // The single send throws on a transport failure. The assignment inside the macro keeps the
        // result, and a throw fails only this row rather than ending the test.
        EXPECT_NO_THROW(sent = sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
        EXPECT_TRUE(sent);
        EXPECT_TRUE(msgs.empty());
        EXPECT_EQ(logRows().size(), ++rows);
    }
}

TEST_P(SmsGateway, ProductIdIsADeploymentSetting)
{
    // Replaces the product number that the other tests see on the wire, 412855; the rest of the
    // query stays the same.
    ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsProductId"), QStringLiteral("777"));
    gw.script("/balance.do", Script::reply("5"));
    SmsClient sms(ctx);
    sms.QuerySmsBalance();
    EXPECT_EQ(gw.lastRequest().query, "username=user1&password=p%26w+d&productid=777");
}

TEST_P(SmsGateway, IgnoresTheApplicationProxy)
{
    gw.script("/sendSms.do", Script::reply("1"));
    // The application proxy is shared by the whole process, so it is saved here and put back for
    // the tests that follow.
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    // The test expects no proxy on port 1 of this machine, so a client that followed the setting
    // could not reach the gateway.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    SmsClient sms(ctx);
    bool ok = false;
    // Catching a throw here makes sure that the line restoring the proxy still runs.
    EXPECT_NO_THROW(ok = sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    QNetworkProxy::setApplicationProxy(saved);
    EXPECT_TRUE(ok);
    EXPECT_EQ(gw.requestCount(), 1);
}

// Each reply read by the single-number and the many-number send: result, message, caption, rows.
TEST_P(SmsGateway, ReplyTable)
{
    struct Case {
        const char *reply;
        bool sent;
        const char *singleText;  // nullptr: no message
        const char *caption;
        // False where the single send's general failure text has no counterpart in the many-number
        // send, which then only returns false.
        bool manyShows;  // the many-number send shows the same message
    };
    // The code is the part before the first comma, trimmed. Only 1 counts as sent: 5 shows a
    // success message but still returns false and writes no rows. Replies that are not a number
    // get the general failure text, while the numbers 4 and 20 show nothing at all.
    const Case cases[] = {
        {"1", true, nullptr, nullptr, false},
        {"1,123", true, nullptr, nullptr, false},
        {"1\r\n", true, nullptr, nullptr, false},
        {"10,x", false, "发送号码过多，不能超过200个一组！", "错误", true},
        {"-1", false, "短信账号和密码错误！", "错误", true},
        {"", false, "提示短信发送失败！", "错误", false},
        {"abc", false, "提示短信发送失败！", "错误", false},
        {"\xff\xfe<html>", false, "提示短信发送失败！", "错误", false},
        {"5", false, "短信定时成功！", "成功", true},
        {"0", false, "发送短信失败！", "错误", true},
        {"19", false, "短信内容过长，最多支持500个！", "错误", true},
        {"4", false, nullptr, nullptr, false},
        {"20", false, nullptr, nullptr, false},
    };
    SmsClient sms(ctx);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        gw.script("/sendSms.do", Script::reply(c.reply));
        gw.script("/sendManySms.do", Script::reply(c.reply));
        // Rows add up over the table because the database is not reset, so each case is compared
        // with the state just before it.
        const QStringList logBefore = logRows();
        const QStringList sentBefore = sentRows();
        msgs.clear();

        // The single send goes to E1 in meeting 2 and the many-number send below to E3 in meeting
        // 1, so their marks cannot be confused. The {x} in the content must come through as plain
        // text.
        EXPECT_EQ(sms.sendsyssms(u("13800000001"), u("您好 {x}"), QString(), u("E1"), u("张三"), 2), c.sent);
        if (c.singleText) {
            ASSERT_EQ(msgs.count(), 1);
            EXPECT_EQ(msgs.last().text, u(c.singleText));
            EXPECT_EQ(msgs.last().caption, u(c.caption));
            // The icon is Information even when the caption says error. The Error icon is seen
            // with transport failures instead.
            EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
        } else {
            EXPECT_TRUE(msgs.empty());
        }
        QStringList log = logBefore, sent = sentBefore;
        if (c.sent) {
            log << u("E1|张三|13800000001|您好 {x}|1");
            // Later successes find the participant already marked. The log gains a row each time,
            // but the mark stays a single entry.
            if (!sent.contains(u("2:E1"))) sent << u("2:E1");
            sent.sort();
        }
        EXPECT_EQ(logRows(), log);
        EXPECT_EQ(sentRows(), sent);

        msgs.clear();
        EXPECT_EQ(sms.sendsyssmsMany(u("13800000003"), u("群"), QString(), u("群发"), u("群发"), 1), c.sent);
        if (c.manyShows) {
            ASSERT_EQ(msgs.count(), 1);
            EXPECT_EQ(msgs.last().text, u(c.singleText));
            EXPECT_EQ(msgs.last().caption, u(c.caption));
        } else {
            EXPECT_TRUE(msgs.empty());
        }
        if (c.sent) {
            // A many-number send logs the two group texts it was given in place of a person's
            // number and name, while the mark is found through the mobile number.
            log << u("群发|群发|13800000003|群|1");
            if (!sent.contains(u("1:E3"))) sent << u("1:E3");
            sent.sort();
        }
        EXPECT_EQ(logRows(), log);
        EXPECT_EQ(sentRows(), sent);
    }
}

TEST_P(SmsGateway, CodeDeskCaptions)
{
    gw.script("/sendSms.do", Script::reply("-1"));
    SmsClient sms(ctx);
    // The switch changes the caption of some messages, not of all: code -1 now gets the new
    // caption, while code 2 below keeps the usual one.
    sms.setCodeDeskCaptions(true);
    EXPECT_FALSE(sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    EXPECT_EQ(msgs.last().text, u("短信账号和密码错误！"));
    EXPECT_EQ(msgs.last().caption, u("提示"));
    gw.script("/sendSms.do", Script::reply("2"));
    EXPECT_FALSE(sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    EXPECT_EQ(msgs.last().caption, u("错误"));
}

TEST_P(SmsGateway, NoMeetingWritesTheLogOnly)
{
    gw.script("/sendSms.do", Script::reply("1"));
    gw.script("/sendManySms.do", Script::reply("1"));
    SmsClient sms(ctx);
    // With no meeting given there is no participant row to mark, but the send itself must still be
    // logged.
    EXPECT_TRUE(sms.sendsyssms(u("13800000001"), u("a"), QString(), u("E1"), u("张三"), std::nullopt));
    EXPECT_TRUE(sms.sendsyssmsMany(u("13800000002"), u("b"), QString(), u("群发"), u("群发"), std::nullopt));
    EXPECT_EQ(logRows(), (QStringList{u("E1|张三|13800000001|a|1"), u("群发|群发|13800000002|b|1")}));
    EXPECT_TRUE(sentRows().isEmpty());
}

// "※" splits the texts of a many-number send; IsSend follows the numbers in the given meeting only.
TEST_P(SmsGateway, ManyNumberSplit)
{
    // Only the leading 1 decides success; what follows the comma has no effect on the rows.
    gw.script("/sendManySms.do", Script::reply("1,99"));
    SmsClient sms(ctx);

    // Three numbers meet two text parts, and each row keeps the whole text, separator included. In
    // the second call below two numbers meet two parts, and each number is logged with its own
    // part.
    EXPECT_TRUE(sms.sendsyssmsMany(u("13800000001,13800000002,13900000000"), u("同一条 A※B"), QString(),
                                   u("自定义群发"), u("自定义群发"), 2));
    // The first arg() fills in the mobile and the second the position. Num counts from 1 in the
    // order of the numbers.
    const QString whole = u("自定义群发|自定义群发|%1|同一条 A※B|%2");
    QStringList log{whole.arg(u("13800000001")).arg(1), whole.arg(u("13800000002")).arg(2),
                    whole.arg(u("13900000000")).arg(3)};
    EXPECT_EQ(logRows(), log);
    // 13900000000 belongs to nobody, so it is logged but marks no one. E2 is marked although the
    // stored mobile has blanks around it.
    EXPECT_EQ(sentRows(), (QStringList{u("2:E1"), u("2:E2")}));

    EXPECT_TRUE(sms.sendsyssmsMany(u("13800000003, 13800000001"), u("A※B"), QString(), u("群发"), u("群发"), 1));
    // Parts follow the order of the list, not of the persons: 13800000003 comes first and gets A,
    // 13800000001 gets B.
    log << u("群发|群发|13800000003|A|1") << u("群发|群发|13800000001|B|2");
    EXPECT_EQ(logRows(), log);
    // Meeting 2 still has its marks from the first call, and the second call adds only to meeting
    // 1. E1 is therefore marked in both.
    EXPECT_EQ(sentRows(), (QStringList{u("1:E1"), u("1:E3"), u("2:E1"), u("2:E2")}));
    // The content on the wire is the whole text, "※" included.
    EXPECT_TRUE(gw.lastRequest().query.endsWith("&content=A%E2%80%BBB")) << gw.lastRequest().query.constData();
}

TEST_P(SmsGateway, LogBatchIsOneTransaction)
{
    gw.script("/sendSms.do", Script::reply("1"));
    SmsClient sms(ctx);
    sms.setCodeDeskCaptions(true);
    // The IsSend update fails after the SmsLog insert: neither is kept, the send still counts.
    ASSERT_TRUE(ctx.dba.ExecuteSql(QStringLiteral("DROP TABLE Participants")));
    // The result stays true because the gateway has already accepted the message. Reporting false
    // could lead a caller to send it twice.
    EXPECT_TRUE(sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, u("保存短信发送记录失败！"));
    EXPECT_EQ(msgs.last().caption, u("提示"));
    // An empty log shows that the insert was rolled back together with the failed update.
    EXPECT_TRUE(logRows().isEmpty());

    gw.script("/sendManySms.do", Script::reply("1"));
    sms.setCodeDeskCaptions(false);
    // The many-number send follows the same rule. With the switch off, the caption is the usual
    // one again.
    EXPECT_TRUE(sms.sendsyssmsMany(u("13800000001"), u("x"), QString(), u("群发"), u("群发"), 1));
    EXPECT_EQ(msgs.last().text, u("保存短信发送记录失败！"));
    EXPECT_EQ(msgs.last().caption, u("错误"));
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_P(SmsGateway, BalanceTable)
{
    struct Case {
        QByteArray reply;
        const char *text;
        const char *caption;
    };
    // -1, -2 and -3 are errors with their own texts, but -4 is shown as a balance, and so is $10.
    // Anything else that cannot be read, such as 12,5 or -5, gets the general text. A trailing
    // line end is dropped.
    const Case cases[] = {
        {"-4", "余额：-4条", "短信余额"},
        {"1200", "余额：1200条", "短信余额"},
        {"1200\r\n", "余额：1200条", "短信余额"},
        {"$10", "余额：$10条", "短信余额"},
        {"x", "查询错误，请稍后再试！", "错误"},
        {"", "查询错误，请稍后再试！", "错误"},
        {"12,5", "查询错误，请稍后再试！", "错误"},
        {"-5", "查询错误，请稍后再试！", "错误"},
        {"-3", "用户不存在或用户停用！", "错误"},
        {"-2", "没有url提交权限！", "错误"},
        {"-1", "短信账号用户名和密码错误！", "错误"},
    };
    SmsClient sms(ctx);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        gw.script("/balance.do", Script::reply(c.reply));
        msgs.clear();
        sms.QuerySmsBalance();
        // Each query shows exactly one message, whether it brings a balance or an error.
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().text, u(c.text));
        EXPECT_EQ(msgs.last().caption, u(c.caption));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    }
}

// Gateway failures: the single send and the balance throw a typed error, the many-number send shows it;
// nothing is written and no text holds the query or the password.
TEST_P(SmsGateway, TransportFailures)
{
    struct Case {
        const char *name;
        Script script;
        const char *host;     // the gateway host setting
        bool answers = true;  // false: the gateway never answers in time (a short time-out is used)
    };
    // One byte over the limit, and made of the digit 1 so that the start of the reply looks like a
    // success code.
    QByteArray big(SmsClient::MaxReplyBytes + 1, '1');
    Script slow = Script::reply("1");
    // A minute's delay lies far beyond the 300 ms time-out set below, so this answer cannot arrive
    // in time.
    slow.delayMs = 60000;
    // Many bodies hold a plain 1, so a client that ignored the status or the framing would report
    // success. Chunk sizes are hexadecimal: 8000 and 8001 are 32768 and 32769 bytes, together
    // 65537, one over 64 KiB, though neither chunk is too big alone. The size 7fffffffffffffff is
    // the largest signed 64-bit value, so adding to it would overflow.
    const Case cases[] = {
        {"no answer", Script::hang(), "127.0.0.1", false},
        {"answer after the time-out", slow, "127.0.0.1", false},
        {"closed link", Script::close(), "127.0.0.1"},
        {"HTTP 500", Script::reply("1", 500), "127.0.0.1"},
        {"HTTP 404", Script::reply("1", 404), "127.0.0.1"},
        {"redirect", Script::rawBytes("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 1\r\n\r\n1"), "127.0.0.1"},
        {"reply over 64 KiB", Script::reply(big), "127.0.0.1"},
        {"not HTTP", Script::rawBytes("\x01\x02 garbage \xff\r\n\r\n"), "127.0.0.1"},
        {"chunk data without its line end",
         Script::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n1XX0\r\n\r\n"), "127.0.0.1"},
        {"chunk size beyond any reply",
         Script::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n1\r\n7fffffffffffffff\r\n1\r\n"),
         "127.0.0.1"},
        {"chunked reply over 64 KiB",
         Script::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000\r\n" + QByteArray(0x8000, '1') +
                          "\r\n8001\r\n" + QByteArray(0x8001, '1') + "\r\n0\r\n\r\n"),
         "127.0.0.1"},
        {"empty host", Script::reply("1"), ""},
        {"blank host", Script::reply("1"), " \t "},
        {"host with a path", Script::reply("1"), "127.0.0.1/x?password=1"},
        {"host with blanks", Script::reply("1"), "127.0.0.1 evil"},
    };
    const QString password = u(kPassword);
    // Applied to each error text. It must say something, but hold neither parameter names nor the
    // password in plain or encoded form, since such texts may be shown to the user.
    auto clean = [&](const QString &text) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(u("password="), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(u("p%26w"))) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
        EXPECT_FALSE(text.contains(u("username="))) << text.toStdString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gw.script("/sendSms.do", c.script);
        gw.script("/sendManySms.do", c.script);
        gw.script("/balance.do", c.script);
        ctx.settings.SmsGatewayHost = u(c.host);
        // The other hosts cannot be used, and the check at the end expects no request at all for
        // them.
        const bool goodHost = ctx.settings.SmsGatewayHost == QLatin1String("127.0.0.1");
        SmsClient sms(ctx);
        // Only the rows without an answer wait for the time-out, so the others keep the normal one
        // and cannot fail just because the machine is slow.
        if (!c.answers) sms.setTimeoutMs(300);
        msgs.clear();
        // Forgets earlier requests, so that the count below covers this row alone.
        gw.clear();

        bool threw = false;
        try {
            sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1);
        } catch (const SmsTransportError &e) {
            threw = true;
            clean(e.text());
            // The standard what() text is checked as well, because a general handler may log that
            // instead of text().
            clean(QString::fromStdString(e.what()));
        }
        EXPECT_TRUE(threw);

        EXPECT_FALSE(sms.sendsyssmsMany(u("13800000001"), u("x"), QString(), u("群发"), u("群发"), 1));
        // Exactly one message: the single send before it threw without showing anything.
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
        clean(msgs.last().text);

        threw = false;
        try {
            sms.QuerySmsBalance();
        } catch (const SmsTransportError &e) {
            threw = true;
            clean(e.text());
        }
        EXPECT_TRUE(threw);
        // Still the one message from the many-number send; the balance query leaves the showing to
        // its caller.
        EXPECT_EQ(msgs.count(), 1);
        // Counts the three scripted paths. One request from each of the three calls makes 3, so a
        // repeated send would show as 4 or more.
        int asked = 0;
        for (const fakegw::Request &r : gw.requests())
            asked += r.path == "/sendSms.do" || r.path == "/sendManySms.do" || r.path == "/balance.do";
        // Every request goes out once: nothing is repeated after a failure.
        if (!goodHost) {
            // A host that cannot be used is refused before anything is sent, even where its first
            // part is the fake gateway's own address.
            EXPECT_EQ(asked, 0);
        } else if (c.answers) {
            EXPECT_EQ(asked, 3);
        } else {
            // Only an upper bound here: with the short time-out the client may give up before the
            // gateway has recorded the request.
            EXPECT_LE(asked, 3);
        }
        EXPECT_TRUE(logRows().isEmpty());
        EXPECT_TRUE(sentRows().isEmpty());
    }
}

TEST_P(SmsGateway, ReplyOfExactly64KiBIsRead)
{
    QByteArray body = "1,";
    // size() is still 2 when the filler is made, so the body ends up exactly at the limit.
    // Together with the row that is one byte over, this fixes the limit as inclusive.
    body += QByteArray(SmsClient::MaxReplyBytes - body.size(), 'x');
    gw.script("/sendSms.do", Script::reply(body));
    SmsClient sms(ctx);
    EXPECT_TRUE(sms.sendsyssms(u("13800000001"), u("x"), QString(), u("E1"), u("张三"), 1));
    EXPECT_EQ(logRows().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SmsGateway, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             // The name becomes part of the test name, where GoogleTest allows
                             // only letters, digits and underscores.
                             return std::string(testdb::backendName(info.param));
                         });

}  // namespace
