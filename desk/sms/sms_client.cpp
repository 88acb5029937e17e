/*
 * Sends texts through the SMS gateway, reads its numeric replies and logs accepted sends. The
 * blocking calls go through run and exchange, which wait in a local event loop and throw
 * SmsTransportError when no usable answer comes; submitMany uses startExchange directly and
 * reports through a callback. Both ways share the cookie jar, the gateway settings and the reply
 * parser. The difference that matters throughout is between a request that never left and one
 * whose result is unknown, since repeating the latter may send a text twice.
 */
#include "sms/sms_client.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "data/dbaccessor.h"
#include "sms/http_exchange.h"
#include "util/text.h"

#include <QEventLoop>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

// Separates the texts of a batch inside the single content parameter. The look-alike below takes
// its place within a text, so that the number of items stays right.
constexpr char16_t kSplitMark = u'\u203B';     // "※"
constexpr char16_t kSplitStandIn = u'\uFF0A';  // "＊"

const char *const kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char *const kUserAgent = "Tallyo";

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

}  // namespace

// Both what() and text() get the filtered wording, so neither way of reading the error shows what
// withoutUrlSecrets removes.
SmsTransportError::SmsTransportError(const QString &text)
    : std::runtime_error(util::withoutUrlSecrets(text).toStdString()), text_(util::withoutUrlSecrets(text))
{}

