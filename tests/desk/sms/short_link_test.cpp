// Short links to a person's code page: the long address for each ManageMode, the checks of the service's
// reply, and the client against a scripted service (attempts, fall-back to the long address, the request
// on the wire).

#include "app/app_context.h"
#include "desk/support/fake_gateway.h"
#include "sms/short_link_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

// Used both to script the fake service and to check the path of the request it receives.
const char *const kPath = "/2/short_url/shorten.json";

// Builds a service reply around one link. The result text goes in without quotes, so "false"
// becomes a JSON boolean and not a string. The link is not escaped, so it must not contain quotes
// or backslashes.
Script linkReply(const char *link, const char *result = "true")
{
    return Script::reply(QByteArray(R"({"urls":[{"result":)") + result + R"(,"url_short":")" + link +
                         R"(","url_long":"x","type":0}]})");
}

// The address depends on the mode. Mode 0 builds on the configured base and ignores the node; mode
// 1 builds on the node's host and ignores the base. Any other mode, or a part that cannot be used,
// gives an empty address.
TEST(CodePageAddress, Cases)
{
    struct Case {
        const char *mode;
        const char *base;
        const char *node;
        const char *empNo;
        const char *out;  // "" : no address
    };
    // Mode and person number are trimmed, and exactly one slash joins base and page whether or not
    // the base ends with one. A base with a query or fragment is refused, since the page name
    // could not be appended to it. In mode 1 a bare IPv6 host such as fe80::1 gets brackets,
    // without which its colons would run into the port.
    const Case cases[] = {
        {"0", "http://code.example/qr", "db:5432", "E01", "http://code.example/qr/showerweima.asq?cardid=E01"},
        {" 0 ", "https://code.example/qr/", "", " E01 ", "https://code.example/qr/showerweima.asq?cardid=E01"},
        {"0", "http://code.example", "", "A&b c#", "http://code.example/showerweima.asq?cardid=A%26b%20c%23"},
        {"0", "http://code.example", "",
         "张三?=", "http://code.example/showerweima.asq?cardid=%E5%BC%A0%E4%B8%89%3F%3D"},
        {"0", "", "", "E01", ""},
        {"0", "ftp://code.example", "", "E01", ""},
        {"0", "file:///tmp", "", "E01", ""},
        {"0", "http://code.example/?a=1", "", "E01", ""},
        {"0", "http://code.example/#x", "", "E01", ""},
        {"0", "code.example", "", "E01", ""},
        {"0", "http://bad host/", "", "E01", ""},
        {"1", "http://code.example", "10.0.0.5:5432", "E01", "http://10.0.0.5:1880/showerweima.asq?cardid=E01"},
        {"1", "", "db.example", "E01", "http://db.example:1880/showerweima.asq?cardid=E01"},
        {"1", "", "[::1]:5432", "E01", "http://[::1]:1880/showerweima.asq?cardid=E01"},
        {"1", "", "fe80::1", "E01", "http://[fe80::1]:1880/showerweima.asq?cardid=E01"},
        {"1", "", "local", "E01", ""},
        {"1", "", "", "E01", ""},
        {"1", "", "db.example:x", "E01", ""},
        {"1", "", "db example", "E01", ""},
        {"2", "http://code.example", "db", "E01", ""},
        {"", "http://code.example", "db", "E01", ""},
        {"x", "http://code.example", "db", "E01", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codePageAddress(u(c.mode), u(c.base), u(c.node), u(c.empNo)), u(c.out))
            << c.mode << " | " << c.base << " | " << c.node;
}

TEST(ShortLinkOf, Replies)
{
    const QByteArray longest = "http://t.cn/" + QByteArray(256 - 12, 'a');
    struct Case {
        QByteArray reply;
        const char *link;  // "": unusable
    };
    const Case cases[] = {
        {R"({"urls":[{"result":true,"url_short":"http://t.cn/abc"}]})", "http://t.cn/abc"},
        {R"({"urls":[{"result":true,"url_short":"HTTPS://t.cn/abc"}, {"result":false}]})", "HTTPS://t.cn/abc"},
        {R"({"urls":[{"result":true,"url_short":")" + longest + R"("}]})", longest.constData()},
        {R"({"urls":[{"result":true,"url_short":")" + longest + R"(a"}]})", ""},
        {R"({"urls":[{"result":false,"url_short":"http://t.cn/abc"}]})", ""},
        {R"({"urls":[{"result":"true","url_short":"http://t.cn/abc"}]})", ""},
        {R"({"urls":[{"result":1,"url_short":"http://t.cn/abc"}]})", ""},
        {R"({"urls":[{"url_short":"http://t.cn/abc"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":7}]})", ""},
        {R"({"urls":[{"result":true}]})", ""},
        {R"({"urls":[]})", ""},
        {R"({"urls":{"result":true,"url_short":"http://t.cn/abc"}})", ""},
        {R"([{"result":true,"url_short":"http://t.cn/abc"}])", ""},
        {R"({"urls":["http://t.cn/abc"]})", ""},
        {R"({"urls":[{"result":true,"url_short":"ftp://t.cn/abc"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":"javascript:void"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":"http://"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":"http://t.cn/a b"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":" http://t.cn/ab"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":"http://t.cn/ab\n"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":"http://t.cn/ab\u3000"}]})", ""},
        {R"({"urls":[{"result":true,"url_short":""}]})", ""},
        {"{\"urls\":[{\"result\":true,\"url_short\":\"http://t.cn/abc\"}", ""},
        {"", ""},
        {"http://t.cn/abc", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(shortLinkOf(c.reply), u(c.link)) << c.reply.left(120).toStdString();
}

class ShortLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 would mean that the fake service is not listening, and each later failure would
        // be misleading.
        ASSERT_NE(gw.port(), 0);
        ctx.settings.ShortUrlHost = QStringLiteral("127.0.0.1:") + QString::number(gw.port());
        ctx.settings.CodePageBaseUrl = QStringLiteral("http://code.example/qr");
        ctx.a_Domain = std::make_unique<TDomain>();
        // Mode 0 makes longAddress use the base address set above. The wire test switches to mode
        // 1 later.
        ctx.a_Domain->f_ManageMode(QStringLiteral("0"));
    }

    // Starts a request and runs the event loop until the callback fires or 20 seconds pass; the
    // result is empty if no answer came. It also checks that the callback never fires inside the
    // call itself, so callers may finish their own set-up after calling shorten.
    std::optional<ShortLink> shorten(ShortLinkClient &client, const QString &longUrl)
    {
        std::optional<ShortLink> r;
        client.shorten(longUrl, [&](const ShortLink &l) { r = l; });
        EXPECT_FALSE(r.has_value()) << "answered inside the call";
        QElapsedTimer t;
        t.start();
        while (!r && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return r;
    }

    // The url_long value of a request, decoded once.
    static QString urlLong(const fakegw::Request &r)
    {
        // Splitting at & before decoding works because an & inside the address is sent encoded.
        // The 9 skips the length of "url_long=".
        for (const QByteArray &pair : r.query.split('&'))
            if (pair.startsWith("url_long=")) return QUrl::fromPercentEncoding(pair.mid(9));
        return {};
    }

    AppContext ctx;
    fakegw::FakeGateway gw;
};

// Each row: the service's answers in turn, then the link given and the requests made.
TEST_F(ShortLinks, Attempts)
{
    // ClosedPort and NotSet both end with the long address, but the first uses up its attempts
    // while the second makes none.
    enum class Service { Fake, ClosedPort, NotSet };
    struct Case {
        const char *what;
        QList<Script> answers;  // in turn; the last one stands for the rest
        bool shortened;
        // Counts requests that reached the fake service, which is not always the number of
        // attempts: a closed port gives 0 requests after 3 attempts.
        int requests;
        Service service = Service::Fake;
    };
    // A failed attempt is repeated up to three in all, and the first usable link ends the series.
    // An HTTP 500 fails even with a good link in its body.
    const Case cases[] = {
        {"success", {linkReply("http://t.cn/ok")}, true, 1},
        {"false, then true", {linkReply("http://t.cn/no", "false"), linkReply("http://t.cn/ok")}, true, 2},
        {"closed link, then true", {Script::close(), linkReply("http://t.cn/ok")}, true, 2},
        {"always false", {linkReply("http://t.cn/no", "false")}, false, 3},
        {"bad JSON", {Script::reply("{\"urls\":[")}, false, 3},
        {"HTTP 500 with a good body", {Script::reply(linkReply("http://t.cn/ok").body, 500)}, false, 3},
        {"no answer within the time-out", {Script::hang()}, false, 3},
        {"reply over 64 KiB", {Script::reply(QByteArray(ShortLinkClient::MaxReplyBytes + 1, ' '))}, false, 3},
        {"a link with blanks", {linkReply("http://t.cn/a b")}, false, 3},
        {"nothing listens on the port", {linkReply("http://t.cn/ok")}, false, 0, Service::ClosedPort},
        {"no service set", {linkReply("http://t.cn/ok")}, false, 0, Service::NotSet},
    };
    const QString longUrl = u("http://code.example/qr/showerweima.asq?cardid=E01");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gw.clear();
        // The queued answers are used up first and the last one then stands for any further
        // request. "always false" queues one answer and serves attempts two and three from the
        // standing script.
        for (const Script &s : c.answers) gw.queue(kPath, s);
        gw.script(kPath, c.answers.last());
        quint16 port = gw.port();
        if (c.service == Service::ClosedPort) {
            // Listening on port 0 lets the system pick a free port. The server is destroyed at the
            // end of this block, which leaves a port number that nothing listens on.
            QTcpServer s;
            ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
            port = s.serverPort();
        }
        ctx.settings.ShortUrlHost =
            c.service == Service::NotSet ? QString() : QStringLiteral("127.0.0.1:") + QString::number(port);
        ShortLinkClient client(ctx);
        // Three attempts against a silent service then take about 0.6 seconds, well inside the 20
        // second wait.
        client.setTimeoutMs(200);

        const std::optional<ShortLink> r = shorten(client, longUrl);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->shortened, c.shortened);
        // Failure still yields a usable address: the caller gets the long one back unchanged, with
        // shortened set to false.
        EXPECT_EQ(r->url, c.shortened ? u("http://t.cn/ok") : longUrl);
        EXPECT_EQ(gw.requestCount(), c.requests);
        EXPECT_EQ(r->attempts, c.service == Service::NotSet ? 0 : c.service == Service::ClosedPort ? 3 : c.requests);
    }
}

TEST_F(ShortLinks, RequestOnTheWire)
{
    gw.script(kPath, linkReply("http://t.cn/ok"));
    ShortLinkClient client(ctx);
    // The person number is encoded here for the first time. Inside url_long the whole address is
    // encoded again, so %26 travels as %2526.
    const QString longUrl = client.longAddress(u("A&b c#"));
    ASSERT_EQ(longUrl, u("http://code.example/qr/showerweima.asq?cardid=A%26b%20c%23"));
    ASSERT_TRUE(shorten(client, longUrl).has_value());
    const fakegw::Request r = gw.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, kPath);
    EXPECT_TRUE(r.query.startsWith("source=7315960428&url_long=http%3A%2F%2F")) << r.query.constData();
    // The whole long address is one value: it reaches the service exactly as made.
    EXPECT_EQ(urlLong(r), longUrl);
    // Undoing the second layer gives back the original number. With only one layer of encoding,
    // the & in it would have split the value.
    EXPECT_EQ(QUrlQuery(QUrl(urlLong(r))).queryItemValue(u("cardid"), QUrl::FullyDecoded), u("A&b c#"));

    // ManageMode 1 on a server given by its IPv6 address.
    ctx.a_Domain->f_ManageMode(QStringLiteral("1"));
    ctx.s_NodeAddress = QStringLiteral("[::1]:5432");
    // The same client is used on purpose: it must pick up the new mode, node address and key at
    // the next call, not keep those from when it was made.
    ctx.settings.ShortUrlAppKey = QStringLiteral("123");
    ASSERT_TRUE(shorten(client, client.longAddress(u("E01"))).has_value());
    EXPECT_EQ(urlLong(gw.lastRequest()), u("http://[::1]:1880/showerweima.asq?cardid=E01"));
    EXPECT_TRUE(gw.lastRequest().query.startsWith("source=123&")) << gw.lastRequest().query.constData();
}

TEST_F(ShortLinks, ServiceSetting)
{
    const struct {
        const char *host;
        bool set;
    } cases[] = {
        {"t.example", true},
        {"t.example:8080", true},
        {"[::1]:8080", true},
        {"", false},
        {"  ", false},
        {"t.example/path", false},
        {"user@t.example", false},
        {"t.example?x=1", false},
        {"t.example:99999", false},
        {"http://t.example", false},
        {"t example", false},
    };
    for (const auto &c : cases) {
        ctx.settings.ShortUrlHost = u(c.host);
        EXPECT_EQ(ShortLinkClient(ctx).serviceSet(), c.set) << c.host;
    }
}

TEST_F(ShortLinks, DestroyingTheClientDropsTheRequest)
{
    // The answer is held back until release(), which keeps the request open while the client is
    // destroyed.
    gw.script(kPath, Script::hold(linkReply("http://t.cn/ok")));
    bool called = false;
    {
        ShortLinkClient client(ctx);
        client.shorten(u("http://code.example/x"), [&](const ShortLink &) { called = true; });
        // Without this wait the client could be gone before its request ever reached the service,
        // and the test would prove nothing.
        ASSERT_TRUE(gw.waitForRequests(1));
    }
    // The answer is let go only after the client's scope has ended. If the callback were still
    // attached, it would now run in the loop below, which gives it 200 ms; the flag it writes to
    // is declared outside that scope.
    gw.release();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(called);
}

}  // namespace
