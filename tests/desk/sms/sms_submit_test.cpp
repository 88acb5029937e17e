// The many-number request of mass sending against a scripted gateway: how each answer or failure ends
// (kind, code, text), what goes on the wire, that nothing is shown and nothing is sent twice, and that it
// runs beside the desks' blocking calls.

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the many-number request over a real local socket against a gateway whose answers are
// scripted per path. The fixture points the settings at that gateway, and its submit() starts a
// request and runs the event loop until the callback delivers the result. The tests then compare
// the result with what the gateway recorded, since the request count shows whether anything left
// the client. Scripts and settings are put in place before a client is built.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

// Listening on port 0 lets the system pick a free port, and closing the socket leaves that number
// with no listener, so a connection to it is refused. Returns 0 if listening fails.
quint16 closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

class SmsSubmit : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test starts without a
    // listening gateway and a writable directory for the port setting.
    void SetUp() override
    {
        ASSERT_NE(gw.port(), 0);
        ASSERT_TRUE(dir.isValid());
        ctx.setMessenger(&msgs);
        ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
        setPort(gw.port());
        ctx.settings.SmsSerialNumber = QStringLiteral("user1");
        ctx.settings.SmsPassword = QStringLiteral("secret pw");
    }

    // The port goes through the deploy settings in the temporary directory, while the host and the
    // account are plain fields. It can be called again within a test, as the outcome table does
    // for each row.
    void setPort(quint16 port)
    {
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(port));
    }

    // Starts a request and delivers events until it ends; checks that it ended after the call returned.
    std::optional<SmsSubmitResult> submit(SmsClient &sms, const QStringList &numbers, const QStringList &texts)
    {
        std::optional<SmsSubmitResult> r;
        int calls = 0;
        sms.submitMany(numbers, texts, [&](const SmsSubmitResult &x) {
            r = x;
            ++calls;
        });
        // The result must arrive from the event loop, never from within submitMany, not even when
        // the arguments or settings rule out sending.
        EXPECT_FALSE(r.has_value()) << "answered inside the call";
        QElapsedTimer t;
        t.start();
        while (!r && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass after the result gives a second callback the chance to arrive and be
        // counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, r ? 1 : 0);
        return r;
    }

    AppContext ctx;
    RecordingMessenger msgs;
    fakegw::FakeGateway gw;
    QTemporaryDir dir;
};