bool isMobileNumber(const QString &num)
{
    if (trimmed(num).size() != 11) return false;
    // The trimmed text has 11 characters, so the text as passed has at least as many.
    const QString prefix = num.left(2);
    if (prefix != QLatin1String("13") && prefix != QLatin1String("15") && prefix != QLatin1String("17") &&
        prefix != QLatin1String("18"))
        return false;
    // Comparing code units rather than calling isDigit() refuses full-width and other non-ASCII
    // digits.
    for (qsizetype i = 2; i < 11; ++i) {
        const char16_t c = num.at(i).unicode();
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// The order matters: a real "+" is escaped to "%2B" before blanks turn into "+", so "a b+c"
// becomes "a+b%2Bc". The input must already be in the charset the parameter needs, as this works
// on bytes.
QByteArray smsUrlEncode(const QByteArray &bytes)
{
    // Letters, digits and "!$'()*-.@_" stay, a blank becomes "+", every other byte is escaped.
    return bytes.toPercentEncoding("!$'()*@ ", "~").replace(' ', '+');
}

// Reads a whole text as a 32-bit integer: leading blanks, an optional sign, then decimal digits,
// or hex digits after "$", "x" or "0x". "-$10" gives -16. Anything left over, even a trailing
// blank, makes it nullopt, so callers trim first.
std::optional<int> smsStrToInt(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or a hex prefix without digits, as in "-" or "0x", is no number; neither is an empty
    // text.
    if (i >= n) return std::nullopt;
    // Hex may fill all 32 bits, while decimal is held to the signed range, which reaches one
    // further on the negative side.
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    quint64 value = 0;
    for (; i < n; ++i) {
        int d = hex ? hexValue(text.at(i)) : -1;
        if (!hex) {
            const char16_t c = text.at(i).unicode();
            if (c >= u'0' && c <= u'9') d = c - u'0';
        }
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<quint64>(d);
        // Testing after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot overflow however long the text is.
        if (value > limit) return std::nullopt;
    }
    if (hex) {
        quint32 v = static_cast<quint32>(value);
        // Negating in unsigned arithmetic wraps instead of overflowing. Hex values are then read
        // as two's complement: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
        if (negative) v = 0u - v;
        return static_cast<int>(static_cast<qint32>(v));
    }
    // The sign is applied in 64 bits because 2147483648 does not fit an int until it is negative.
    const qint64 s = negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    return static_cast<int>(s);
}

namespace {

// The code is what stands before the first comma, so "1,abc" gives 1. An empty reply or one
// starting with a comma gives nullopt, which callers can tell from every real code.
std::optional<int> replyCodeOf(const QString &reply)
{
    const qsizetype comma = reply.indexOf(QLatin1Char(','));
    return smsStrToInt(trimmed(comma >= 0 ? reply.left(comma) : reply));
}

}  // namespace

int smsReplyCode(const QString &reply, int fallback)
{
    return replyCodeOf(reply).value_or(fallback);
}

// Fills the placeholders in one pass from left to right, in any letter case. Inserted values are
// not scanned again, so a name that itself holds "{EmpNo}" appears as written.
QString fillSmsTemplate(const QString &tpl, const QString &name, const QString &empNo, const QString &seatNo,
                        const std::optional<QString> &url)
{
    struct Slot {
        QLatin1String key;
        const QString *value;
    };
    // Without a url the "{url}" slot has a null value and is skipped, which leaves the placeholder
    // standing in the text. An empty url, by contrast, removes it.
    const Slot slots_[] = {{QLatin1String("{Name}"), &name},
                           {QLatin1String("{EmpNo}"), &empNo},
                           {QLatin1String("{CardID}"), &empNo},
                           {QLatin1String("{SeatNo}"), &seatNo},
                           {QLatin1String("{url}"), url ? &*url : nullptr}};
    QString out;
    out.reserve(tpl.size());
    qsizetype i = 0;
    while (i < tpl.size()) {
        bool filled = false;
        if (tpl.at(i) == QLatin1Char('{')) {
            for (const Slot &s : slots_) {
                // mid() stops at the end of the template, so a cut-off "{Na" simply fails to match
                // and is copied character by character.
                if (s.value && QStringView(tpl).mid(i, s.key.size()).compare(s.key, Qt::CaseInsensitive) == 0) {
                    out += *s.value;
                    i += s.key.size();
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) out += tpl.at(i++);
    }
    return out;
}

// Prepares one text for a batch. A split mark left inside it would read as a boundary: two texts,
// one of them holding a mark, would arrive as three, and later numbers would be paired with the
// wrong text.
QString smsItemText(const QString &text)
{
    return util::withoutControls(text).replace(QChar(kSplitMark), QChar(kSplitStandIn));
}

// An empty result means there are no words for the code. showSendCode then stays silent, and
// submitMany puts a general text with the number in its place.
QString smsSendCodeText(int code, bool single)
{
    switch (code) {
    case 0:
        return u8("发送短信失败！");
    case 2:
        return u8("余额不足！");
    case 3:
        return u8("扣费失败，请联系客服！");
    case 5:
        return u8("短信定时成功！");
    case 6:
        return u8("有效号码为空！");
    case 7:
        return u8("短信内容为空！");
    case 8:
        return u8("无签名！");
    case 9:
        return u8("没有url提交权限！");
    case 10:
        return u8("发送号码过多，不能超过200个一组！");
    case 11:
        return u8("产品ID异常！");
    case 12:
        return u8("参数异常！");
    case 13:
        return u8("30分钟重复提交！");
    case 15:
        return u8("IP验证失败！");
    case 19:
        return u8("短信内容过长，最多支持500个！");
    case -1:
        return u8("短信账号和密码错误！");
    // Code 100 has words for a single send only; for a batch it counts as having none.
    case 100:
        return single ? u8("提示短信发送失败！") : QString();
    default:
        return {};
    }
}

SmsSubmitKind smsSubmitKind(int code)
{
    switch (code) {
    case 1:
        return SmsSubmitKind::Accepted;
    case 0:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 19:
    case -1:
        return SmsSubmitKind::Refused;
    // Codes not listed above land here too, so an unfamiliar one is reported as Unknown and not as
    // a refusal that invites sending again.
    default:
        // 5 (a scheduled send) and 13 (a repeat within 30 minutes) may mean the text goes out after all.
        return SmsSubmitKind::Unknown;
    }
}

// ---------------------------------------------------------------------------------------------------------

SmsClient::SmsClient(AppContext &ctx) : ctx_(ctx) {}

SmsClient::~SmsClient() = default;

QByteArray SmsClient::userParam() const
{
    // Account fields and numbers are escaped from GBK bytes, while message content is escaped from
    // UTF-8. Mixing the two changes the bytes that the gateway receives.
    return "username=" + smsUrlEncode(Gbk::encode(ctx_.settings.SmsSerialNumber));
}

QByteArray SmsClient::passwordParam() const
{
    return "password=" + smsUrlEncode(Gbk::encode(ctx_.settings.SmsPassword));
}

QByteArray SmsClient::productParam() const
{
    const QString id = ctx_.settings.deployString(QStringLiteral("SmsProductId"), QLatin1String(DefaultProductId));
    return "productid=" + smsUrlEncode(Gbk::encode(trimmed(id)));
}

void SmsClient::show(const QString &text, const QString &caption)
{
    // Without a messenger the text is dropped, so callers must rely on the return value or the
    // exception.
    if (ctx_.hasMessenger()) ctx_.messenger().info(text, caption);
}

namespace {

constexpr int kMaxRedirects = 5;

// The operator's words for an exchange that brought no usable answer.
QString transportText(const HttpOutcome &o)
{
    switch (o.failure) {
    // Reached when an answer was read but its status is not 2xx; submitMany passes such outcomes
    // here.
    case HttpFailure::None:
        return u8("短信网关请求失败：HTTP ") + QString::number(o.status);
    case HttpFailure::NoLink:
        return u8("无法连接短信网关：") + o.socketError;
    case HttpFailure::TimedOut:
        return u8("短信网关无应答（超时）！");
    case HttpFailure::Closed:
        return u8("短信网关关闭了连接，没有回复！");
    case HttpFailure::Unreadable:
        return u8("短信网关的回复无法识别！");
    case HttpFailure::TooLarge:
        return u8("短信网关的回复过长！");
    }
    return {};
}

}  // namespace

void SmsClient::startExchange(const QUrl &origin, const QByteArray &method, const QByteArray &target,
                              std::function<void(const HttpOutcome &)> done)
{
    // The jar is made on first use and kept for the client's life, so cookies set by one reply go
    // out with later requests.
    if (!cookies_) cookies_ = std::make_unique<QNetworkCookieJar>();
    if (!inFlight_) inFlight_ = std::make_unique<QObject>();
    // Cookies are matched against the host and path only; the query, which carries the account, is
    // kept out of this URL.
    QUrl full = origin;
    full.setPath(QString::fromLatin1(target.left(target.indexOf('?'))));

    HttpRequest req;
    req.origin = origin;
    req.method = method;
    req.target = target;
    req.timeoutMs = timeoutMs_;
    req.maxBody = MaxReplyBytes;
    req.headers.append({QByteArray("Accept"), QByteArray(kAccept)});
    req.headers.append({QByteArray("User-Agent"), QByteArray(kUserAgent)});
    QByteArray cookie;
    for (const QNetworkCookie &c : cookies_->cookiesForUrl(full)) {
        if (!cookie.isEmpty()) cookie += "; ";
        cookie += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    if (!cookie.isEmpty()) req.headers.append({"Cookie", cookie});
    if (method == "POST")
        req.headers.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});

    // Cookies are stored before done runs, so a request started from within done already sends
    // them. The exchange hangs on inFlight_, and deleting that object drops the callback.
    HttpExchange::start(req, inFlight_.get(), [this, full, done = std::move(done)](const HttpOutcome &o) {
        for (const auto &h : o.headers)
            if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                cookies_->setCookiesFromUrl(QNetworkCookie::parseCookies(h.second), full);
        done(o);
    });
}

// Blocks the caller but keeps the event loop running, so timers and user actions can run before it
// returns. The lambda may capture locals by reference because the function waits until the outcome
// is there; exec() is entered again if the loop ends for another reason.
SmsClient::Reply SmsClient::exchange(const QUrl &origin, const QByteArray &method, const QByteArray &target)
{
    QEventLoop loop;
    std::optional<HttpOutcome> outcome;
    startExchange(origin, method, target, [&](const HttpOutcome &o) {
        outcome = o;
        loop.quit();
    });
    while (!outcome) loop.exec();
    // Only a missing or unusable answer throws here. Any HTTP status is handed back, since run
    // needs to see redirects.
    if (outcome->failure != HttpFailure::None) throw SmsTransportError(transportText(*outcome));
    return Reply{outcome->status, outcome->headers, outcome->body};
}

std::optional<QUrl> SmsClient::gatewayOrigin(QString &error) const
{
    const QString host = trimmed(ctx_.settings.SmsGatewayHost);
    if (host.isEmpty()) {
        error = u8("未设置短信网关地址！");
        return std::nullopt;
    }
    // The port is a setting of its own with a default, and is checked here so that 0 or 70000
    // gives its own message instead of an invalid address.
    const int port = ctx_.settings.deployInt(QStringLiteral("SmsGatewayPort"), DefaultPort);
    if (port < 1 || port > 65535) {
        error = u8("短信网关端口无效！");
        return std::nullopt;
    }
    QUrl origin;
    origin.setScheme(QStringLiteral("http"));
    origin.setHost(host, QUrl::StrictMode);
    origin.setPort(port);
    if (!origin.isValid() || origin.host().isEmpty()) {
        error = u8("短信网关地址无效！");
        return std::nullopt;
    }
    return origin;
}

// Tells only whether a host was entered. A bad port or a malformed host still passes here and is
// reported by gatewayOrigin when a request is made.
bool SmsClient::gatewaySet() const
{
    return !trimmed(ctx_.settings.SmsGatewayHost).isEmpty();
}

// Runs one request and returns only a 2xx reply; a bad setting, a transport failure or any other
// status throws SmsTransportError.
SmsClient::Reply SmsClient::run(bool post, const QByteArray &pathAndQuery)
{
    QString error;
    const std::optional<QUrl> gateway = gatewayOrigin(error);
    if (!gateway) throw SmsTransportError(error);
    const QUrl &origin = *gateway;

    Reply r = exchange(origin, post ? "POST" : "GET", pathAndQuery);
    // The balance query follows redirects within plain HTTP; the sends never repeat their request.
    QUrl current = origin;
    current.setPath(QString::fromLatin1(pathAndQuery.left(pathAndQuery.indexOf('?'))));
    // With post set the loop is never entered, so a redirected send ends in the status check
    // below. A query makes at most six requests: the first and five hops.
    for (int hop = 0; !post && hop < kMaxRedirects; ++hop) {
        if (r.status != 301 && r.status != 302 && r.status != 303 && r.status != 307 && r.status != 308) break;
        const QByteArray location = httpHeader(r.headers, "Location");
        // A relative Location is resolved against the address last asked, which is why current
        // moves along with each hop.
        const QUrl next = current.resolved(QUrl::fromEncoded(location));
        // An https or unusable target ends the loop with the redirect still in r, which then fails
        // the 2xx check.
        if (location.isEmpty() || !next.isValid() || next.scheme() != QLatin1String("http") || next.host().isEmpty())
            break;
        QUrl nextOrigin;
        nextOrigin.setScheme(QStringLiteral("http"));
        nextOrigin.setHost(next.host());
        nextOrigin.setPort(next.port(80));
        QByteArray target = next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) target = "/";
        r = exchange(nextOrigin, "GET", target);
        current = next;
    }
    if (r.status < 200 || r.status > 299)
        throw SmsTransportError(u8("短信网关请求失败：HTTP ") + QString::number(r.status));
    return r;
}

// Returns true for code 1 alone, and callers log only then. Code 5 gets the success caption but
// still returns false, so a scheduled send is not logged.
bool SmsClient::showSendCode(int code, bool single)
{
    if (code == 1) return true;
    const QString text = smsSendCodeText(code, single);
    if (text.isEmpty()) return false;
    if (code == 5)
        show(text, u8("成功"));
    else if (code == -1 && codeDesk_)
        show(text, u8("提示"));
    else
        show(text, u8("错误"));
    return false;
}

// By the time this runs the gateway has accepted the text. A failed write is therefore shown and
// not thrown or returned, as an error might lead the caller to send again.
void SmsClient::writeLog(const QList<SqlStatement> &statements)
{
    bool ok = false;
    try {
        ok = ctx_.dba.ExecuteBatchSql(statements);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) show(u8("保存短信发送记录失败！"), codeDesk_ ? u8("提示") : u8("错误"));
}

// Sends one text and logs it once accepted. SmsTransportError passes through to the caller, unlike
// in sendsyssmsMany, which shows it and returns false. The send time is ignored and dstime goes
// out empty.
bool SmsClient::sendsyssms(const QString &atel, const QString &asmsnr, const QString &asendtime, const QString &acardid,
                           const QString &aname, std::optional<int> meetingId)
{
    Q_UNUSED(asendtime);
    const QString tel = trimmed(atel);
    const QByteArray query = "/sendSms.do?" + userParam() + '&' + passwordParam() +
                             "&mobile=" + smsUrlEncode(Gbk::encode(tel)) + "&content=" + smsUrlEncode(asmsnr.toUtf8()) +
                             "&dstime=&" + productParam() + "&xh=";
    const Reply r = run(true, query);
    if (!showSendCode(smsReplyCode(Gbk::decode(r.body), UnreadableSingle), true)) return false;

    QList<SqlStatement> st;
    st.append({QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, Num) VALUES (?, ?, ?, ?, ?)"),
               {acardid, aname, tel, asmsnr, 1}});
    // The participant's mark travels in the same batch as the log row, so both are handed to the
    // database in one call.
    if (meetingId)
        st.append({QStringLiteral("UPDATE Participants SET IsSend = 1 WHERE MeetingId = ? AND EmpNo = ?"),
                   {*meetingId, acardid}});
    writeLog(st);
    return true;
}

bool SmsClient::sendsyssmsMany(const QString &atel, const QString &asmsnr, const QString &asendtime,
                               const QString &acardid, const QString &aname, std::optional<int> meetingId)
{
    Q_UNUSED(asendtime);
    // Empty entries are kept, because the position of a number decides which text and which Num it
    // gets in the log.
    QStringList numbers = atel.split(QLatin1Char(','));
    for (QString &n : numbers) n = trimmed(n);
    const QByteArray query = manyQuery(numbers, asmsnr);
    Reply r;
    try {
        r = run(true, query);
    } catch (const SmsTransportError &e) {
        if (ctx_.hasMessenger()) ctx_.messenger().error(e.text(), u8("错误"));
        return false;
    }
    if (!showSendCode(smsReplyCode(Gbk::decode(r.body), UnreadableMany), false)) return false;

    const QStringList texts = asmsnr.split(QChar(kSplitMark));
    QList<SqlStatement> st;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // With fewer texts than numbers there is no pairing, so each row records the whole
        // content: three numbers and one text give three rows with that text. Otherwise row i
        // takes text i.
        const QString content = texts.size() < numbers.size() ? asmsnr : texts.at(i);
        st.append({QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, Num) VALUES (?, ?, ?, ?, ?)"),
                   {acardid, aname, numbers.at(i), content, static_cast<int>(i + 1)}});
        // acardid is the same for the whole batch, so participants are found by their mobile
        // number. An empty number is left out because it would match every employee whose Mobile
        // is blank.
        if (meetingId && !numbers.at(i).isEmpty())
            st.append({QStringLiteral("UPDATE Participants SET IsSend = 1 WHERE MeetingId = ? AND EmpNo IN "
                                      "(SELECT EmpNo FROM Employee WHERE trim(Mobile) = ?)"),
                       {*meetingId, numbers.at(i)}});
    }
    writeLog(st);
    return true;
}

