/*
 * Sends the .jpg files of a folder to an HTTP server by PUT, a few at a time, and can probe that
 * server with a HEAD request. start() only queues the work: from the event loop the folder is
 * listed into queue_, sendNext() opens files and fills inFlight_, and onReplyFinished() counts
 * each answer and calls sendNext() again until both lists are empty. run_ grows when a run starts
 * and when it ends, so code resuming after a signal can tell that a receiver ended the run
 * meanwhile. setTarget() has to come before start() or probe(), else both report failure.
 */
#include "qr/qr_uploader.h"

#include "meetings/meeting_service.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A value the Authorization header can carry as it is: visible ASCII only, so a stray line break or
// control character in the settings file can never add a header of its own.
bool headerSafe(const QString &token)
{
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

bool isRegularEntry(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<int> QrUploader::manageModeOf(const QString &text)
{
    bool ok = false;
    const int v = trimmed(text).toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

QUrl QrUploader::baseFor(std::optional<int> manageMode, const QString &serverAddress)
{
    if (!manageMode || (*manageMode != 0 && *manageMode != 1)) return {};
    const QString s = trimmed(serverAddress);
    if (s.isEmpty()) return {};
    for (const QChar c : s)
        if (c.isSpace() || c.category() == QChar::Other_Control) return {};

    QUrl url;
    if (s.contains(QLatin1String("://"))) {
        url = QUrl(s, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    } else {
        // A bare host[:port]: nothing but the host and the port may be given.
        if (s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('?')) || s.contains(QLatin1Char('#')) ||
            s.contains(QLatin1Char('@')))
            return {};
        // The scheme has to be in front before parsing, because QUrl would read the host of
        // "host:8080" as a scheme.
        url = QUrl(QStringLiteral("https://") + s, QUrl::StrictMode);
    }
    // fileUrl() appends its path to the end of the encoded base, so a query or fragment there
    // would swallow the folder and file name.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (url.port() == 0) return {};
    return url;
}

QUrl QrUploader::fileUrl(const QUrl &base, const QString &fileName)
{
    // With a base path of "/app/" and the name "a b.jpg" the path becomes
    // "/app/homepage/erweima/a%20b.jpg"; trailing slashes are cut first so that none is doubled.
    QByteArray s = base.toEncoded(QUrl::FullyEncoded);
    while (s.endsWith('/')) s.chop(1);
    s += '/';
    s += RemoteFolder;
    s += '/';
    s += QUrl::toPercentEncoding(fileName);
    return QUrl::fromEncoded(s, QUrl::StrictMode);
}

std::optional<QStringList> QrUploader::filesIn(const QString &folder)
{
    if (trimmed(folder).isEmpty()) return std::nullopt;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) return std::nullopt;
    QDir dir(folder);
    QStringList out;
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) continue;
        if (!QrExporter::acceptableName(name.chopped(4))) continue;
        if (!isRegularEntry(dir.filePath(name))) continue;
        out << name;
    }
    return out;
}

QrUploader::QrUploader(QObject *parent) : QObject(parent), net_(new QNetworkAccessManager(this))
{
    net_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QrUploader::~QrUploader()
{
    abort();
    // Disconnected before abort(), which emits finished() and would run the probe's handler on an
    // object being destroyed.
    if (QNetworkReply *p = std::exchange(probeReply_, nullptr)) {
        p->disconnect(this);
        p->abort();
    }
}

void QrUploader::setTarget(const QUrl &base, const QString &token)
{
    // A token unfit for the header unbinds the target as a whole, so start() and probe() report
    // failure and no request goes out with a broken or missing header.
    base_ = headerSafe(token) ? base : QUrl();
    token_ = token;
}

bool QrUploader::start(const QString &folder)
{
    if (running_) return false;
    running_ = true;
    const quint64 run = ++run_;
    folder_ = folder;
    queue_.clear();
    total_ = 0;
    done_ = 0;
    allOk_ = true;
    // The work begins from the event loop, so the caller has returned before any signal comes.
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            // An abort() before this call runs has raised run_, and a later start() has queued its
            // own call.
            if (run != run_ || !running_) return;
            const std::optional<QStringList> files = filesIn(folder_);
            if (!isBound() || !files) {
                finishRun(false);
                return;
            }
            queue_ = *files;
            total_ = static_cast<int>(queue_.size());
            emit progress(total_, 0);
            if (run != run_) return;
            if (queue_.isEmpty()) {
                finishRun(true);
                return;
            }
            sendNext();
        },
        Qt::QueuedConnection);
    return true;
}

