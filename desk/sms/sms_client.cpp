#include "sms/sms_client.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "data/dbaccessor.h"
#include "util/text.h"

#include <QEventLoop>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

constexpr char16_t kSplitMark = u'\u203B';  // "※"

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
    for (qsizetype i = 2; i < 11; ++i) {
        const char16_t c = num.at(i).unicode();
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

QByteArray smsUrlEncode(const QByteArray &bytes)
{
    // Letters, digits and "!$'()*-.@_" stay, a blank becomes "+", every other byte is escaped.
    return bytes.toPercentEncoding("!$'()*@ ", "~").replace(' ', '+');
}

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
    if (i >= n) return std::nullopt;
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
        if (value > limit) return std::nullopt;
    }
    if (hex) {
        quint32 v = static_cast<quint32>(value);
        if (negative) v = 0u - v;
        return static_cast<int>(static_cast<qint32>(v));
    }
    const qint64 s = negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    return static_cast<int>(s);
}

int smsReplyCode(const QString &reply, int fallback)
{
    const qsizetype comma = reply.indexOf(QLatin1Char(','));
    const QString head = trimmed(comma >= 0 ? reply.left(comma) : reply);
    return smsStrToInt(head).value_or(fallback);
}

QString fillSmsTemplate(const QString &tpl, const QString &name, const QString &empNo, const QString &seatNo)
{
    struct Slot {
        QLatin1String key;
        const QString *value;
    };
    const Slot slots_[] = {
        {QLatin1String("{Name}"), &name}, {QLatin1String("{EmpNo}"), &empNo}, {QLatin1String("{SeatNo}"), &seatNo}};
    QString out;
    out.reserve(tpl.size());
    qsizetype i = 0;
    while (i < tpl.size()) {
        bool filled = false;
        if (tpl.at(i) == QLatin1Char('{')) {
            for (const Slot &s : slots_) {
                if (QStringView(tpl).mid(i, s.key.size()).compare(s.key, Qt::CaseInsensitive) == 0) {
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

// ---------------------------------------------------------------------------------------------------------

SmsClient::SmsClient(AppContext &ctx) : ctx_(ctx) {}

SmsClient::~SmsClient() = default;

QByteArray SmsClient::userParam() const
{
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
    if (ctx_.hasMessenger()) ctx_.messenger().info(text, caption);
}

namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
constexpr int kMaxRedirects = 5;

enum class Parse { More, Done, Bad, TooLarge };

struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Reads an HTTP/1.x answer from what has arrived so far. atEnd: the peer has closed the link.
Parse parseAnswer(const QByteArray &buf, bool atEnd, qsizetype maxBody, Answer &out)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype he = buf.indexOf("\r\n\r\n", start);
        if (he < 0) {
            if (buf.size() - start > kMaxHeaderBytes) return Parse::Bad;
            return atEnd ? Parse::Bad : Parse::More;
        }
        if (he - start > kMaxHeaderBytes) return Parse::Bad;
        const QList<QByteArray> lines = buf.mid(start, he - start).split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        // "HTTP/1.x SSS reason"
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') return Parse::Bad;
        const QByteArray code = statusLine.mid(9, 3);
        if (code.size() != 3 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) return Parse::Bad;
        for (const char c : code)
            if (c < '0' || c > '9') return Parse::Bad;
        out.status = code.toInt();
        out.headers.clear();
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
        if (chunked) {
            qsizetype pos = bodyStart;
            for (;;) {
                const qsizetype eol = buf.indexOf("\r\n", pos);
                if (eol < 0) return atEnd ? Parse::Bad : Parse::More;
                QByteArray sizeText = buf.mid(pos, eol - pos);
                const qsizetype semi = sizeText.indexOf(';');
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
                pos = eol + 2 + size + 2;
            }
        }
        if (length >= 0) {
            if (length > maxBody) return Parse::TooLarge;
            if (buf.size() - bodyStart < length) return atEnd ? Parse::Bad : Parse::More;
            out.body = buf.mid(bodyStart, length);
            return Parse::Done;
        }
        if (buf.size() - bodyStart > maxBody) return Parse::TooLarge;
        if (!atEnd) return Parse::More;
        out.body = buf.mid(bodyStart);
        return Parse::Done;
    }
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const char *name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

}  // namespace

SmsClient::Reply SmsClient::exchange(const QUrl &origin, const QByteArray &method, const QByteArray &target)
{
    const bool post = method == "POST";
    QByteArray host = origin.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';

    QByteArray req = method + ' ' + target + " HTTP/1.1\r\n";
    req += "Host: " + host + ':' + QByteArray::number(origin.port()) + "\r\n";
    req += "Accept: " + QByteArray(kAccept) + "\r\n";
    req += "User-Agent: " + QByteArray(kUserAgent) + "\r\n";
    QUrl full = origin;
    full.setPath(QString::fromLatin1(target.left(target.indexOf('?'))));
    QByteArray cookie;
    for (const QNetworkCookie &c : cookies_->cookiesForUrl(full)) {
        if (!cookie.isEmpty()) cookie += "; ";
        cookie += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    if (post) req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n";
    req += "Connection: close\r\n\r\n";

    enum class State { Waiting, Answered, Unreadable, TooLarge, Closed, Failed, TimedOut };
    State state = State::Waiting;
    QString socketError;
    QByteArray buf;
    Answer answer;

    QTcpSocket sock;
    sock.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    auto settle = [&](State s) {
        if (state != State::Waiting) return;
        state = s;
        loop.quit();
    };
    auto take = [&](bool atEnd) {
        if (state != State::Waiting) return;
        buf += sock.readAll();
        if (buf.size() > kMaxHeaderBytes + 8 * MaxReplyBytes) return settle(State::TooLarge);
        switch (parseAnswer(buf, atEnd, MaxReplyBytes, answer)) {
        case Parse::More:
            if (atEnd) settle(buf.isEmpty() ? State::Closed : State::Unreadable);
            return;
        case Parse::Done:
            return settle(State::Answered);
        case Parse::Bad:
            return settle(buf.isEmpty() && atEnd ? State::Closed : State::Unreadable);
        case Parse::TooLarge:
            return settle(State::TooLarge);
        }
    };
    QObject::connect(&sock, &QTcpSocket::connected, &loop, [&] { sock.write(req); });
    QObject::connect(&sock, &QTcpSocket::readyRead, &loop, [&] { take(false); });
    QObject::connect(&sock, &QTcpSocket::disconnected, &loop, [&] { take(true); });
    QObject::connect(&sock, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return take(true);
        socketError = sock.errorString();
        settle(State::Failed);
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { settle(State::TimedOut); });

    timer.start(timeoutMs_);
    sock.connectToHost(origin.host(), static_cast<quint16>(origin.port()));
    if (state == State::Waiting) loop.exec();
    timer.stop();
    sock.abort();

    switch (state) {
    case State::Answered:
        break;
    case State::TimedOut:
        throw SmsTransportError(u8("短信网关无应答（超时）！"));
    case State::TooLarge:
        throw SmsTransportError(u8("短信网关的回复过长！"));
    case State::Closed:
        throw SmsTransportError(u8("短信网关关闭了连接，没有回复！"));
    case State::Unreadable:
        throw SmsTransportError(u8("短信网关的回复无法识别！"));
    case State::Failed:
    case State::Waiting:
        throw SmsTransportError(u8("无法连接短信网关：") + socketError);
    }

    for (const auto &h : answer.headers)
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies_->setCookiesFromUrl(QNetworkCookie::parseCookies(h.second), full);
    return Reply{answer.status, answer.headers, answer.body};
}

bool SmsClient::gatewaySet() const
{
    return !trimmed(ctx_.settings.SmsGatewayHost).isEmpty();
}

SmsClient::Reply SmsClient::run(bool post, const QByteArray &pathAndQuery)
{
    const QString host = trimmed(ctx_.settings.SmsGatewayHost);
    if (host.isEmpty()) throw SmsTransportError(u8("未设置短信网关地址！"));
    const int port = ctx_.settings.deployInt(QStringLiteral("SmsGatewayPort"), DefaultPort);
    if (port < 1 || port > 65535) throw SmsTransportError(u8("短信网关端口无效！"));
    QUrl origin;
    origin.setScheme(QStringLiteral("http"));
    origin.setHost(host, QUrl::StrictMode);
    origin.setPort(port);
    if (!origin.isValid() || origin.host().isEmpty()) throw SmsTransportError(u8("短信网关地址无效！"));
    if (!cookies_) cookies_ = std::make_unique<QNetworkCookieJar>();

    Reply r = exchange(origin, post ? "POST" : "GET", pathAndQuery);
    // The balance query follows redirects within plain HTTP; the sends never repeat their request.
    QUrl current = origin;
    current.setPath(QString::fromLatin1(pathAndQuery.left(pathAndQuery.indexOf('?'))));
    for (int hop = 0; !post && hop < kMaxRedirects; ++hop) {
        if (r.status != 301 && r.status != 302 && r.status != 303 && r.status != 307 && r.status != 308) break;
        const QByteArray location = headerValue(r.headers, "Location");
        const QUrl next = current.resolved(QUrl::fromEncoded(location));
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

bool SmsClient::showSendCode(int code, bool single)
{
    const QString err = u8("错误");
    switch (code) {
    case 1:
        return true;
    case 0:
        show(u8("发送短信失败！"), err);
        break;
    case 2:
        show(u8("余额不足！"), err);
        break;
    case 3:
        show(u8("扣费失败，请联系客服！"), err);
        break;
    case 5:
        show(u8("短信定时成功！"), u8("成功"));
        break;
    case 6:
        show(u8("有效号码为空！"), err);
        break;
    case 7:
        show(u8("短信内容为空！"), err);
        break;
    case 8:
        show(u8("无签名！"), err);
        break;
    case 9:
        show(u8("没有url提交权限！"), err);
        break;
    case 10:
        show(u8("发送号码过多，不能超过200个一组！"), err);
        break;
    case 11:
        show(u8("产品ID异常！"), err);
        break;
    case 12:
        show(u8("参数异常！"), err);
        break;
    case 13:
        show(u8("30分钟重复提交！"), err);
        break;
    case 15:
        show(u8("IP验证失败！"), err);
        break;
    case 19:
        show(u8("短信内容过长，最多支持500个！"), err);
        break;
    case -1:
        show(u8("短信账号和密码错误！"), codeDesk_ ? u8("提示") : err);
        break;
    case 100:
        if (single) show(u8("提示短信发送失败！"), err);
        break;
    default:
        break;
    }
    return false;
}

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
    QStringList numbers = atel.split(QLatin1Char(','));
    QByteArray mobiles;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        numbers[i] = trimmed(numbers[i]);
        if (i) mobiles += ',';
        mobiles += smsUrlEncode(Gbk::encode(numbers[i]));
    }
    const QByteArray query = "/sendManySms.do?" + userParam() + '&' + passwordParam() + '&' + productParam() +
                             "&mobile=" + mobiles + "&content=" + smsUrlEncode(asmsnr.toUtf8());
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
        const QString content = texts.size() < numbers.size() ? asmsnr : texts.at(i);
        st.append({QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, Num) VALUES (?, ?, ?, ?, ?)"),
                   {acardid, aname, numbers.at(i), content, static_cast<int>(i + 1)}});
        if (meetingId && !numbers.at(i).isEmpty())
            st.append({QStringLiteral("UPDATE Participants SET IsSend = 1 WHERE MeetingId = ? AND EmpNo IN "
                                      "(SELECT EmpNo FROM Employee WHERE trim(Mobile) = ?)"),
                       {*meetingId, numbers.at(i)}});
    }
    writeLog(st);
    return true;
}

void SmsClient::QuerySmsBalance()
{
    const Reply r = run(false, "/balance.do?" + userParam() + '&' + passwordParam() + '&' + productParam());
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
