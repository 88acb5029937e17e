/*
 * Runs a small line protocol over TCP: each accepted socket gets a link record with its own nonce,
 * input buffer and login timer, and must prove the password before its codes count. Data goes from
 * the socket into the buffer, is cut into lines, and a valid code leaves through a queued signal.
 * The link table decides whether a socket is still alive, so a handler looks its socket up there
 * first. A run counter ties queued codes to the run they were read in.
 */
#include "signin/paired_code_listener.h"

#include "settings/uglobalvar.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {
// Sixteen random bytes become 32 hex characters, so the nonce can never hold a space or line break
// that would upset the greeting line.
QByteArray newNonce()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // The system generator is the fallback; it is seeded from the kernel as well.
        for (unsigned char &b : bytes) b = static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
}
}  // namespace

PairedCodeListener::Config PairedCodeListener::configFrom(const UGlobalvar &settings)
{
    Config c;
    c.password = settings.TetheringPassword;
    const int port = settings.deployInt(QStringLiteral("PairPort"), DefaultPort);
    // Port 0 passes and lets the system choose a port; a value such as 70000 would be cut to 4464
    // by the cast, so it falls back to DefaultPort instead.
    c.port = (port >= 0 && port <= 65535) ? static_cast<quint16>(port) : DefaultPort;
    return c;
}

PairedCodeListener::PairedCodeListener(QObject *parent) : QObject(parent) {}

PairedCodeListener::~PairedCodeListener()
{
    stop();
}

// The result is empty if the HMAC call fails, which handleLine() takes as a refusal. Otherwise it
// is 64 characters, from 32 bytes of digest.
QByteArray PairedCodeListener::authAnswer(const QString &password, const QByteArray &nonce)
{
    const QByteArray key = password.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(nonce.constData()), static_cast<size_t>(nonce.size()), mac, &len))
        return {};
    return QByteArray(reinterpret_cast<const char *>(mac), static_cast<qsizetype>(len)).toHex();
}

bool PairedCodeListener::start(const Config &config)
{
    // Stopping comes before the checks, so a start that then fails still ends the earlier run.
    stop();
    config_ = config;
    error_.clear();
    if (config_.password.isEmpty()) {
        error_ = QStringLiteral("no pairing password is set");
        return false;
    }
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(config_.maxLinks + 1);
    connect(server_, &QTcpServer::newConnection, this, &PairedCodeListener::accept);
    if (!server_->listen(config_.address, config_.port)) {
        error_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    return true;
}

void PairedCodeListener::stop()
{
    ++run_;
    // The keys are copied because drop() erases from links_ during the loop. The links go before
    // the server, since accepted sockets are its children and would be deleted with it, leaving
    // stale pointers in the table.
    const QList<QTcpSocket *> sockets = links_.keys();
    for (QTcpSocket *s : sockets) drop(s);
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

bool PairedCodeListener::isListening() const
{
    return server_ && server_->isListening();
}

quint16 PairedCodeListener::port() const
{
    return isListening() ? server_->serverPort() : 0;
}

void PairedCodeListener::accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *s = server_->nextPendingConnection();
        if (!s) break;
        // Links still waiting for AUTH count towards the limit too.
        if (links_.size() >= config_.maxLinks) {
            s->abort();
            s->deleteLater();
            continue;
        }
        Link link;
        link.nonce = newNonce();
        // As a child of the socket, the timer is deleted along with it.
        link.authTimer = new QTimer(s);
        link.authTimer->setSingleShot(true);
        connect(link.authTimer, &QTimer::timeout, this, [this, s] { drop(s); });
        link.authTimer->start(config_.authTimeoutMs);
        links_.insert(s, link);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
        s->write("HELLO " + link.nonce + "\n");
    }
}

void PairedCodeListener::readFrom(QTcpSocket *s)
{
    // One read may bring several lines or only part of one. Whole lines are handled in order and
    // the rest waits in the buffer for the next readyRead.
    while (true) {
        auto it = links_.find(s);
        if (it == links_.end()) return;
        it->buffer += s->readAll();
        const qsizetype nl = it->buffer.indexOf('\n');
        if (nl < 0) {
            if (it->buffer.size() > config_.maxLineBytes) drop(s);
            return;
        }
        if (nl > config_.maxLineBytes) {
            drop(s);
            return;
        }
        QByteArray line = it->buffer.left(nl);
        it->buffer.remove(0, nl + 1);
        if (line.endsWith('\r')) line.chop(1);
        // A refused line drops the link, so the link is looked up afresh for the next one.
        handleLine(s, line);
    }
}

void PairedCodeListener::handleLine(QTcpSocket *s, const QByteArray &line)
{
    auto it = links_.find(s);
    if (it == links_.end()) return;
    if (!it->authed) {
        const QByteArray expected = authAnswer(config_.password, it->nonce);
        const QByteArray given = line.startsWith("AUTH ") ? line.mid(5).trimmed().toLower() : QByteArray();
        // CRYPTO_memcmp needs both sides to be equally long, so the sizes are compared first. The
        // given value was lowered beforehand, so upper-case hex is accepted as well.
        const bool ok =
            !expected.isEmpty() && given.size() == expected.size() &&
            CRYPTO_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
        // Each link has one try: a first line that is not a correct AUTH closes it.
        if (!ok) {
            drop(s);
            return;
        }
        it->authed = true;
        it->authTimer->stop();
        s->write("OK\n");
        return;
    }
    if (!line.startsWith("DATA ")) return;
    const auto decoded = QByteArray::fromBase64Encoding(line.mid(5).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return;
    const QString code = QString::fromUtf8(*decoded);
    if (code.isEmpty()) return;
    // The code is handed on from the event loop, never from inside this socket's signal: its sign-in
    // pumps events (a message box, the SMS wait), in which the link may close and the socket be freed,
    // or the listener be stopped. Codes of a stopped run are dropped; the order of codes is kept.
    const quint64 run = run_;
    QMetaObject::invokeMethod(
        this,
        [this, code, run] {
            if (run == run_) emit codeReceived(code);
        },
        Qt::QueuedConnection);
}

void PairedCodeListener::drop(QTcpSocket *s)
{
    const auto it = links_.find(s);
    if (it == links_.end()) return;
    // The entry goes first, so a repeated call, for instance from the login timer, finds nothing
    // and returns. Deletion is deferred because this can run inside one of the socket's own
    // signals. Codes already queued from this link are still delivered, as run_ does not change.
    links_.erase(it);
    s->disconnect(this);
    s->close();
    s->deleteLater();
}
