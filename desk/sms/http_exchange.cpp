/*
 * Carries one HTTP request over its own socket and hands the result to a callback once. The
 * socket's signals feed a growing buffer, which is parsed again from its beginning at every
 * arrival until the answer is complete, malformed, too large or cut off by a close. Success,
 * socket errors and the timeout all end in the same finishing step, which lets the first result
 * win, shuts the socket, schedules the object's deletion and only then calls back. An exchange
 * destroyed earlier never calls back.
 */
#include "sms/http_exchange.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Bounds each header block on its own, an interim answer's as well as the final one's.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

// More asks for further bytes; once the peer has closed, an incomplete answer becomes Bad instead.
enum class Parse { More, Done, Bad, TooLarge };

// Reads an HTTP/1.x answer from what has arrived so far. atEnd: the peer has closed the link.
Parse parseAnswer(const QByteArray &buf, bool atEnd, qint64 maxBody, HttpOutcome &out)
{
    // Moves past each interim (1xx) answer, so the loop reads the next header block from there.
    qsizetype start = 0;
    for (;;) {
        const qsizetype he = buf.indexOf("\r\n\r\n", start);
        if (he < 0) {
            if (buf.size() - start > kMaxHeaderBytes) return Parse::Bad;
            return atEnd ? Parse::Bad : Parse::More;
        }
        if (he - start > kMaxHeaderBytes) return Parse::Bad;
        const QList<QByteArray> lines = buf.mid(start, he - start).split('\n');
        // In "HTTP/1.1 200 OK" the space is at index 8 and the code fills 9 to 11, hence the
        // minimum of 12 characters; the reason may be missing.
        const QByteArray statusLine = lines.value(0).trimmed();
        // "HTTP/1.x SSS reason"
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') return Parse::Bad;
        const QByteArray code = statusLine.mid(9, 3);
        if (code.size() != 3 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) return Parse::Bad;
        for (const char c : code)
            if (c < '0' || c > '9') return Parse::Bad;
        out.status = code.toInt();
        out.headers.clear();
        // -1 means no length was announced, which differs from an announced empty body.
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            out.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) return Parse::Bad;
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                chunked = value.toLower().contains("chunked");
            }
        }
        const qsizetype bodyStart = he + 4;
        if (out.status >= 100 && out.status < 200) {  // interim answer: the real one follows
            start = bodyStart;
            continue;
        }
        out.body.clear();
        if (out.status == 204 || out.status == 304) return Parse::Done;
        // Chunked framing is tested first, so it overrides a Content-Length sent along with it.
        if (chunked) {
            qsizetype pos = bodyStart;
            for (;;) {
                const qsizetype eol = buf.indexOf("\r\n", pos);
                if (eol < 0) return atEnd ? Parse::Bad : Parse::More;
                QByteArray sizeText = buf.mid(pos, eol - pos);
                const qsizetype semi = sizeText.indexOf(';');
                // Chunk extensions after the semicolon are dropped before the hexadecimal size is
                // read.
                if (semi >= 0) sizeText.truncate(semi);
                bool ok = false;
                const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) return Parse::Bad;
                if (size == 0) return Parse::Done;
                // Compared without adding, so a huge announced size cannot overflow.
                if (size > maxBody - out.body.size()) return Parse::TooLarge;
                if (buf.size() - (eol + 2) < size + 2) return atEnd ? Parse::Bad : Parse::More;
                if (buf.at(eol + 2 + size) != '\r' || buf.at(eol + 3 + size) != '\n') return Parse::Bad;
                out.body += buf.mid(eol + 2, size);
                // For "5\r\nhello\r\n" at offset 0, eol is 1, the data starts at 3, its closing
                // CRLF is at 8, and the next size line starts at 1 + 2 + 5 + 2 = 10.
                pos = eol + 2 + size + 2;
            }
        }
        if (length >= 0) {
            if (length > maxBody) return Parse::TooLarge;
            if (buf.size() - bodyStart < length) return atEnd ? Parse::Bad : Parse::More;
            out.body = buf.mid(bodyStart, length);
            return Parse::Done;
        }
        // Without a length the body runs until the peer closes, so the limit is checked on every
        // arrival rather than at the end.
        if (buf.size() - bodyStart > maxBody) return Parse::TooLarge;
        if (!atEnd) return Parse::More;
        out.body = buf.mid(bodyStart);
        return Parse::Done;
    }
}

}  // namespace