// Each row: one answer or failure of the gateway, and how the request ended.
TEST_F(SmsSubmit, OutcomeTable)
{
    enum class Where { Gateway, ClosedPort, NoHost };
    struct Case {
        const char *what;
        Script script;
        SmsSubmitKind kind;
        // Empty when the exchange failed before a reply code could be taken: HTTP 500 with the
        // body "1" has no code, while "abc" with a good status has UnreadableMany.
        std::optional<int> code;
        const char *text;  // nullptr: any non-empty text
        Where where = Where::Gateway;
    };
    // One byte above the limit, the shortest reply that must be rejected for its length.
    QByteArray big(SmsClient::MaxReplyBytes + 1, '1');
    // NotSent is for requests that never reached the gateway, Refused for codes that rule out
    // sending, and Unknown for every ending after which the messages may have gone out, such as a
    // time-out or a closed link.
    const Case cases[] = {
        {"1", Script::reply("1"), SmsSubmitKind::Accepted, 1, ""},
        {"1 with a message id", Script::reply("1,20231218"), SmsSubmitKind::Accepted, 1, ""},
        {"0", Script::reply("0"), SmsSubmitKind::Refused, 0, "发送短信失败！"},
        {"2", Script::reply("2"), SmsSubmitKind::Refused, 2, "余额不足！"},
        {"-1", Script::reply("-1"), SmsSubmitKind::Refused, -1, "短信账号和密码错误！"},
        {"19", Script::reply("19"), SmsSubmitKind::Refused, 19, "短信内容过长，最多支持500个！"},
        {"5: scheduled, may still go", Script::reply("5"), SmsSubmitKind::Unknown, 5, "短信定时成功！"},
        {"13: a repeat, the first may have gone", Script::reply("13"), SmsSubmitKind::Unknown, 13, "30分钟重复提交！"},
        {"a code without a text", Script::reply("4"), SmsSubmitKind::Unknown, 4, nullptr},
        {"abc", Script::reply("abc"), SmsSubmitKind::Unknown, SmsClient::UnreadableMany, "短信网关的回复无法识别！"},
        {"empty reply", Script::reply(""), SmsSubmitKind::Unknown, SmsClient::UnreadableMany, nullptr},
        {"HTTP 500 with 1", Script::reply("1", 500), SmsSubmitKind::Unknown, std::nullopt,
         "短信网关请求失败：HTTP 500"},
        {"closed link", Script::close(), SmsSubmitKind::Unknown, std::nullopt, nullptr},
        {"no answer within the time-out", Script::hang(), SmsSubmitKind::Unknown, std::nullopt,
         "短信网关无应答（超时）！"},
        {"not HTTP", Script::rawBytes("garbage\r\n\r\n"), SmsSubmitKind::Unknown, std::nullopt, nullptr},
        {"reply over 64 KiB", Script::reply(big), SmsSubmitKind::Unknown, std::nullopt, "短信网关的回复过长！"},
        {"nothing listens on the port", Script::reply("1"), SmsSubmitKind::NotSent, std::nullopt, nullptr,
         Where::ClosedPort},
        {"no gateway host", Script::reply("1"), SmsSubmitKind::NotSent, std::nullopt, "未设置短信网关地址！",
         Where::NoHost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also resets the request count, so the check at the end of the loop covers this row
        // alone.
        gw.clear();
        gw.script("/sendManySms.do", c.script);
        // Host and port are written for every row, so the closed port or empty host of one row
        // does not carry over into the next.
        ctx.settings.SmsGatewayHost = c.where == Where::NoHost ? QString() : QStringLiteral("127.0.0.1");
        setPort(c.where == Where::ClosedPort ? closedPort() : gw.port());
        SmsClient sms(ctx);
        // Keeps the row that never gets an answer short, and far below the 20 seconds submit()
        // waits.
        sms.setTimeoutMs(300);

        const std::optional<SmsSubmitResult> r = submit(sms, {u("13800000001"), u("13800000002")}, {u("甲"), u("乙")});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->code, c.code);
        if (c.text) {
            EXPECT_EQ(r->text, u(c.text));
        } else {
            EXPECT_FALSE(r->text.isEmpty());
        }
        // The password travels in the URL, so an error text quoting the address would hold either
        // its value or its parameter name.
        EXPECT_FALSE(r->text.contains(u("secret"))) << r->text.toStdString();
        EXPECT_FALSE(r->text.contains(u("password"))) << r->text.toStdString();
        // Nothing left the desk exactly when NotSent; nothing is ever sent twice.
        EXPECT_EQ(gw.requestCount(), c.kind == SmsSubmitKind::NotSent ? 0 : 1);
        // The outcome goes to the callback only; the messenger, which the balance query uses,
        // stays untouched.
        EXPECT_TRUE(msgs.empty());
    }
}

TEST_F(SmsSubmit, RequestOnTheWire)
{
    gw.script("/sendManySms.do", Script::reply("1"));
    SmsClient sms(ctx);
    // NUL and ESC are appended as characters because a NUL inside the literal would end the string
    // that u() reads.
    QString withControls = u("C");
    withControls += QChar(0);
    withControls += QChar(0x1b);
    withControls += u("\tD");
    ASSERT_TRUE(submit(sms, {u(" 13800000001 "), u("13800000002")}, {u("A※B"), withControls}).has_value());
    // "※" inside a text becomes "＊"; the texts are joined by "※"; controls other than TAB, CR, LF go.
    const QByteArray content = QString(u("A＊B※C\tD")).toUtf8().toPercentEncoding("!$'()*@ ", "~").replace(' ', '+');
    // Also shows that blanks around a number are trimmed, that the blank in the password becomes
    // "+", and that the commas between numbers stay unescaped.
    EXPECT_EQ(gw.lastRequest().requestLine, "POST /sendManySms.do?username=user1&password=secret+pw&productid=412855"
                                            "&mobile=13800000001,13800000002&content=" +
                                                content + " HTTP/1.1");
    // All parameters are in the query, so the POST has an empty body.
    EXPECT_EQ(gw.lastRequest().header("Content-Length"), "0");

    // One text for every number.
    ASSERT_TRUE(submit(sms, {u("13800000001"), u("13800000002"), u("13800000003")}, {u("同一条")}).has_value());
    // A single text goes out once, with no "※" and no copy per number.
    EXPECT_TRUE(gw.lastRequest().query.endsWith("&mobile=13800000001,13800000002,13800000003&content=%E5%90%8C%E4%B8%"
                                                "80%E6%9D%A1"))
        << gw.lastRequest().query.constData();
}

