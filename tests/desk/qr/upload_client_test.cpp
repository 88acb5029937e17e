// QrUploader against a loopback upload server: which files go, how they are addressed and sent, how
// answers end a run, abort, the time-out, and the bases it refuses to bind.

#include "qr/qr_uploader.h"
#include "upload_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using uploadtest::UploadServer;
using uploadtest::waitFor;

namespace {

// Drives a real QrUploader over loopback connections and judges it from both ends: by the signals
// it emits and by the requests the server recorded. The Upload fixture supplies a temporary
// folder, a server and an uploader bound to it, with a Watch that collects the signals. A typical
// test writes files, calls start, waits for the finished signal and only then compares requests
// and results, since the outcome arrives after start has returned. Tests with several cases build
// a separate uploader and Watch for each one, so that results do not mix. The address rules at the
// end are checked through static functions without any network.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Only the opening and closing markers are those of a JPEG, which is enough because the bytes are
// compared and not decoded. The name is part of the content, so a body sent under another file's
// address is noticed.
QByteArray jpegBytes(const QString &name)
{
    return QByteArray("\xFF\xD8\xFF\xE0 picture of ") + name.toUtf8() + QByteArray(300, 'x') + "\xFF\xD9";
}

// Records the uploader's signals and on which thread they came.
struct Watch {
    // The lambdas capture this, so a Watch must stay where it was built and must outlive the
    // signals of its uploader.
    explicit Watch(QrUploader &u)
    {
        // Connected without a context object, so the lambda runs directly in the thread that
        // emits. That is what makes the thread check below meaningful.
        QObject::connect(&u, &QrUploader::finished, [this](bool ok) {
            results.append(ok);
            offThread = offThread || QThread::currentThread() != qApp->thread();
        });
        QObject::connect(&u, &QrUploader::progress, [this](int total, int done) {
            lastTotal = total;
            lastDone = done;
            offThread = offThread || QThread::currentThread() != qApp->thread();
        });
        QObject::connect(&u, &QrUploader::probed, [this](bool ok) { probes.append(ok); });
    }
    // Returns at once if a result is already recorded, so waiting for a second run works only
    // while results is still empty, as it is after an abort.
    bool waitFinished()
    {
        return waitFor([this] { return !results.isEmpty(); });
    }

    QList<bool> results;
    QList<bool> probes;
    // Starting at -1 tells "no progress signal came" apart from a reported 0.
    int lastTotal = -1;
    int lastDone = -1;
    bool offThread = false;
};

class Upload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.listening());
        // The default binding; tests that need another base or token call setTarget again before
        // start.
        uploader.setTarget(QUrl(server.base()), QStringLiteral("tok-123"));
    }
    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // n files "p1.jpg".."pn.jpg".
    void addJpegs(int n)
    {
        for (int i = 1; i <= n; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            // A failed assertion leaves only this helper and not the calling test, though the test
            // is still marked as failed.
            ASSERT_TRUE(writeFile(file(name), jpegBytes(name)));
        }
    }

    // Order matters: watch is built from uploader and so must follow it. Destruction runs
    // backwards, so the uploader is gone before the server it talks to.
    QTemporaryDir dir;
    UploadServer server;
    QrUploader uploader;
    Watch watch{uploader};
};