// Returns the first match; a missing header and an empty one both give an empty result.
QByteArray httpHeader(const HttpHeaders &headers, const char *name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// The exchange deletes itself after finishing, so the returned pointer must not be used beyond
// that point.
HttpExchange *HttpExchange::start(const HttpRequest &request, QObject *parent, Done done)
{
    auto *x = new HttpExchange(request, parent, std::move(done));
    // Connecting on the next turn of the loop keeps `done` out of this call, even for a refusal the
    // socket reports at once.
    QTimer::singleShot(0, x, [x] { x->begin(); });
    return x;
}

HttpExchange::HttpExchange(const HttpRequest &request, QObject *parent, Done done)
    : QObject(parent), request_(request), done_(std::move(done))
{
    sock_ = new QTcpSocket(this);
    sock_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { finish(HttpFailure::TimedOut); });
    // The time limit covers the whole exchange, connecting included, and is not extended when data
    // arrives.
    timer_->start(request_.timeoutMs);
}

HttpExchange::~HttpExchange()
{
    finished_ = true;
    // Disconnected first, because abort() can emit signals that would call back into an object
    // being destroyed.
    sock_->disconnect(this);
    sock_->abort();
}

void HttpExchange::begin()
{
    // The timeout may have ended the exchange before this turn of the loop.
    if (finished_) return;
    const QUrl &o = request_.origin;
    const bool post = request_.method == "POST" || request_.method == "PUT";
    QByteArray host = o.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, but the Host header needs them before the port.
    if (host.contains(':')) host = '[' + host + ']';
    const int port = o.port(80);

    QByteArray req = request_.method + ' ' + request_.target + " HTTP/1.1\r\n";
    req += "Host: " + host + ':' + QByteArray::number(port) + "\r\n";
    for (const auto &h : request_.headers) req += h.first + ": " + h.second + "\r\n";
    // A POST or PUT with no body still announces a length of 0.
    if (post || !request_.body.isEmpty()) req += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\n";
    // Asking the server to close is what ends an answer that carries no length.
    req += "Connection: close\r\n\r\n";
    req += request_.body;

    connect(sock_, &QTcpSocket::connected, this, [this, req] {
        connected_ = true;
        sock_->write(req);
    });
    connect(sock_, &QTcpSocket::readyRead, this, [this] { take(false); });
    connect(sock_, &QTcpSocket::disconnected, this, [this] { take(true); });
    connect(sock_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (connected_) return take(true);  // a reset after connecting ends the link like a close
        outcome_.socketError = sock_->errorString();
        finish(HttpFailure::NoLink);
    });
    sock_->connectToHost(o.host(), static_cast<quint16>(port));
}

void HttpExchange::take(bool atEnd)
{
    if (finished_) return;
    // Bytes that arrived just before a close are collected before the answer is judged.
    buf_ += sock_->readAll();
    // The raw limit exceeds maxBody because framing takes room: a one-byte chunk occupies 6 bytes
    // for 1 byte of body.
    if (buf_.size() > kMaxHeaderBytes + 8 * request_.maxBody) return finish(HttpFailure::TooLarge);
    switch (parseAnswer(buf_, atEnd, request_.maxBody, outcome_)) {
    case Parse::More:
        if (atEnd) finish(buf_.isEmpty() ? HttpFailure::Closed : HttpFailure::Unreadable);
        return;
    case Parse::Done:
        return finish(HttpFailure::None);
    case Parse::Bad:
        // A close before any byte is told apart from an answer that broke off or made no sense.
        return finish(buf_.isEmpty() && atEnd ? HttpFailure::Closed : HttpFailure::Unreadable);
    case Parse::TooLarge:
        return finish(HttpFailure::TooLarge);
    }
}

void HttpExchange::finish(HttpFailure failure)
{
    if (finished_) return;
    // Set before the socket is touched, so nothing triggered by the shutdown can finish the
    // exchange twice.
    finished_ = true;
    timer_->stop();
    sock_->disconnect(this);
    sock_->abort();
    // Running out of time before the link stood counts as no link; afterwards it stays a timeout.
    if (failure == HttpFailure::TimedOut && !connected_) {
        failure = HttpFailure::NoLink;
        outcome_.socketError = QStringLiteral("连接超时");
    }
    outcome_.failure = failure;
    // Parsing may already have stored a status and headers from a partial answer; a failed outcome
    // must not show them. The socket error text is kept.
    if (failure != HttpFailure::None) {
        outcome_.status = 0;
        outcome_.headers.clear();
        outcome_.body.clear();
    }
    // Copies: `done` may delete this exchange (through its parent).
    const HttpOutcome out = outcome_;
    const Done done = std::move(done_);
    done_ = nullptr;
    // Deletion waits for the event loop, so the object still exists when `done` is called; no
    // member is touched after that call.
    deleteLater();
    if (done) done(out);
}
