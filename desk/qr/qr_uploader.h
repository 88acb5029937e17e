#pragma once
// Copies the exported QR images of a folder to the upload server, so that the web page showing a
// person's code can serve them.
//
// Each file goes as one `PUT <base>/homepage/erweima/<name>` (the name percent-encoded as UTF-8), its
// bytes as the body, `Content-Type: image/jpeg` and `Authorization: Bearer <token>` (no such header when
// the token is empty). At most four requests are in flight; each is given up after 30 s. Redirects are
// not followed, so a 3xx answer is a failed file and the token never travels to another address. https
// peers are verified; plain http is used only when the base says "http://". No proxy is used.
//
// The base comes from `baseFor`: only manage modes 0 and 1 bind one, and only an http(s) address with a
// host. Without a base the upload fails and nothing is sent anywhere.
//
// Everything runs on the thread that owns the uploader (the GUI thread in the desk): every signal is
// emitted there, never from inside `start`, `probe` or `abort`. Nothing is logged and no text carries
// the token.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

class QrUploader : public QObject {
    Q_OBJECT
public:
    // The server folder the files go to, below the base.
    static constexpr const char *RemoteFolder = "homepage/erweima";
    static constexpr int MaxInFlight = 4;
    static constexpr std::chrono::milliseconds DefaultTimeout{30000};

    // The base address for an organisation's manage mode (the Domain's ManageMode read as a whole
    // number; nullopt when it is not one) and the setting QrUploadServerAddress. Modes 0 and 1 use the
    // setting alike: "http://..." or "https://..." with a host (a path prefix allowed), or a bare
    // host[:port], which means https. Empty (nothing bound) for another mode, another scheme, no host,
    // a user name, a query or fragment, port 0, or text that is no address.
    static QUrl baseFor(std::optional<int> manageMode, const QString &serverAddress);
    // ManageMode as the desk reads it: blanks around a decimal whole number; nullopt otherwise.
    static std::optional<int> manageModeOf(const QString &text);
    // The address of one file below base: base path + "/homepage/erweima/" + the name percent-encoded
    // (an empty name gives the folder itself).
    static QUrl fileUrl(const QUrl &base, const QString &fileName);

    // The files an upload of folder sends, by name: the regular files directly inside whose name ends
    // in ".jpg" (any letter case) and whose person number (the name without it) QrExporter takes as a
    // file name. Symbolic links, subfolders and other files are left out. nullopt when the folder is
    // missing, is no folder or cannot be read.
    static std::optional<QStringList> filesIn(const QString &folder);

    explicit QrUploader(QObject *parent = nullptr);
    ~QrUploader() override;

    // Where the files go and the bearer token. An empty base binds nothing.
    void setTarget(const QUrl &base, const QString &token);
    bool isBound() const { return base_.isValid() && !base_.isEmpty(); }
    // Time a single request may take (DefaultTimeout unless set).
    void setRequestTimeout(std::chrono::milliseconds t) { timeout_ = t; }

    bool isRunning() const { return running_; }

    // Starts uploading the files of folder (see filesIn). Returns false, and does nothing, while an
    // upload runs. Otherwise `finished` follows once: true when every file was answered with a 2xx
    // status (an empty folder sends nothing and succeeds), false when a file failed, the folder is
    // missing or nothing is bound. Progress is reported by `progress`.
    bool start(const QString &folder);
    // Ends a running upload: the files not yet sent are dropped and the requests in flight are
    // cancelled; no `finished` follows. Returns false when no upload was running.
    bool abort();

    // Asks `HEAD <base>/homepage/erweima/`; `probed` follows once: false for 401, 403, no answer
    // (refused, time-out, TLS failure) or nothing bound, true for any other answer. A new probe
    // replaces one still waiting.
    void probe();

signals:
    // total: files found; done: files answered (successfully or not).
    void progress(int total, int done);
    // Bytes of the file that last reported.
    void fileProgress(qint64 sent, qint64 total);
    void finished(bool ok);
    void probed(bool reachable);

private:
    void sendNext();
    void onReplyFinished(QNetworkReply *reply);
    void finishRun(bool ok);
    void armTimeout(QNetworkReply *reply);
    QNetworkReply *putFile(const QString &name);
    QNetworkRequest request(const QUrl &url) const;

    QNetworkAccessManager *net_;
    QUrl base_;
    QString token_;
    std::chrono::milliseconds timeout_ = DefaultTimeout;

    bool running_ = false;
    quint64 run_ = 0;  // numbers the runs, so a late queued call of an ended run does nothing
    QString folder_;
    QStringList queue_;
    QList<QNetworkReply *> inFlight_;
    int total_ = 0;
    int done_ = 0;
    bool allOk_ = true;

    QNetworkReply *probeReply_ = nullptr;
};
