#pragma once
// A scripted HTTP server for tests of the desk's HTTP clients: a QTcpServer on 127.0.0.1 (ephemeral port)
// running in its own thread, so a client under test may block in a local event loop on the test thread.
// It records every request (raw request line, headers, body) and answers each path from its script:
// a status and body (optionally after a delay), a closed link, no answer at all, or raw bytes. A path
// may also hold a sequence of answers used once each, an answer may be held until the test releases
// it, and a responder may answer any request first. Header-only, no moc needed; tools/tallyo-fakepeer
// runs it as a program.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace fakegw {

struct Script {
    enum class Action {
        Reply,  // HTTP answer with status and body, then the link closes
        Close,  // the link is closed without an answer
        Hang,   // no answer; the link stays open
        Raw,    // `raw` is written as it is, then the link closes
    };
    Action action = Action::Reply;
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    QByteArray raw;
    bool held = false;  // the answer waits for FakeGateway::release()

    static Script reply(const QByteArray &body, int status = 200)
    {
        Script s;
        s.body = body;
        s.status = status;
        return s;
    }
    static Script close() { return make(Action::Close); }
    static Script hang() { return make(Action::Hang); }
    static Script rawBytes(const QByteArray &bytes)
    {
        Script s = make(Action::Raw);
        s.raw = bytes;
        return s;
    }
    // The same answer, given only once the test releases it.
    static Script hold(Script s)
    {
        s.held = true;
        return s;
    }

private:
    static Script make(Action a)
    {
        Script s;
        s.action = a;
        return s;
    }
};

struct Request {
    QByteArray requestLine;  // e.g. "POST /path?query HTTP/1.1"
    QByteArray method;
    QByteArray target;  // path and query as sent
    QByteArray path;
    QByteArray query;  // without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Value of the first header of that name (ignoring case); empty when missing.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
};

class FakeGateway {
public:
    // Answers a request before the scripts when it returns a script; called on the server's thread.
    using Responder = std::function<std::optional<Script>(const Request &)>;

