// The paired-app listener: handshake, codes, and every way a link is refused.
#include "signin/paired_code_listener.h"
#include "settings/uglobalvar.h"
#include "signin_fixture.h"

#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <vector>

using namespace signintest;

namespace {

// Non-ASCII characters and a space make the test depend on both sides turning the password into
// the same UTF-8 bytes.
const QString kPassword = QStringLiteral("配对 pass-1");

// Plays the app's side of the link. The order is connectTo, hello, authWith and then data lines:
// hello stores the nonce that authWith needs for its answer.
struct Client {
    QTcpSocket s;
    QByteArray nonce;

    bool connectTo(quint16 port)
    {
        s.connectToHost(QHostAddress::LocalHost, port);
        // qWaitFor keeps the event loop running, so a listener living in this thread can accept
        // and answer while the client waits. A blocking socket wait would not give it that chance.
        return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // The next line without its "\n" (empty when the link closed first).
    QByteArray line()
    {
        // A complete line already buffered is still returned after the link closes. A timeout
        // gives an empty result, which the callers treat as a failed step.
        if (!QTest::qWaitFor([&] { return s.canReadLine() || s.state() != QAbstractSocket::ConnectedState; }, 5000))
            return {};
        QByteArray l = s.readLine();
        if (l.endsWith('\n')) l.chop(1);
        return l;
    }
    bool hello()
    {
        const QByteArray l = line();
        if (!l.startsWith("HELLO ")) return false;
        // "HELLO " is 6 characters long, and the rest of the line must be exactly 32 hex digits.
        nonce = l.mid(6);
        return nonce.size() == 32 && std::all_of(nonce.begin(), nonce.end(),
                                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    void send(const QByteArray &bytes)
    {
        s.write(bytes);
        s.flush();
    }
    bool authWith(const QString &password)
    {
        // The answer is an HMAC-SHA256 keyed with the password. It is taken over the nonce's hex
        // text as received, not over decoded bytes, and sent as 64 hex digits.
        const QByteArray mac =
            QMessageAuthenticationCode::hash(nonce, password.toUtf8(), QCryptographicHash::Sha256).toHex();
        send("AUTH " + mac + "\n");
        // A closed link or a timeout yields an empty line, so it counts as a refusal just like a
        // wrong reply.
        return line() == "OK";
    }
    bool closedWithin(int ms)
    {
        return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
};

QByteArray data(const QString &code)
{
    // Base64 keeps spaces and line breaks in a code from disturbing the line format: "E001" is
    // sent as "DATA RTAwMQ==" and a newline.
    return "DATA " + code.toUtf8().toBase64() + "\n";
}

// A listener on a free loopback port with the test password.
PairedCodeListener::Config localConfig()
{
    PairedCodeListener::Config c;
    c.password = kPassword;
    // Port 0 lets the system choose, so the real number must be read from port() after each start.
    c.port = 0;
    c.address = QHostAddress::LocalHost;
    return c;
}

class PairedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listener.start(localConfig())) << listener.lastError().toStdString();
        port = listener.port();
        ASSERT_NE(port, 0);
    }

    PairedCodeListener listener;
    // Declared after the listener, because its initializer connects to it and members are built in
    // declaration order.
    QSignalSpy codes{&listener, &PairedCodeListener::codeReceived};
    quint16 port = 0;
};

TEST_F(PairedTest, AuthenticatedLinkDeliversCodesAndIgnoresOtherLines)
{
    Client c;
    ASSERT_TRUE(c.connectTo(port));
    ASSERT_TRUE(c.hello());
    ASSERT_TRUE(c.authWith(kPassword));
    c.send(data(QStringLiteral("E001")));
    // This and the next two lines must be skipped without closing the link: an unknown word, a
    // payload that is not base64, and the right word in lower case.
    c.send("PING hello\n");
    c.send("DATA !!!not-base64!!!\n");
    c.send("data " + QByteArray("E002").toBase64() + "\n");
    // A line may also end in "\r\n", and the decoded code keeps its inner space.
    c.send(data(QStringLiteral("张三 13800000001")).replace("\n", "\r\n"));
    c.send(data(QStringLiteral("E003")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes.size() >= 3; }, 5000));
    // Gives a wrongly accepted line time to show up before the exact count is checked.
    QTest::qWait(50);
    ASSERT_EQ(codes.size(), 3);
    EXPECT_EQ(codes[0][0].toString(), QStringLiteral("E001"));
    EXPECT_EQ(codes[1][0].toString(), QStringLiteral("张三 13800000001"));
    EXPECT_EQ(codes[2][0].toString(), QStringLiteral("E003"));
    EXPECT_EQ(c.s.state(), QAbstractSocket::ConnectedState);
    // Each link has its own nonce.
    Client d;
    // The first link is still open here, so the two nonces belong to links that exist side by
    // side.
    ASSERT_TRUE(d.connectTo(port));
    ASSERT_TRUE(d.hello());
    EXPECT_NE(d.nonce, c.nonce);
}

TEST_F(PairedTest, RefusedLinksAreClosedAndDeliverNothing)
{
    const struct {
        const char *name;
        // Runs on a fresh link whose HELLO has been read, so c.nonce is already set.
        std::function<void(Client &)> act;
    } cases[] = {
        {"wrong password",
         [](Client &c) {
             const QByteArray mac =
                 QMessageAuthenticationCode::hash(c.nonce, "wrong", QCryptographicHash::Sha256).toHex();
             // The code goes out in the same write as the bad answer. It may already be buffered
             // when the answer is refused, and must be dropped with the link.
             c.send("AUTH " + mac + "\n" + data(QStringLiteral("E001")));
         }},
        {"answer for another nonce",
         [](Client &c) {
             // The password is right but the nonce is 32 times 'a', so an answer counts only for
             // the nonce of its own link.
             const QByteArray mac =
                 QMessageAuthenticationCode::hash(QByteArray(32, 'a'), kPassword.toUtf8(), QCryptographicHash::Sha256)
                     .toHex();
             c.send("AUTH " + mac + "\n" + data(QStringLiteral("E001")));
         }},
        {"truncated answer",
         [](Client &c) {
             const QByteArray mac =
                 QMessageAuthenticationCode::hash(c.nonce, kPassword.toUtf8(), QCryptographicHash::Sha256).toHex();
             // 63 of the 64 digits are correct: a matching beginning is not enough.
             c.send("AUTH " + mac.left(63) + "\n" + data(QStringLiteral("E001")));
         }},
        {"data before auth", [](Client &c) { c.send(data(QStringLiteral("E001"))); }},
        {"empty auth", [](Client &c) { c.send("AUTH \n"); }},
        {"oversize line before auth", [](Client &c) { c.send(QByteArray(16 * 1024 + 10, 'A')); }},
        {"oversize line after auth",
         [](Client &c) {
             // A failed ASSERT leaves only this lambda, and the loop below goes on to its
             // closedWithin check.
             ASSERT_TRUE(c.authWith(kPassword));
             // The payload alone is 16 * 1024 + 10 = 16394 bytes. Having authenticated does not
             // lift the limit on line length.
             c.send("DATA " + QByteArray(16 * 1024 + 10, 'A') + "\n");
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_TRUE(c.connectTo(port));
        ASSERT_TRUE(c.hello());
        k.act(c);
        EXPECT_TRUE(c.closedWithin(5000));
    }
    // Lets events still pending run, so that a late code or a link not yet removed would be seen.
    QTest::qWait(20);
    EXPECT_EQ(codes.size(), 0);
    EXPECT_EQ(listener.linkCount(), 0);
}

TEST_F(PairedTest, LinkWithoutAuthInTimeIsClosed)
{
    PairedCodeListener::Config c = localConfig();
    c.authTimeoutMs = 50;
    // Starts the listener that SetUp already started, now with the short limit. The port field
    // still holds the first start's number, hence listener.port() below.
    ASSERT_TRUE(listener.start(c));
    Client a;
    ASSERT_TRUE(a.connectTo(listener.port()));
    ASSERT_TRUE(a.hello());
    // The wait is far longer than the 50 ms limit, so a slow machine does not fail the test.
    EXPECT_TRUE(a.closedWithin(10000));
}

TEST_F(PairedTest, NinthLinkIsClosed)
{
    // Held by pointer because a Client contains a QTcpSocket, which can be neither copied nor
    // moved when the vector grows.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->connectTo(port));
        ASSERT_TRUE(clients.back()->hello());
    }
    Client ninth;
    // The system may complete the connection before the listener closes it, so the client may see
    // a short connection or none. Both are accepted.
    ASSERT_TRUE(ninth.connectTo(port) || ninth.s.state() == QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(ninth.closedWithin(5000));
    // Refusing the ninth link must not cost one of the eight their place.
    EXPECT_EQ(listener.linkCount(), 8);
    // A freed place is taken again.
    clients.front()->s.disconnectFromHost();
    // The listener learns of the hang-up through the event loop, so the new client must wait until
    // the count has dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.linkCount() == 7; }, 5000));
    Client again;
    ASSERT_TRUE(again.connectTo(port));
    EXPECT_TRUE(again.hello());
}

TEST(PairedListener, EmptyPasswordLeavesNoPortOpen)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Borrows a port number from the system and releases it, so the test can knock on exactly the
    // port the listener was told to use.
    const quint16 free = probe.serverPort();
    probe.close();

    PairedCodeListener listener;
    PairedCodeListener::Config c;
    // Only the port is set; the password stays empty, which alone must make start fail.
    c.port = free;
    EXPECT_FALSE(listener.start(c));
    EXPECT_FALSE(listener.isListening());
    EXPECT_EQ(listener.port(), 0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, free);
    // A blocking wait will do here, since nothing in this thread is expected to accept the
    // connection.
    EXPECT_FALSE(s.waitForConnected(2000));

    UGlobalvar settings;
    EXPECT_TRUE(settings.TetheringPassword.isEmpty());
    EXPECT_EQ(PairedCodeListener::configFrom(settings).port, 27350);
    // Default settings have an empty password, so a listener configured from them stays off as
    // well.
    EXPECT_FALSE(listener.start(PairedCodeListener::configFrom(settings)));
}

// A code from the app runs the same road as a typed one.
class PairedEngineTest : public SignTestBase {
protected:
    // A meeting with E001 (mobile 13800000001) and E002 as participants; returns its id.
    int seedTwoParticipants()
    {
        sdb->addPerson(QStringLiteral("E001"), QStringLiteral("张三"), QStringLiteral("00"),
                       QStringLiteral("13800000001"));
        sdb->addPerson(QStringLiteral("E002"), QStringLiteral("李四"), QStringLiteral("00"),
                       QStringLiteral("13800000002"));
        const int m = sdb->addMeeting(QStringLiteral("会"));
        sdb->addParticipant(m, QStringLiteral("E001"));
        sdb->addParticipant(m, QStringLiteral("E002"));
        return m;
    }
};
SIGNIN_BACKENDS(PairedEngineTest);

TEST_P(PairedEngineTest, PairedCodeSignsInLikeATypedOne)
{
    const int m = seedTwoParticipants();
    RecordingMessenger msgs;
    RecordingView typedView, pairedView;
    SignInEngine engine(*store, msgs);
    ASSERT_TRUE(engine.start(m));

    PairedCodeListener listener;
    const PairedCodeListener::Config c = localConfig();
    ASSERT_TRUE(listener.start(c));
    QList<SignOutcome> paired;
    // The lambda runs directly inside the signal, so submit finishes before the listener's
    // delivery of that code returns.
    QObject::connect(&listener, &PairedCodeListener::codeReceived,
                     [&](const QString &code) { paired << engine.submit(code, CodeSource::PairedApp); });

    engine.setView(&typedView);
    // The typed run supplies the expected results: a first sign-in, a repeat and an unknown code.
    // Braced lists are evaluated left to right, so the second submit sees the first one's sign-in.
    const QList<SignOutcome> typed{engine.submit(QStringLiteral("E001")), engine.submit(QStringLiteral("E001")),
                                   engine.submit(QStringLiteral("E404"))};
    // Takes back the typed sign-in, so the paired run starts from the same state; otherwise its
    // first code would be a repeat too.
    sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
    msgs.clear();

    engine.setView(&pairedView);
    Client client;
    ASSERT_TRUE(client.connectTo(listener.port()));
    ASSERT_TRUE(client.hello());
    ASSERT_TRUE(client.authWith(kPassword));
    // Mirrors the typed codes by position: E001 with spaces around it, the same person by mobile
    // number as the repeat, then the unknown code. All three go out in one write.
    client.send(data(QStringLiteral(" E001 ")) + data(QStringLiteral("13800000001")) + data(QStringLiteral("E404")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return paired.size() == 3; }, 5000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(paired[i].kind, typed[i].kind);
        EXPECT_EQ(paired[i].status, typed[i].status);
        EXPECT_EQ(paired[i].person.empNo, typed[i].person.empNo);
        EXPECT_EQ(paired[i].source, CodeSource::PairedApp);
    }
    // Fixed expectations besides the comparison: without them, two runs that went wrong in the
    // same way would pass.
    EXPECT_EQ(paired[0].kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(paired[2].kind, SignOutcome::Kind::NotFound);
    // Exactly one message in the whole paired run, the one for E404; the sign-in and the repeat
    // add none.
    EXPECT_EQ(msgs.texts(), QStringList{SignTexts::notParticipant()});
    EXPECT_EQ(sdb->isSign(m, QStringLiteral("E001")), 1);
    EXPECT_EQ(sdb->isSign(m, QStringLiteral("E002")), 0);
}

// A code's sign-in pumps events (a message box, the SMS wait); meanwhile the link that sent it may close
// or the listener may be restarted. Neither may free anything the code's delivery still stands on.
TEST_P(PairedEngineTest, LinkGoneWhileItsCodeRunsLeavesTheListenerWorking)
{
    const int m = seedTwoParticipants();

    const struct {
        const char *name;
        bool restart;  // the listener is restarted, else the app hangs up
    } cases[] = {{"app hangs up", false}, {"listener restarted", true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Both cases use the same meeting, and the first one leaves E001 and E002 signed in.
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
        RecordingMessenger msgs;
        SignInEngine engine(*store, msgs);
        ASSERT_TRUE(engine.start(m));
        PairedCodeListener listener;
        const PairedCodeListener::Config c = localConfig();
        ASSERT_TRUE(listener.start(c));
        QList<SignOutcome> outcomes;
        QObject::connect(&listener, &PairedCodeListener::codeReceived,
                         [&](const QString &code) { outcomes << engine.submit(code, CodeSource::PairedApp); });

        auto client = std::make_unique<Client>();
        ASSERT_TRUE(client->connectTo(listener.port()));
        ASSERT_TRUE(client->hello());
        ASSERT_TRUE(client->authWith(kPassword));
        bool linkGone = false;
        // The not-a-participant box of the first code waits until the link is gone and freed.
        msgs.setOnCall([&](const RecordingMessenger::Call &) {
            // Acts only on the first message. Later calls must not hang up or restart again, as
            // client then refers to the new link.
            if (linkGone) return;
            if (k.restart) {
                // This restart happens while the listener is still delivering E404, further up the
                // same call stack.
                ASSERT_TRUE(listener.start(c));
            } else {
                client->s.disconnectFromHost();
            }
            // Waiting here runs a nested event loop inside submit, as a real message box would.
            linkGone = QTest::qWaitFor([&] { return listener.linkCount() == 0; }, 5000);
            QTest::qWait(20);  // deferred deletions run here
        });
        // Both codes go out in one write, so that E001 can already be with the listener when E404
        // opens its message.
        client->send(data(QStringLiteral("E404")) + data(QStringLiteral("E001")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return linkGone && !outcomes.isEmpty(); }, 5000));
        // Leaves time for E001 to run, or to show up wrongly after a restart.
        QTest::qWait(50);
        // Searched by code, not by position: an outcome is appended only when its submit returns,
        // so one handled during the wait could come before E404's.
        const auto first = std::find_if(outcomes.begin(), outcomes.end(),
                                        [](const SignOutcome &o) { return o.code == QLatin1String("E404"); });
        ASSERT_NE(first, outcomes.end());
        EXPECT_EQ(first->kind, SignOutcome::Kind::NotFound);
        // The engine must have finished the interrupted submit, or it could not take the E002 code
        // below.
        EXPECT_FALSE(engine.busy());
        // A code that had arrived before the app hung up still runs; a stopped run's codes do not.
        EXPECT_EQ(sdb->isSign(m, QStringLiteral("E001")), k.restart ? 0 : 1);

        // The listener still takes new links and their codes.
        client = std::make_unique<Client>();
        // The port is read again, because a restart with port 0 may have landed on another one.
        ASSERT_TRUE(client->connectTo(listener.port()));
        ASSERT_TRUE(client->hello());
        ASSERT_TRUE(client->authWith(kPassword));
        client->send(data(QStringLiteral("E002")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.last().code == QLatin1String("E002"); }, 5000));
        EXPECT_EQ(outcomes.last().kind, SignOutcome::Kind::Signed);
        EXPECT_EQ(sdb->isSign(m, QStringLiteral("E002")), 1);
    }
}

}  // namespace