// Each number is encoded by itself and joined with a bare comma; encoding the joined list would
// turn the separators into "%2C".
QByteArray SmsClient::manyQuery(const QStringList &numbers, const QString &content) const
{
    QByteArray mobiles;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i) mobiles += ',';
        mobiles += smsUrlEncode(Gbk::encode(numbers.at(i)));
    }
    return "/sendManySms.do?" + userParam() + '&' + passwordParam() + '&' + productParam() + "&mobile=" + mobiles +
           "&content=" + smsUrlEncode(content.toUtf8());
}

void SmsClient::submitMany(const QStringList &numbers, const QStringList &texts,
                           std::function<void(const SmsSubmitResult &)> done)
{
    if (!inFlight_) inFlight_ = std::make_unique<QObject>();
    // Reports a refusal made before any request, through the event loop so that done never runs
    // inside submitMany. It moves done away, so each use must be followed by a return.
    auto notSent = [&](const QString &text) {
        const SmsSubmitResult r{SmsSubmitKind::NotSent, std::nullopt, text};
        QTimer::singleShot(0, inFlight_.get(), [r, done = std::move(done)] { done(r); });
    };
    QStringList mobiles;
    for (const QString &n : numbers) {
        mobiles << trimmed(n);
        // A comma inside an entry would reach the gateway as two numbers and shift the pairing
        // with the texts.
        if (mobiles.last().contains(QLatin1Char(','))) return notSent(u8("手机号码无效！"));
    }
    // Either one text serves all numbers or there is one for each; two texts for three numbers are
    // refused.
    if (texts.size() != 1 && texts.size() != numbers.size()) return notSent(u8("短信内容与手机号码的个数不符！"));
    QString error;
    const std::optional<QUrl> origin = gatewayOrigin(error);
    if (!origin) return notSent(error);

    QStringList items;
    for (const QString &t : texts) items << smsItemText(t);
    const QByteArray query = manyQuery(mobiles, items.join(QChar(kSplitMark)));
    startExchange(*origin, "POST", query, [done = std::move(done)](const HttpOutcome &o) {
        SmsSubmitResult r;
        if (!o.ok()) {
            // Only a link that was never made proves that nothing went out. A time-out, a closed
            // link or an HTTP 500 may follow a text already taken, so these become Unknown.
            r.kind = o.left() ? SmsSubmitKind::Unknown : SmsSubmitKind::NotSent;
            r.text = util::withoutUrlSecrets(transportText(o));
            return done(r);
        }
        const std::optional<int> code = replyCodeOf(Gbk::decode(o.body));
        r.code = code.value_or(UnreadableMany);
        r.kind = code ? smsSubmitKind(*code) : SmsSubmitKind::Unknown;
        if (!code)
            r.text = u8("短信网关的回复无法识别！");
        else if (*code != 1)
            r.text = smsSendCodeText(*code, false);
        // Covers codes without words of their own: 14 yields the general text followed by "14".
        // Accepted results keep an empty text.
        if (r.text.isEmpty() && r.kind != SmsSubmitKind::Accepted)
            r.text = u8("短信网关返回了未知的结果：") + QString::number(r.code.value_or(0));
        done(r);
    });
}

// Asks by GET, so redirects are followed, and shows the result instead of returning it.
// SmsTransportError goes to the caller.
void SmsClient::QuerySmsBalance()
{
    const Reply r = run(false, "/balance.do?" + userParam() + '&' + passwordParam() + '&' + productParam());
    // Balance and error code come in the same place. Trimming is needed because smsStrToInt
    // refuses a trailing line end, and the trimmed text itself is what the operator sees as the
    // balance.
    const QString text = trimmed(Gbk::decode(r.body));
    const int code = smsStrToInt(text).value_or(UnreadableBalance);
    const QString err = u8("错误");
    switch (code) {
    case -5:
        show(u8("查询错误，请稍后再试！"), err);
        break;
    case -3:
        show(u8("用户不存在或用户停用！"), err);
        break;
    case -2:
        show(u8("没有url提交权限！"), err);
        break;
    case -1:
        show(u8("短信账号用户名和密码错误！"), err);
        break;
    default:
        show(u8("余额：") + text + u8("条"), u8("短信余额"));
        break;
    }
}