TEST_F(Upload, SendsOnlyTheRegularJpegsDirectlyInsideWithTokenAndType)
{
    // Three pictures (one spelt in capitals), and what must not go: a text file, a folder named like a
    // picture with a picture inside, a link to a picture, a pipe, and a name the exporter never writes.
    addJpegs(2);
    ASSERT_TRUE(writeFile(file("P3.JPG"), jpegBytes("P3.JPG")));
    ASSERT_TRUE(writeFile(file("notes.txt"), "text"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub.jpg"));
    ASSERT_TRUE(writeFile(file("sub.jpg/inner.jpg"), jpegBytes("inner")));
    // On Unix this makes a symbolic link, so link.jpg has a matching name and readable picture
    // content and can only be told apart by its file type.
    ASSERT_TRUE(QFile::link(file("p1.jpg"), file("link.jpg")));
    // Opening a pipe that has no writer for reading would normally block, so it has to be left out
    // by its type and not by trying to read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(writeFile(file(".jpg"), jpegBytes("no number")));

    // Capitals sort before small letters, hence P3.JPG comes first.
    EXPECT_EQ(QrUploader::filesIn(dir.path()), (QStringList{"P3.JPG", "p1.jpg", "p2.jpg"}));
    ASSERT_TRUE(uploader.start(dir.path()));
    // Refused because the first run is still going; the checks below show that it left that run's
    // three files undisturbed.
    EXPECT_FALSE(uploader.start(dir.path())) << "one run at a time";
    EXPECT_TRUE(watch.results.isEmpty()) << "no signal from inside start";
    ASSERT_TRUE(watch.waitFinished());
    EXPECT_EQ(watch.results, QList<bool>{true});
    EXPECT_EQ(watch.lastTotal, 3);
    EXPECT_EQ(watch.lastDone, 3);
    EXPECT_FALSE(watch.offThread);
    EXPECT_FALSE(uploader.isRunning());

    ASSERT_EQ(server.count(), 3);
    QStringList targets;
    for (const auto &r : server.requests()) {
        // The last path segment is the file name as it stands, because none of these names needs
        // percent-encoding.
        const QString name = QString::fromUtf8(r.target).section('/', -1);
        targets << name;
        EXPECT_EQ(r.method, "PUT");
        EXPECT_TRUE(r.target.startsWith("/homepage/erweima/")) << r.target.constData();
        EXPECT_EQ(r.body, jpegBytes(name)) << name.toStdString();
        EXPECT_EQ(r.header("Content-Type"), "image/jpeg");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-123");
    }
    // Several requests are in flight together, so the order of arrival is not fixed.
    targets.sort();
    EXPECT_EQ(targets, (QStringList{"P3.JPG", "p1.jpg", "p2.jpg"}));
}

TEST_F(Upload, NamesAreEncodedIntoThePathBelowTheBasePath)
{
    // The base ends in a slash and the expected paths still have a single one between store and
    // homepage.
    uploader.setTarget(QUrl(server.base() + "/store/"), QString());
    // Each name holds something a URL would misread: a bare % starts an escape, # a fragment and ?
    // a query. The Chinese name must go out as its UTF-8 bytes, so 张 becomes %E5%BC%A0.
    const QStringList names = {"50%.jpg", "a#b.jpg", "c?d.jpg", "e f.jpg", "张三.jpg"};
    for (const QString &n : names) ASSERT_TRUE(writeFile(file(n), jpegBytes(n)));
    ASSERT_TRUE(uploader.start(dir.path()));
    ASSERT_TRUE(watch.waitFinished());
    EXPECT_EQ(watch.results, QList<bool>{true});

    QList<QByteArray> targets;
    for (const auto &r : server.requests()) {
        targets << r.target;
        EXPECT_FALSE(r.hasHeader("Authorization")) << "no token, no header";
    }
    std::sort(targets.begin(), targets.end());
    QList<QByteArray> expected = {"/store/homepage/erweima/50%25.jpg", "/store/homepage/erweima/a%23b.jpg",
                                  "/store/homepage/erweima/c%3Fd.jpg", "/store/homepage/erweima/e%20f.jpg",
                                  "/store/homepage/erweima/%E5%BC%A0%E4%B8%89.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
}

TEST_F(Upload, AnyFileWithoutA2xxAnswerFailsTheRunAfterTheOthersWent)
{
    struct Case {
        const char *why;
        int status;
        int requests;
    };
    const Case cases[] = {
        {"server error on one file", 500, 3},
        {"refused token", 401, 3},
    };
    addJpegs(3);
    for (const Case &c : cases) {
        // A server per case keeps the request count at this case's own three.
        UploadServer s;
        s.answer("/homepage/erweima/p2.jpg", c.status);
        QrUploader u;
        Watch w(u);
        u.setTarget(QUrl(s.base()), QStringLiteral("t"));
        ASSERT_TRUE(u.start(dir.path()));
        ASSERT_TRUE(w.waitFinished()) << c.why;
        // Leaves time for a late extra request or a second finished signal, either of which would
        // break the exact counts below.
        uploadtest::settle(100);
        EXPECT_EQ(w.results, QList<bool>{false}) << c.why;
        EXPECT_EQ(s.count(), c.requests) << c.why;
        // Progress counts files that are finished with, whether they succeeded or not, so it
        // reaches 3 although p2.jpg failed.
        EXPECT_EQ(w.lastDone, 3) << c.why;
    }
}

TEST_F(Upload, ARedirectSendsOneRequestAndFails)
{
    addJpegs(1);
    server.defaultStatus = 302;
    // The target is on the same server, so a redirect that was followed would show up as a second
    // request.
    server.extraHeaders = "Location: " + server.base().toUtf8() + "/other/p1.jpg\r\n";
    ASSERT_TRUE(uploader.start(dir.path()));
    ASSERT_TRUE(watch.waitFinished());
    uploadtest::settle(100);
    EXPECT_EQ(watch.results, QList<bool>{false});
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests()[0].target, "/homepage/erweima/p1.jpg");
}

TEST_F(Upload, AbortDropsTheQueueAndTheRepliesInFlight)
{
    addJpegs(7);
    // Withheld answers keep the first requests open. With seven files and four in flight, three
    // are left waiting in the queue.
    server.hold();
    EXPECT_FALSE(uploader.abort()) << "nothing runs yet";
    ASSERT_TRUE(uploader.start(dir.path()));
    // Waits until the limit is reached; the pause after it gives a fifth request the chance to
    // appear before the count is checked again.
    ASSERT_TRUE(waitFor([&] { return server.count() == QrUploader::MaxInFlight; }));
    uploadtest::settle(100);
    EXPECT_EQ(server.count(), QrUploader::MaxInFlight) << "never more than four in flight";
    EXPECT_TRUE(uploader.abort());
    EXPECT_FALSE(uploader.isRunning());
    // Lets the held answers go after the abort, to show that they neither start queued files nor
    // bring a finished signal.
    server.release();
    uploadtest::settle(300);
    EXPECT_EQ(server.count(), QrUploader::MaxInFlight) << "the queue went with the abort";
    EXPECT_TRUE(watch.results.isEmpty()) << "no finished after an abort";
    EXPECT_FALSE(uploader.abort());

    // The uploader is usable again.
    ASSERT_TRUE(uploader.start(dir.path()));
    ASSERT_TRUE(watch.waitFinished());
    EXPECT_EQ(watch.results, QList<bool>{true});
    // The server's count runs on across both runs: four from the aborted one and all seven files
    // of the new one make 11.
    EXPECT_EQ(server.count(), QrUploader::MaxInFlight + 7);
}

TEST_F(Upload, ARequestWithoutAnswerFailsAfterTheTimeOut)
{
    addJpegs(1);
    server.hold();
    // A short limit keeps the test quick; it must be set before start so that it applies to the
    // request.
    uploader.setRequestTimeout(std::chrono::milliseconds(200));
    ASSERT_TRUE(uploader.start(dir.path()));
    ASSERT_TRUE(watch.waitFinished());
    EXPECT_EQ(watch.results, QList<bool>{false});
    // A request that timed out is not sent a second time.
    EXPECT_EQ(server.count(), 1);
}

TEST_F(Upload, FolderCasesAndAnUnboundTarget)
{
    struct Case {
        const char *why;
        QString folder;
        // False passes an empty QUrl to setTarget, which leaves the uploader without a target.
        bool bound;
        bool ok;
    };
    ASSERT_TRUE(writeFile(file("plain-file"), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("empty"));
    const Case cases[] = {
        {"an empty folder sends nothing and succeeds", file("empty"), true, true},
        {"a missing folder fails", file("missing"), true, false},
        {"a file is no folder", file("plain-file"), true, false},
        {"an empty folder text fails", QString(), true, false},
        {"nothing bound fails", file("empty"), false, false},
    };
    for (const Case &c : cases) {
        QrUploader u;
        Watch w(u);
        u.setTarget(c.bound ? QUrl(server.base()) : QUrl(), QString());
        // Start returns true even for a missing folder or a missing target: these failures are
        // reported through finished(false), so callers have a single place to look for the
        // outcome.
        ASSERT_TRUE(u.start(c.folder)) << c.why;
        ASSERT_TRUE(w.waitFinished()) << c.why;
        EXPECT_EQ(w.results, QList<bool>{c.ok}) << c.why;
    }
    addJpegs(1);
    QrUploader u;
    Watch w(u);
    // A line break would end the Authorization value and turn the rest into a header of its own.
    // The whole binding is refused, not just the token.
    u.setTarget(QUrl(server.base()), QStringLiteral("bad\r\nX-Injected: 1"));
    EXPECT_FALSE(u.isBound()) << "a token that is no header value binds nothing";
    ASSERT_TRUE(u.start(dir.path()));
    ASSERT_TRUE(w.waitFinished());
    EXPECT_EQ(w.results, QList<bool>{false});
    // The loop's bound uploaders used this same server, so zero also confirms that none of the
    // folder cases sent a request.
    EXPECT_EQ(server.count(), 0);
}

TEST_F(Upload, ProbeAsksTheFolderWithHeadAndReadsTheAnswer)
{
    struct Case {
        int status;
        bool reachable;
    };
    // A 404 still counts as reachable, because the server answered without rejecting the token;
    // 401 and 403 mean that uploads with this token would be turned away.
    for (const Case &c : {Case{200, true}, Case{404, true}, Case{401, false}, Case{403, false}}) {
        UploadServer s;
        s.defaultStatus = c.status;
        QrUploader u;
        Watch w(u);
        u.setTarget(QUrl(s.base()), QStringLiteral("tok"));
        u.probe();
        ASSERT_TRUE(waitFor([&] { return !w.probes.isEmpty(); })) << c.status;
        EXPECT_EQ(w.probes, QList<bool>{c.reachable}) << c.status;
        ASSERT_EQ(s.count(), 1);
        EXPECT_EQ(s.requests()[0].method, "HEAD");
        EXPECT_EQ(s.requests()[0].target, "/homepage/erweima/");
        EXPECT_EQ(s.requests()[0].header("Authorization"), "Bearer tok");
    }

    // No answer: a port nobody listens on, and nothing bound.
    quint16 closedPort = 0;
    {
        UploadServer gone;
        // Read while the server still exists. The end of the block closes it, which leaves a port
        // number where a connection is refused.
        closedPort = gone.port();
    }
    for (const QUrl &base : {QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), QUrl()}) {
        QrUploader u;
        Watch w(u);
        u.setTarget(base, QString());
        u.probe();
        ASSERT_TRUE(waitFor([&] { return !w.probes.isEmpty(); }));
        EXPECT_EQ(w.probes, QList<bool>{false}) << base.toString().toStdString();
    }
}

TEST_F(Upload, ABareHostMeansTlsSoNothingPlainReachesIt)
{
    // A listener that speaks no TLS: it sees the handshake's first record, never a request or the token.
    QTcpServer plain;
    // Port 0 lets the system choose a free one, which is then read back for the address.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QByteArray seen;
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        // One newConnection signal may stand for several waiting sockets, so the loop takes them
        // until none is left.
        while (QTcpSocket *s = plain.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, s, [&seen, s] {
                seen += s->readAll();
                // Closing breaks off the handshake, so the run fails promptly instead of waiting
                // for the request time-out.
                s->close();
            });
    });
    addJpegs(1);
    // The address has no scheme, and baseFor must then choose https.
    const QUrl base = QrUploader::baseFor(0, QStringLiteral("127.0.0.1:%1").arg(plain.serverPort()));
    ASSERT_EQ(base.scheme(), QStringLiteral("https"));
    uploader.setTarget(base, QStringLiteral("tok-123"));
    ASSERT_TRUE(uploader.start(dir.path()));
    ASSERT_TRUE(watch.waitFinished());
    EXPECT_EQ(watch.results, QList<bool>{false});
    ASSERT_FALSE(seen.isEmpty());
    // A TLS record begins with its content type, and 0x16 stands for handshake. Finding it first
    // shows that encryption was attempted before any HTTP text.
    EXPECT_EQ(seen.at(0), '\x16') << "a TLS handshake record";
    EXPECT_FALSE(seen.contains("PUT"));
    EXPECT_FALSE(seen.contains("tok-123"));
}

