#pragma once
// Client of the outside HTTP SMS gateway: the mobile-number test, the encoding of message text, the
// single-number send ("/sendSms.do"), the many-number send ("/sendManySms.do") and the balance query
// ("/balance.do"), the reading of the gateway's replies, the messages shown for its result codes, and the
// rows written to SmsLog and Participants after a successful send.
//
// Every request is one HttpExchange (http_exchange.h): one HTTP/1.1 exchange on its own link, without a
// proxy, giving up after the time-out (15 s unless set), taking a reply body up to 64 KiB, and never sent
// a second time (a lost answer must not become a second message). The desks' calls (sendsyssms*,
// QuerySmsBalance) run on the GUI thread and block until the gateway answers, through a local event loop
// (so other events are delivered meanwhile; callers that must not re-enter guard themselves). Mass sending
// uses submitMany, which returns at once, shows nothing and writes nothing, and says how the request
// ended. Cookies the gateway sets are kept for the client's lifetime; only the balance query follows
// redirects.
//
// The gateway's address is "http://<SmsGatewayHost>:<SmsGatewayPort>" (deployment settings, port 8800 by
// default); the account (SmsSerialNumber, SmsPassword) and the product id (deployment setting SmsProductId,
// "412855" by default) are read from the settings store for every request. Account, password, numbers and
// product id travel as their GBK bytes, the message text as its UTF-8 bytes, both percent-encoded by
// smsUrlEncode. URLs and the password are never logged and never shown: the text of a transport failure
// carries no URL query.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class AppContext;
class QNetworkCookieJar;
class QObject;
class QUrl;
struct HttpOutcome;
struct SqlStatement;

// A request that did not get a usable HTTP answer: no gateway host, no connection, a closed link, the
// time-out, an HTTP error status or an oversize reply. text() holds no URL query or fragment and no
// password value (util::withoutUrlSecrets).
class SmsTransportError : public std::runtime_error {
public:
    explicit SmsTransportError(const QString &text);
    QString text() const { return text_; }

private:
    QString text_;
};

// True when num is a mobile number the gateway takes: 11 characters once the characters up to U+0020
// are removed at both ends, and, read from the start of num as passed in, "13", "15", "17" or "18"
// followed by nine ASCII digits.
bool isMobileNumber(const QString &num);

// Percent-encodes bytes: A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ stay, a blank becomes "+", every other byte
// becomes "%" and two upper-case hexadecimal digits.
QByteArray smsUrlEncode(const QByteArray &bytes);

// The desk's integer conversion: leading blanks, an optional sign, then decimal digits or a hexadecimal
// number introduced by "$", "x", "X", "0x" or "0X"; nothing may follow. Decimal values must fit 32 bits;
// hexadecimal ones up to FFFFFFFF wrap as 32-bit values. Empty when the text is not such a number.
std::optional<int> smsStrToInt(const QString &text);

// Result code of a send's reply text: the text before the first comma, with the characters up to U+0020
// removed at both ends, read by smsStrToInt; `fallback` when that fails.
int smsReplyCode(const QString &reply, int fallback);

// Fills the placeholders of an SMS or greeting template, in any letter case, in one pass (a value holding
// a placeholder is not filled again): {Name}, {EmpNo} and {CardID} (both the person number), {SeatNo} (the
// person's GroupNo) and, when `url` is given, {url}; without it "{url}" stays as written.
QString fillSmsTemplate(const QString &tpl, const QString &name, const QString &empNo, const QString &seatNo,
                        const std::optional<QString> &url = std::nullopt);

// One text of a many-number request as it goes out: without control characters (util::withoutControls),
// and with every "※" made "＊" (U+FF0A), because the gateway splits the content at "※" and would shift
// the rest of the texts onto other people's numbers.
QString smsItemText(const QString &text);

// The message of a send's result code, for the single-number (`single`) or the many-number send; empty
// for 1 and for codes that have none (4, 14, 16 to 18, 20, ...; 100 of the many-number send).
QString smsSendCodeText(int code, bool single);

// How a many-number request ended.
enum class SmsSubmitKind {
    Accepted,  // the gateway answered 1
    Refused,   // the gateway answered a code that says nothing was sent: 0, 2, 3, 6 to 12, 15, 19, -1
    NotSent,   // nothing left the desk: no or a bad gateway address, no connection, unusable arguments
    Unknown,   // the request left and no such answer came: time-out, closed link, HTTP error status,
               // unreadable reply, 5 and 13 (it may have been taken) and every other code. The people
               // of the request may have got the text.
};

// The kind of a readable result code.
SmsSubmitKind smsSubmitKind(int code);

struct SmsSubmitResult {
    SmsSubmitKind kind = SmsSubmitKind::NotSent;
    // The gateway's result code when a reply came with a 2xx status (UnreadableMany, 20, for a reply that
    // holds no number); empty when no such reply came.
    std::optional<int> code;
    // For the operator: the code's message (smsSendCodeText), or the transport failure's text without URL
    // queries; empty for Accepted.
    QString text;
};

