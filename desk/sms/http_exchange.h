#pragma once
// One HTTP/1.1 request on a link of its own, answered asynchronously on the calling thread.
//
// The SMS gateway and the short-URL service are plain-HTTP peers where a repeated request can mean a
// second message to a person, and where the caller must know how far a request got: whether anything
// left the desk at all, and whether an answer came. So the exchange is kept in our own hands rather than
// a general client's: no proxy, no connection reuse, no redirect, never a second try, one time-out for
// the whole exchange and a limit on the answer's body. It is the one reader of these peers' answers;
// the blocking calls of SmsClient wait on it in a local event loop.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpSocket;
class QTimer;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Value of the first header of that name (any letter case); empty when missing.
QByteArray httpHeader(const HttpHeaders &headers, const char *name);

struct HttpRequest {
    QUrl origin;  // scheme, host and port; the link goes to host:port (port 80 when unset)
    QByteArray method = "GET";
    QByteArray target = "/";  // path and query, put on the request line as they are
    // Sent after Host, in this order. Content-Length is added for a body or a POST or PUT;
    // "Connection: close" ends the header.
    HttpHeaders headers;
    QByteArray body;
    int timeoutMs = 15000;
    qint64 maxBody = 64 * 1024;
};

enum class HttpFailure {
    None,        // an answer was read, whatever its status
    NoLink,      // no connection was made (refused, no route, unknown host, time-out while connecting):
                 // nothing left the desk
    TimedOut,    // connected, but no whole answer within the time-out
    Closed,      // connected, and the peer closed the link without a byte of answer
    Unreadable,  // what came back is not an HTTP answer
    TooLarge,    // the answer's body is over the limit
};

struct HttpOutcome {
    HttpFailure failure = HttpFailure::None;
    QString socketError;  // the socket's own words for NoLink
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // True when the request may have reached the peer.
    bool left() const { return failure != HttpFailure::NoLink; }
    bool ok() const { return failure == HttpFailure::None && status >= 200 && status <= 299; }
};

class HttpExchange : public QObject {
public:
    using Done = std::function<void(const HttpOutcome &)>;

    // Starts the exchange. `done` is called exactly once, later, from the event loop (never from within
    // start), unless the exchange is deleted first: deleting it, or its parent, drops the link and calls
    // nothing. The exchange deletes itself after `done`.
    static HttpExchange *start(const HttpRequest &request, QObject *parent, Done done);

    ~HttpExchange() override;

private:
    HttpExchange(const HttpRequest &request, QObject *parent, Done done);
    void begin();
    void take(bool atEnd);
    void finish(HttpFailure failure);

    HttpRequest request_;
    Done done_;
    QTcpSocket *sock_ = nullptr;
    QTimer *timer_ = nullptr;
    QByteArray buf_;
    HttpOutcome outcome_;
    bool connected_ = false;
    bool finished_ = false;
};