TEST_F(SmsSubmit, UnusableArgumentsSendNothing)
{
    gw.script("/sendManySms.do", Script::reply("1"));
    SmsClient sms(ctx);
    // Texts must number either one or as many as the numbers. The last case passes that count with
    // two of each, yet the joined list would hold three numbers, so the comma needs a check of its
    // own.
    const struct {
        const char *what;
        QStringList numbers;
        QStringList texts;
    } cases[] = {
        {"two texts for three numbers", {u("13800000001"), u("13800000002"), u("13800000003")}, {u("a"), u("b")}},
        {"no text", {u("13800000001")}, {}},
        {"a comma inside a number would shift the texts",
         {u("13800000001,13800000002"), u("13800000003")},
         {u("a"), u("b")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SmsSubmitResult> r = submit(sms, c.numbers, c.texts);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, SmsSubmitKind::NotSent);
        EXPECT_FALSE(r->text.isEmpty());
    }
    // The count covers all three cases, as nothing clears the gateway between them.
    EXPECT_EQ(gw.requestCount(), 0);
}

// A request in flight does not stop the desks' blocking calls, and their local loop does not lose it.
TEST_F(SmsSubmit, RunsBesideTheBlockingCalls)
{
    // The held reply keeps the first request open until release(), while the balance path answers
    // at once.
    gw.script("/sendManySms.do", Script::hold(Script::reply("1")));
    gw.script("/balance.do", Script::reply("500"));
    SmsClient sms(ctx);
    std::optional<SmsSubmitResult> r;
    sms.submitMany({u("13800000001")}, {u("x")}, [&](const SmsSubmitResult &x) { r = x; });
    // Makes sure the first request is really in flight before the blocking call starts.
    ASSERT_TRUE(gw.waitForRequests(1));
    sms.QuerySmsBalance();
    EXPECT_EQ(msgs.last().text, u("余额：500条"));
    // Still empty, although the blocking call has already had its own answer.
    EXPECT_FALSE(r.has_value());
    ASSERT_TRUE(gw.release());
    QElapsedTimer t;
    t.start();
    while (!r && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, SmsSubmitKind::Accepted);
    // One request for each call: the wait inside the balance query did not cause the first to be
    // sent again.
    EXPECT_EQ(gw.requestCount(), 2);
}

TEST_F(SmsSubmit, DestroyingTheClientDropsTheRequest)
{
    gw.script("/sendManySms.do", Script::hold(Script::reply("1")));
    // Declared outside both blocks, so a late callback would still write to a live variable.
    bool called = false;
    {
        SmsClient sms(ctx);
        sms.submitMany({u("13800000001")}, {u("x")}, [&](const SmsSubmitResult &) { called = true; });
        ASSERT_TRUE(gw.waitForRequests(1));
    }
    // Also a NotSent answer still waiting to be delivered.
    ctx.settings.SmsGatewayHost.clear();
    {
        SmsClient sms(ctx);
        // Without a host the NotSent result is only queued, and the client is destroyed before the
        // event loop can deliver it.
        sms.submitMany({u("13800000001")}, {u("x")}, [&](const SmsSubmitResult &) { called = true; });
    }
    gw.release();
    QElapsedTimer t;
    // There is no event to wait for when nothing should happen, so the loop runs its full 200 ms.
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(called);
}

TEST(SmsSubmitKind, CodeTable)
{
    // The range runs past the listed codes on both sides, so neighbours such as -2, 14 and 20 are
    // shown to stay Unknown.
    for (int code = -3; code <= 25; ++code) {
        SmsSubmitKind want = SmsSubmitKind::Unknown;
        if (code == 1)
            want = SmsSubmitKind::Accepted;
        else if (code == 0 || code == 2 || code == 3 || (code >= 6 && code <= 12) || code == 15 || code == 19 ||
                 code == -1)
            want = SmsSubmitKind::Refused;
        EXPECT_EQ(smsSubmitKind(code), want) << code;
        // Every refusal has the text the operator reads.
        if (want == SmsSubmitKind::Refused) {
            EXPECT_FALSE(smsSendCodeText(code, false).isEmpty()) << code;
        }
    }
    // The flag decides what a code without a text of its own gives: 100 yields the general failure
    // text with true and an empty string with false.
    EXPECT_EQ(smsSendCodeText(100, true), u("提示短信发送失败！"));
    EXPECT_TRUE(smsSendCodeText(100, false).isEmpty());
    EXPECT_TRUE(smsSendCodeText(1, false).isEmpty());
}

}  // namespace