void QrUploader::sendNext()
{
    const quint64 run = run_;
    // running_ alone is not enough: a receiver that aborts and starts again leaves it true, but
    // with another run_.
    while (running_ && run == run_ && inFlight_.size() < MaxInFlight && !queue_.isEmpty()) {
        const QString name = queue_.takeFirst();
        if (QNetworkReply *reply = putFile(name)) {
            inFlight_ << reply;
            continue;
        }
        // The file went away or was swapped for something else since it was listed.
        ++done_;
        allOk_ = false;
        emit progress(total_, done_);
    }
    // While answers are awaited the end is left to onReplyFinished(), which calls back here; this
    // line serves the last answer, or files that could not be opened.
    if (running_ && run == run_ && inFlight_.isEmpty() && queue_.isEmpty()) finishRun(allOk_);
}

QNetworkReply *QrUploader::putFile(const QString &name)
{
    // Opened without following a link and checked to be a regular file on the open descriptor, so a
    // name swapped for a link or a pipe after the listing sends nothing.
    const QByteArray path = QFile::encodeName(QDir(folder_).filePath(name));
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging the thread; O_NOFOLLOW
    // makes the open fail on a link.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto *file = new QFile;
    // Once this open succeeds the QFile owns the descriptor and closes it; until then each early
    // return closes it by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }

    QNetworkRequest req = request(fileUrl(base_, name));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/jpeg"));
    req.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    QNetworkReply *reply = net_->put(req, file);
    // The body is read while the request runs, so the file must live as long as the reply and is
    // deleted with it.
    file->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (running_) emit fileProgress(sent, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    armTimeout(reply);
    return reply;
}

QNetworkRequest QrUploader::request(const QUrl &url) const
{
    QNetworkRequest req(url);
    if (!token_.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return req;
}

// The timer is never restarted, so the limit covers the whole request, not a pause in it. Its
// abort() finishes the reply with an error, which counts as a failed file or probe.
void QrUploader::armTimeout(QNetworkReply *reply)
{
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(timeout_);
}

void QrUploader::onReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!inFlight_.removeOne(reply)) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    // 204 passes; a 302, which is not followed, fails by its code, and no answer gives 0.
    const bool ok = reply->error() == QNetworkReply::NoError && code >= 200 && code < 300;
    ++done_;
    allOk_ = allOk_ && ok;
    const quint64 run = run_;
    emit progress(total_, done_);
    if (run != run_) return;  // aborted by a receiver
    sendNext();
}

void QrUploader::finishRun(bool ok)
{
    // The state is closed before the signal, so a receiver of finished() can call start() at once.
    running_ = false;
    ++run_;
    queue_.clear();
    emit finished(ok);
}

bool QrUploader::abort()
{
    if (!running_) return false;
    running_ = false;
    ++run_;
    queue_.clear();
    // The list is emptied first and each reply disconnected before its abort(), since that emits
    // finished(), which would otherwise be handled as an answer.
    const QList<QNetworkReply *> replies = std::exchange(inFlight_, {});
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    return true;
}

void QrUploader::probe()
{
    if (probeReply_) {
        QNetworkReply *old = std::exchange(probeReply_, nullptr);
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    if (!isBound()) {
        QMetaObject::invokeMethod(
            this, [this] { emit probed(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply *reply = net_->head(request(fileUrl(base_, QString())));
    probeReply_ = reply;
    armTimeout(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != probeReply_) return;
        probeReply_ = nullptr;
        // Any HTTP answer but a refusal of the token means the server is there and takes us.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        // A 404 or 500 gives true, 401 and 403 give false, and code 0 means no HTTP answer came.
        emit probed(code > 0 && code != 401 && code != 403);
    });
}
