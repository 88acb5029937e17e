/*
 * Builds the address of a person's code page and has an outside service shorten it, falling back
 * to the long address. codePageAddress makes the long form from the ManageMode, while shorten
 * checks the configured host, fixes the request target once and hands a shared Job to attempt.
 * Each successful answer goes through shortLinkOf, and an empty result there leads to another
 * attempt until MaxAttempts is reached. Pending callbacks hang on inFlight_, so destroying the
 * client drops them.
 */
#include "sms/short_link_client.h"

#include "app/app_context.h"
#include "data/dbconnection.h"
#include "sms/http_exchange.h"
#include "util/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

namespace {

const char *const kPagePath = "/showerweima.asq?cardid=";

bool isHttpUrlWithHost(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

QString codePageAddress(const QString &manageMode, const QString &codePageBaseUrl, const QString &nodeAddress,
                        const QString &empNo)
{
    bool ok = false;
    // toInt also gives 0 on failure, which would pass for mode 0; ok tells the two apart.
    const int mode = trimmed(manageMode).toInt(&ok);
    if (!ok) return {};
    const QString card = QString::fromLatin1(QUrl::toPercentEncoding(trimmed(empNo)));

    if (mode == 0) {
        const QUrl base(trimmed(codePageBaseUrl), QUrl::StrictMode);
        if (!isHttpUrlWithHost(base) || base.hasQuery() || base.hasFragment()) return {};
        QString text = QString::fromLatin1(base.toEncoded());
        while (text.endsWith(QLatin1Char('/'))) text.chop(1);
        return text + QLatin1String(kPagePath) + card;
    }
    if (mode == 1) {
        const QString node = trimmed(nodeAddress);
        if (node.isEmpty() || node.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0) return {};
        PgParams p;
        if (!p.setNodeAddress(node)) return {};
        QUrl check;
        check.setScheme(QStringLiteral("http"));
        check.setHost(p.host, QUrl::StrictMode);
        if (!check.isValid() || check.host().isEmpty()) return {};
        // host() gives an IPv6 address without brackets, and the ":1880" added below would run
        // into it, so "fe80::1" becomes "[fe80::1]". A valid host name or IPv4 address holds no
        // colon.
        QString host = check.host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
        return QStringLiteral("http://") + host + QStringLiteral(":1880") + QLatin1String(kPagePath) + card;
    }
    return {};
}

QString shortLinkOf(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonValue urls = doc.object().value(QLatin1String("urls"));
    if (!urls.isArray() || urls.toArray().isEmpty()) return {};
    const QJsonValue first = urls.toArray().first();
    if (!first.isObject()) return {};
    const QJsonObject item = first.toObject();
    const QJsonValue result = item.value(QLatin1String("result"));
    const QJsonValue link = item.value(QLatin1String("url_short"));
    // A missing key gives an undefined value, which fails these type tests. A "result" of 1 or of
    // the text "true" is refused as well.
    if (!result.isBool() || !result.toBool() || !link.isString()) return {};
    const QString text = link.toString();
    if (text.isEmpty() || text.size() > ShortLinkClient::MaxLinkLength) return {};
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace() || c.category() == QChar::Other_Control)
            return {};
    if (!isHttpUrlWithHost(QUrl(text, QUrl::StrictMode))) return {};
    return text;
}

// ---------------------------------------------------------------------------------------------------------

struct ShortLinkClient::Job {
    // State of one shorten call, shared by the callbacks of its successive attempts and freed with
    // the last of them.
    QString longUrl;
    std::function<void(const ShortLink &)> done;
    QUrl origin;
    QByteArray target;
    int attempts = 0;
};

ShortLinkClient::ShortLinkClient(AppContext &ctx) : ctx_(ctx), inFlight_(std::make_unique<QObject>()) {}

ShortLinkClient::~ShortLinkClient() = default;

QString ShortLinkClient::longAddress(const QString &empNo) const
{
    const QString mode = ctx_.a_Domain ? ctx_.a_Domain->f_ManageMode() : QString();
    return codePageAddress(mode, ctx_.settings.CodePageBaseUrl, ctx_.s_NodeAddress, empNo);
}

bool ShortLinkClient::serviceOrigin(QUrl &origin) const
{
    const QString host = trimmed(ctx_.settings.ShortUrlHost);
    if (host.isEmpty()) return false;
    // host[:port] only: nothing that could carry a path, a query or an account.
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('@') || c == QLatin1Char('\\'))
            return false;
    const QUrl url(QStringLiteral("http://") + host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    origin = QUrl();
    origin.setScheme(QStringLiteral("http"));
    // Only the host and port are carried over from the parsed text; an unset port becomes 80.
    origin.setHost(url.host());
    origin.setPort(url.port(80));
    return true;
}

bool ShortLinkClient::serviceSet() const
{
    QUrl origin;
    return serviceOrigin(origin);
}

void ShortLinkClient::shorten(const QString &longUrl, std::function<void(const ShortLink &)> done)
{
    auto job = std::make_shared<Job>();
    job->longUrl = longUrl;
    job->done = std::move(done);
    if (!serviceOrigin(job->origin)) {
        // Even without a service the answer goes through the event loop, so the caller's callback
        // never runs inside shorten. The count is 0 because no request was made.
        QTimer::singleShot(0, inFlight_.get(), [job] { job->done(ShortLink{job->longUrl, false, 0}); });
        return;
    }
    QString key = trimmed(ctx_.settings.ShortUrlAppKey);
    if (key.isEmpty()) key = QLatin1String(DefaultAppKey);
    // Encoding the whole long address turns its own "?", "=" and "&" into escapes, which keeps
    // them inside url_long.
    job->target = "/2/short_url/shorten.json?source=" + QUrl::toPercentEncoding(key) +
                  "&url_long=" + QUrl::toPercentEncoding(longUrl);
    attempt(job);
}

void ShortLinkClient::attempt(const std::shared_ptr<Job> &job)
{
    ++job->attempts;
    HttpRequest req;
    req.origin = job->origin;
    req.method = "POST";
    req.target = job->target;
    req.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    req.headers.append({QByteArray("User-Agent"), QByteArray("Tallyo")});
    req.timeoutMs = timeoutMs_;
    req.maxBody = MaxReplyBytes;
    // The exchange is a child of inFlight_, and deleting it calls nothing, so the captured client
    // pointer is not used by a reply that comes after the client is gone.
    HttpExchange::start(req, inFlight_.get(), [this, job](const HttpOutcome &o) {
        const QString link = o.ok() ? shortLinkOf(o.body) : QString();
        if (!link.isEmpty()) return job->done(ShortLink{link, true, job->attempts});
        // A failed link and an unusable reply are treated alike. Three failures give the long
        // address with attempts at 3, after up to 30 s with the default time-out.
        if (job->attempts < MaxAttempts) return attempt(job);
        job->done(ShortLink{job->longUrl, false, job->attempts});
    });
}