    // port 0: an ephemeral port.
    explicit FakeGateway(quint16 listenPort = 0)
    {
        ctx_ = new QObject;
        ctx_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            ctx_,
            [this, listenPort] {
                server_ = new QTcpServer(ctx_);
                QObject::connect(server_, &QTcpServer::newConnection, ctx_, [this] { accept(); });
                if (server_->listen(QHostAddress::LocalHost, listenPort)) port_ = server_->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~FakeGateway()
    {
        QMetaObject::invokeMethod(
            ctx_,
            [this] {
                delete server_;  // and every link still open
                server_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        delete ctx_;
    }

    FakeGateway(const FakeGateway &) = delete;
    FakeGateway &operator=(const FakeGateway &) = delete;

    // 0 when the server could not listen.
    quint16 port() const { return port_; }

    // The answer for one path (e.g. "/sendSms.do"), kept until replaced.
    void script(const QByteArray &path, const Script &s)
    {
        QMutexLocker lock(&mutex_);
        scripts_.insert(path, s);
    }
    // The answer for paths without a script of their own (at first: 404 with an empty body).
    void scriptDefault(const Script &s)
    {
        QMutexLocker lock(&mutex_);
        default_ = s;
    }

    // Appends an answer to the path's sequence: each one answers one request, before the path's script.
    void queue(const QByteArray &path, const Script &s)
    {
        QMutexLocker lock(&mutex_);
        queues_[path].append(s);
    }
    void setResponder(Responder r)
    {
        QMutexLocker lock(&mutex_);
        responder_ = std::move(r);
    }

    // Requests whose held answer waits.
    int heldCount() const
    {
        QMutexLocker lock(&mutex_);
        return static_cast<int>(held_.size());
    }
    // Gives the oldest held answer (false when none waits).
    bool release()
    {
        bool released = false;
        QMetaObject::invokeMethod(
            ctx_,
            [this, &released] {
                std::pair<QPointer<QTcpSocket>, Script> h;
                {
                    QMutexLocker lock(&mutex_);
                    if (held_.isEmpty()) return;
                    h = held_.takeFirst();
                }
                released = true;
                if (h.first) respond(h.first, h.second);
            },
            Qt::BlockingQueuedConnection);
        return released;
    }

    // Delivers the calling thread's events until `n` requests have arrived or the time is up.
    bool waitForRequests(int n, int timeoutMs = 5000) const
    {
        QElapsedTimer t;
        t.start();
        while (requestCount() < n && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return requestCount() >= n;
    }

    QList<Request> requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }
    int requestCount() const
    {
        QMutexLocker lock(&mutex_);
        return static_cast<int>(requests_.size());
    }
    Request lastRequest() const
    {
        QMutexLocker lock(&mutex_);
        return requests_.isEmpty() ? Request{} : requests_.last();
    }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        requests_.clear();
    }

private:
    // Runs on the server's thread.
    void accept()
    {
        while (QTcpSocket *sock = server_->nextPendingConnection()) {
            auto buf = std::make_shared<QByteArray>();
            auto done = std::make_shared<bool>(false);
            QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
            QObject::connect(sock, &QTcpSocket::readyRead, sock, [this, sock, buf, done] {
                if (*done) {
                    sock->readAll();
                    return;
                }
                *buf += sock->readAll();
                Request req;
                if (!parse(*buf, req)) return;
                *done = true;
                Script s;
                Responder responder;
                {
                    QMutexLocker lock(&mutex_);
                    requests_.append(req);
                    responder = responder_;
                }
                std::optional<Script> answer = responder ? responder(req) : std::nullopt;
                {
                    QMutexLocker lock(&mutex_);
                    if (answer)
                        s = *answer;
                    else if (!queues_.value(req.path).isEmpty())
                        s = queues_[req.path].takeFirst();
                    else
                        s = scripts_.value(req.path, default_);
                    if (s.held) {
                        s.held = false;
                        held_.append({QPointer<QTcpSocket>(sock), s});
                        return;
                    }
                }
                respond(sock, s);
            });
        }
    }

    static bool parse(const QByteArray &buf, Request &req)
    {
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        req.requestLine = lines.value(0).trimmed();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        if (buf.size() < end + 4 + length) return false;
        req.body = buf.mid(end + 4, length);
        const QList<QByteArray> parts = req.requestLine.split(' ');
        req.method = parts.value(0);
        req.target = parts.value(1);
        const qsizetype q = req.target.indexOf('?');
        req.path = q < 0 ? req.target : req.target.left(q);
        req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
        return true;
    }

    static void respond(QTcpSocket *sock, const Script &s)
    {
        auto act = [sock, s] {
            switch (s.action) {
            case Script::Action::Hang:
                return;
            case Script::Action::Close:
                sock->abort();
                return;
            case Script::Action::Raw:
                sock->write(s.raw);
                sock->disconnectFromHost();
                return;
            case Script::Action::Reply: {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(s.status) + ' ' + reason(s.status) + "\r\n";
                out += "Content-Type: text/plain\r\n";
                out += "Content-Length: " + QByteArray::number(s.body.size()) + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += s.body;
                sock->write(out);
                sock->disconnectFromHost();
                return;
            }
            }
        };
        if (s.delayMs > 0)
            QTimer::singleShot(s.delayMs, sock, act);
        else
            act();
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    QThread thread_;
    QObject *ctx_ = nullptr;
    QTcpServer *server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QByteArray, Script> scripts_;
    QHash<QByteArray, QList<Script>> queues_;
    QList<std::pair<QPointer<QTcpSocket>, Script>> held_;
    Responder responder_;
    Script default_ = Script::reply(QByteArray(), 404);
    QList<Request> requests_;
};

}  // namespace fakegw
