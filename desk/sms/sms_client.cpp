#include "sms/sms_client.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "data/dbaccessor.h"
#include "util/text.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

constexpr char16_t kSplitMark = u'\u203B';  // "※"

const char *const kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char *const kUserAgent = "Tallyo";

bool keptAsIs(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '@': case '_':
        return true;
    default:
        return false;
    }
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

QString u8(const char *s) { return QString::fromUtf8(s); }

}  // namespace

SmsTransportError::SmsTransportError(const QString &text)
    : std::runtime_error(stripUrlQueries(text).toStdString()), text_(stripUrlQueries(text))
{
}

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
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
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
    const Slot slots_[] = {{QLatin1String("{Name}"), &name},
                           {QLatin1String("{EmpNo}"), &empNo},
                           {QLatin1String("{SeatNo}"), &seatNo}};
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

QString stripUrlQueries(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://[^\\s?#]*)[?#]\\S*"));
    QString out = text;
    out.replace(url, QStringLiteral("\\1"));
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

SmsClient::Reply SmsClient::run(bool post, const QByteArray &pathAndQuery)
{
    const QString host = trimmed(ctx_.settings.SmsGatewayHost);
    if (host.isEmpty()) throw SmsTransportError(u8("未设置短信网关地址！"));
    const int port = ctx_.settings.deployInt(QStringLiteral("SmsGatewayPort"), DefaultPort);
    if (port < 1 || port > 65535) throw SmsTransportError(u8("短信网关端口无效！"));

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    const qsizetype q = pathAndQuery.indexOf('?');
    url.setPath(QString::fromLatin1(pathAndQuery.left(q)), QUrl::StrictMode);
    if (q >= 0) url.setQuery(QString::fromLatin1(pathAndQuery.mid(q + 1)), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) throw SmsTransportError(u8("短信网关地址无效！"));

    if (!nam_) {
        nam_ = std::make_unique<QNetworkAccessManager>();
        nam_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    QNetworkRequest req(url);
    req.setRawHeader("Accept", kAccept);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     post ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (post) req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));

    QNetworkReply *raw = post ? nam_->post(req, QByteArray()) : nam_->get(req);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    QByteArray body;
    bool oversize = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(raw, &QNetworkReply::readyRead, &loop, [&] {
        if (oversize) return;
        body += raw->read(MaxReplyBytes + 1 - body.size());
        if (body.size() > MaxReplyBytes) {
            oversize = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        raw->abort();
    });
    if (!raw->isFinished()) {
        timer.start(timeoutMs_);
        loop.exec();
        timer.stop();
    }

    if (timedOut) throw SmsTransportError(u8("短信网关无应答（超时）！"));
    if (oversize) throw SmsTransportError(u8("短信网关的回复过长！"));
    if (raw->error() != QNetworkReply::NoError) {
        QString text = raw->errorString();
        // The reply's own text may quote the URL; no part of its query is shown.
        text.remove(QString::fromLatin1(url.toEncoded()));
        text.remove(url.toString());
        throw SmsTransportError(u8("短信网关请求失败：") + text);
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw SmsTransportError(u8("短信网关请求失败：HTTP ") + QString::number(status));
    if (!oversize) body += raw->read(MaxReplyBytes + 1 - body.size());
    if (body.size() > MaxReplyBytes) throw SmsTransportError(u8("短信网关的回复过长！"));
    return Reply{status, body};
}

bool SmsClient::showSendCode(int code, bool single)
{
    const QString err = u8("错误");
    switch (code) {
    case 1: return true;
    case 0: show(u8("发送短信失败！"), err); break;
    case 2: show(u8("余额不足！"), err); break;
    case 3: show(u8("扣费失败，请联系客服！"), err); break;
    case 5: show(u8("短信定时成功！"), u8("成功")); break;
    case 6: show(u8("有效号码为空！"), err); break;
    case 7: show(u8("短信内容为空！"), err); break;
    case 8: show(u8("无签名！"), err); break;
    case 9: show(u8("没有url提交权限！"), err); break;
    case 10: show(u8("发送号码过多，不能超过200个一组！"), err); break;
    case 11: show(u8("产品ID异常！"), err); break;
    case 12: show(u8("参数异常！"), err); break;
    case 13: show(u8("30分钟重复提交！"), err); break;
    case 15: show(u8("IP验证失败！"), err); break;
    case 19: show(u8("短信内容过长，最多支持500个！"), err); break;
    case -1: show(u8("短信账号和密码错误！"), codeDesk_ ? u8("提示") : err); break;
    case 100:
        if (single) show(u8("提示短信发送失败！"), err);
        break;
    default: break;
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

bool SmsClient::sendsyssms(const QString &atel, const QString &asmsnr, const QString &asendtime,
                           const QString &acardid, const QString &aname, std::optional<int> meetingId)
{
    Q_UNUSED(asendtime);
    const QString tel = trimmed(atel);
    const QByteArray query = "/sendSms.do?" + userParam() + '&' + passwordParam() + "&mobile=" +
                             smsUrlEncode(Gbk::encode(tel)) + "&content=" + smsUrlEncode(asmsnr.toUtf8()) +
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
    case -5: show(u8("查询错误，请稍后再试！"), err); break;
    case -3: show(u8("用户不存在或用户停用！"), err); break;
    case -2: show(u8("没有url提交权限！"), err); break;
    case -1: show(u8("短信账号用户名和密码错误！"), err); break;
    default: show(u8("余额：") + text + u8("条"), u8("短信余额")); break;
    }
}