TEST(UploadBase, OnlyManageModesZeroAndOneBindAnHttpAddressWithAHost)
{
    struct Case {
        // Empty stands for a setting that manageModeOf could not read as a number; it binds
        // nothing, just like 2 or -1.
        std::optional<int> mode;
        const char *address;
        const char *base;  // "" when nothing binds
    };
    // The accepted rows show blanks trimmed, a missing scheme read as https and the scheme put in
    // lower case. A path is kept when the scheme is written out but refused after a bare host.
    // User names, queries and fragments are refused, and so are ports outside 1 to 65535, such as
    // 0 and 70000.
    const Case cases[] = {
        {0, "upload.example.org", "https://upload.example.org"},
        {1, " 127.0.0.1:8443 ", "https://127.0.0.1:8443"},
        {1, "[::1]:9000", "https://[::1]:9000"},
        {0, "http://10.0.0.5:8080", "http://10.0.0.5:8080"},
        {0, "HTTPS://files.example.org/qr/", "https://files.example.org/qr/"},
        {2, "https://upload.example.org", ""},
        {-1, "https://upload.example.org", ""},
        {std::nullopt, "https://upload.example.org", ""},
        {0, "", ""},
        {0, "file:///etc/passwd", ""},
        {0, "file:/etc", ""},
        {0, "ftp://upload.example.org", ""},
        {0, "https://", ""},
        {0, "http:///path", ""},
        {0, "https://user:pw@upload.example.org", ""},
        {0, "user@upload.example.org", ""},
        {0, "https://upload.example.org/?x=1", ""},
        {0, "https://upload.example.org/#top", ""},
        {0, "upload.example.org/path", ""},
        {0, "upload.example.org:0", ""},
        {0, "upload.example.org:70000", ""},
        {0, "up load", ""},
        {0, "%%%", ""},
        {0, "http://upload.example.org\n.evil", ""},
    };
    for (const Case &c : cases) {
        const QUrl base = QrUploader::baseFor(c.mode, QString::fromUtf8(c.address));
        // An empty QUrl turns into an empty text, so "" in the table matches a refused address.
        EXPECT_EQ(base.toString(), QString::fromUtf8(c.base))
            << c.address << " mode " << (c.mode ? std::to_string(*c.mode) : "none");
    }

    // Surrounding blanks are ignored, but the rest must be a number as a whole: "1a" gives no
    // value instead of 1, so a mistyped setting does not select a mode.
    EXPECT_EQ(QrUploader::manageModeOf(" 1 "), 1);
    EXPECT_EQ(QrUploader::manageModeOf("0"), 0);
    EXPECT_EQ(QrUploader::manageModeOf(""), std::nullopt);
    EXPECT_EQ(QrUploader::manageModeOf("1a"), std::nullopt);
}

}  // namespace
