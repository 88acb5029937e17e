#pragma once
// Short links to a person's code page, for the personal texts of mass sending.
//
// The long address of the page comes from the organisation's ManageMode (codePageAddress). The short-URL
// service is asked by "POST http://<ShortUrlHost>/2/short_url/shorten.json?source=<ShortUrlAppKey>
// &url_long=<long address>" (deployment settings; the long address percent-encoded as one value) and
// answers {"urls": [{"result": true, "url_short": "http://..."}]}. The service is outside our hands,
// so every reply is checked (shortLinkOf) and a person is never left without a link: after MaxAttempts
// unsuccessful attempts (a transport failure counts as one) the long address is used. Each attempt is
// one HttpExchange: 10 s, a reply up to 64 KiB, no redirect, no proxy.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class AppContext;
class QObject;
class QUrl;

// The address of a person's code page, or empty when none can be made:
// - ManageMode 0: CodePageBaseUrl (http or https with a host, no query or fragment; trailing "/" dropped)
//   + "/showerweima.asq?cardid=" + EmpNo;
// - ManageMode 1: "http://" + the node address's host (its port dropped, an IPv6 address in brackets)
//   + ":1880/showerweima.asq?cardid=" + EmpNo; none for the embedded database ("local" or empty);
// - any other ManageMode: none.
// EmpNo is trimmed and percent-encoded (everything but A-Z a-z 0-9 - . _ ~), so "&", "#" or a blank in
// it cannot end or change the page's query.
QString codePageAddress(const QString &manageMode, const QString &codePageBaseUrl, const QString &nodeAddress,
                        const QString &empNo);

// The short link of a service reply, or empty when the reply is unusable: not a JSON object, no "urls"
// array, a first element without "result" true (the JSON value) or without a "url_short" text, a link
// that is not http(s) with a host, holds blanks or control characters, or is longer than 256 characters.
QString shortLinkOf(const QByteArray &reply);

struct ShortLink {
    QString url;             // the short link, or the long address when none was had
    bool shortened = false;  // url came from the service
    int attempts = 0;        // requests made for it
};

class ShortLinkClient {
public:
    static constexpr int MaxAttempts = 3;
    static constexpr int DefaultTimeoutMs = 10000;
    static constexpr qint64 MaxReplyBytes = 64 * 1024;
    static constexpr int MaxLinkLength = 256;
    static constexpr const char *DefaultAppKey = "7315960428";

    explicit ShortLinkClient(AppContext &ctx);
    ~ShortLinkClient();
    ShortLinkClient(const ShortLinkClient &) = delete;
    ShortLinkClient &operator=(const ShortLinkClient &) = delete;

    // codePageAddress with the organisation's ManageMode, CodePageBaseUrl and the connection's node address.
    QString longAddress(const QString &empNo) const;
    // True when ShortUrlHost names a service (host[:port]).
    bool serviceSet() const;

    // Asks for a short link to longUrl, at most MaxAttempts times, and gives the link or, failing that,
    // longUrl itself (at once, without a request, when no service is set). `done` is called once, later,
    // on this thread, unless the client is destroyed first (which drops the request).
    void shorten(const QString &longUrl, std::function<void(const ShortLink &)> done);

    // Time-out of one attempt in milliseconds (tests shorten it).
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

private:
    struct Job;
    void attempt(const std::shared_ptr<Job> &job);
    bool serviceOrigin(QUrl &origin) const;

    AppContext &ctx_;
    std::unique_ptr<QObject> inFlight_;
    int timeoutMs_ = DefaultTimeoutMs;
};
