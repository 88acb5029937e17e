#pragma once
// A loopback stand-in for the QR upload server: a QTcpServer on 127.0.0.1 on the test's own thread (the
// uploader under test never blocks, so the test drives both through the event loop). It records every
// request (method, target, headers, body) and answers with a status chosen per path, or holds the answers
// until the test releases them. Keep-alive links carry several requests one after another.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace uploadtest {

// Runs the event loop until pred holds or ms have passed; true when it holds.
inline bool waitFor(const std::function<bool()> &pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for ms (to see that nothing more happens).
inline void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

struct Request {
    QByteArray method;
    QByteArray target;  // path as sent, percent-encoding kept
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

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

class UploadServer {
public:
    UploadServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                auto buf = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    *buf += s->readAll();
                    serve(s, *buf);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Status for a request target; others get defaultStatus.
    void answer(const QByteArray &target, int status) { byTarget_.insert(target, status); }
    int defaultStatus = 201;
    // Extra header lines for every answer (e.g. "Location: ...").
    QByteArray extraHeaders;

    // While holding, requests are recorded but not answered.
    void hold() { holding_ = true; }
    void release()
    {
        holding_ = false;
        const auto held = std::exchange(held_, {});
        for (const auto &h : held)
            if (h.first) reply(h.first, h.second);
    }

    const QList<Request> &requests() const { return requests_; }
    int count() const { return static_cast<int>(requests_.size()); }

private:
    void serve(QTcpSocket *s, QByteArray &buf)
    {
        for (;;) {
            const qsizetype headEnd = buf.indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            const QList<QByteArray> lines = buf.left(headEnd).split('\n');
            Request r;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                r.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
            }
            if (buf.size() < headEnd + 4 + length) return;
            r.body = buf.mid(headEnd + 4, length);
            buf.remove(0, headEnd + 4 + length);
            requests_.append(r);
            const int status = byTarget_.value(r.target, defaultStatus);
            if (holding_)
                held_.append({QPointer<QTcpSocket>(s), status});
            else
                reply(s, status);
        }
    }

    void reply(QTcpSocket *s, int status)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Length: 0\r\n";
        out += extraHeaders;
        out += "\r\n";
        s->write(out);
    }

    QTcpServer server_;
    QHash<QByteArray, int> byTarget_;
    bool holding_ = false;
    QList<QPair<QPointer<QTcpSocket>, int>> held_;
    QList<Request> requests_;
};

}  // namespace uploadtest
