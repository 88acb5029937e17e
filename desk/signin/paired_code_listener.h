#pragma once
// Listener for the paired phone app. The app connects over TCP; the listener greets with
// "HELLO <32 hex nonce>\n", the app answers "AUTH <hex HMAC-SHA256(key = UTF-8 pairing password,
// message = the 32 nonce characters)>\n", the listener checks it in constant time and answers "OK\n"
// or closes the link. After that every "DATA <base64 of UTF-8 text>\n" line delivers one code; other
// line kinds and undecodable base64 are ignored. A link without AUTH in time, a line longer than the
// limit, or a link beyond the limit is closed. With an empty password nothing listens.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;
class UGlobalvar;

class PairedCodeListener : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 27350;

    struct Config {
        QString password;            // TetheringPassword; empty: do not listen
        quint16 port = DefaultPort;  // 0: any free port
        QHostAddress address = QHostAddress::Any;
        int authTimeoutMs = 10000;
        int maxLineBytes = 16 * 1024;
        int maxLinks = 8;
    };
    // TetheringPassword and the deployment setting PairPort.
    static Config configFrom(const UGlobalvar &settings);

    explicit PairedCodeListener(QObject *parent = nullptr);
    ~PairedCodeListener() override;

    // Starts listening (stops a previous run first). False with an empty password (nothing listens) or
    // when the port cannot be bound (lastError()).
    bool start(const Config &config);
    void stop();
    bool isListening() const;
    // The bound port (0 when not listening).
    quint16 port() const;
    int linkCount() const { return static_cast<int>(links_.size()); }
    QString lastError() const { return error_; }

    // The AUTH value for a nonce: lower-case hex of HMAC-SHA256(key = UTF-8 password, message = nonce).
    static QByteArray authAnswer(const QString &password, const QByteArray &nonce);

signals:
    // One code from an authenticated link, delivered from the event loop in the order read.
    void codeReceived(const QString &code);

private:
    struct Link {
        QByteArray nonce;
        QByteArray buffer;
        QTimer *authTimer = nullptr;
        bool authed = false;
    };
    void accept();
    void readFrom(QTcpSocket *s);
    void handleLine(QTcpSocket *s, const QByteArray &line);
    void drop(QTcpSocket *s);

    Config config_;
    QTcpServer *server_ = nullptr;
    QHash<QTcpSocket *, Link> links_;
    QString error_;
    quint64 run_ = 0;  // counts stops: codes read in an earlier run are not delivered
};