class SmsClient {
public:
    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr qint64 MaxReplyBytes = 64 * 1024;
    static constexpr int DefaultPort = 8800;
    static constexpr const char *DefaultProductId = "412855";
    // Fallback codes of an unreadable reply.
    static constexpr int UnreadableSingle = 100;
    static constexpr int UnreadableMany = 20;
    static constexpr int UnreadableBalance = -5;

    explicit SmsClient(AppContext &ctx);
    ~SmsClient();
    SmsClient(const SmsClient &) = delete;
    SmsClient &operator=(const SmsClient &) = delete;

    static bool IsMobileNumber(const QString &num) { return isMobileNumber(num); }
    // UTF-8 bytes in, percent-encoded ASCII out (smsUrlEncode).
    static QByteArray UrlEncodeAnsi(const QByteArray &utf8) { return smsUrlEncode(utf8); }

    // True when SmsGatewayHost is set; without it every request fails with "未设置短信网关地址！".
    bool gatewaySet() const;

    // The code desk shows the messages of code -1 and of a failed log batch under "提示" instead of "错误".
    void setCodeDeskCaptions(bool on) { codeDesk_ = on; }
    // Time-out of one request in milliseconds (tests shorten it).
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

    // Single-number send of asmsnr to atel. True only when the gateway answered 1; then one SmsLog row is
    // written (CardId acardid, Name aname, Num 1) and, when meetingId is given, IsSend of participant
    // acardid in that meeting is set, in one transaction. asendtime is not used. Other codes show their
    // message and return false. Throws SmsTransportError on a transport failure (nothing written).
    bool sendsyssms(const QString &atel, const QString &asmsnr, const QString &asendtime, const QString &acardid,
                    const QString &aname, std::optional<int> meetingId);

    // Many-number send: atel holds numbers joined by ",", asmsnr one text for all or one text per number
    // joined by "※". True only when the gateway answered 1; then one SmsLog row per number (Num 1, 2, ...)
    // and, when meetingId is given, IsSend of that meeting's participants with that mobile number. A
    // transport failure shows its text in an error box and returns false. asendtime is not sent.
    bool sendsyssmsMany(const QString &atel, const QString &asmsnr, const QString &asendtime, const QString &acardid,
                        const QString &aname, std::optional<int> meetingId);

    // Many-number request for mass sending: `numbers` (trimmed here) with one text for all of them or one
    // text per number in their order; each text passes smsItemText and they go joined by "※". Returns at
    // once; `done` is called once, later, on this thread, unless the client is destroyed first (which
    // drops the request). Shows nothing, writes nothing, and never sends the request twice. A number
    // holding "," or a count of texts other than 1 or numbers.size() is NotSent.
    void submitMany(const QStringList &numbers, const QStringList &texts,
                    std::function<void(const SmsSubmitResult &)> done);

    // Asks the gateway for the balance and shows the answer ("余额：<reply>条" under "短信余额", or the message
    // of the gateway's refusal). Throws SmsTransportError on a transport failure.
    void QuerySmsBalance();

private:
    struct Reply {
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    // Runs one request (POST with an empty form, or GET following redirects) and waits for a 2xx answer;
    // throws SmsTransportError. pathAndQuery goes on the request line as it is.
    Reply run(bool post, const QByteArray &pathAndQuery);
    // One exchange, waited for in a local event loop; throws SmsTransportError.
    Reply exchange(const QUrl &origin, const QByteArray &method, const QByteArray &target);
    // Starts one exchange with the gateway's headers and cookies; `done` gets its outcome after the
    // cookies it set are kept.
    void startExchange(const QUrl &origin, const QByteArray &method, const QByteArray &target,
                       std::function<void(const HttpOutcome &)> done);
    // The gateway's origin from the settings; empty with `error` set when it is missing or bad.
    std::optional<QUrl> gatewayOrigin(QString &error) const;
    QByteArray manyQuery(const QStringList &numbers, const QString &content) const;
    // username, password and productid parameters as "name=value" pieces, values encoded.
    QByteArray userParam() const;
    QByteArray passwordParam() const;
    QByteArray productParam() const;
    // Shows the message of a send's result code; true for code 1.
    bool showSendCode(int code, bool single);
    // Writes the rows of a successful send in one transaction; a failure shows its message.
    void writeLog(const QList<SqlStatement> &statements);
    void show(const QString &text, const QString &caption);

    AppContext &ctx_;
    std::unique_ptr<QNetworkCookieJar> cookies_;
    // Parent of the exchanges in flight: destroying the client drops them without calling back.
    std::unique_ptr<QObject> inFlight_;
    int timeoutMs_ = DefaultTimeoutMs;
    bool codeDesk_ = false;
};
