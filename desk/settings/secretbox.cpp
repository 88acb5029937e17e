/*
 * Encrypts settings values into prefixed base64 text and turns that text back, with one
 * AES-256-GCM key kept in a file. Both directions go through `loadKey`, which checks the key file
 * and keeps its bytes in `m_key`; encrypting may create that file, decrypting may not. The
 * setting's name is authenticated along with the text, so both calls must be given the same name.
 * Failures return nullopt and leave their reason in `m_error`, which `protect` and `reveal` clear
 * on entry.
 */
#include "settings/secretbox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;

// Lets the early returns in `protect` and `reveal` release the cipher context, which OpenSSL also
// clears of key material when freeing it.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char *bytesOf(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}
// The non-const `data()` detaches a shared array first, so writes through this pointer never reach
// another copy.
unsigned char *bytesOf(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

// Creates the missing folders of `folder`, each only for its owner whatever the umask: the key inside
// must not even be listed for others. Folders that are already there are left as they are.
bool makePrivateFolders(const QString &folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.isDir()) return true;
    // `exists()` follows links, so a dangling link is only caught by `isSymLink()`. Either way the
    // name is taken by something that is no folder.
    if (info.exists() || info.isSymLink()) return false;
    const QString parent = info.absolutePath();
    // Parents come first, since mkdir makes one level only. The recursion ends at an existing
    // folder or at the root, whose parent is itself.
    if (parent != info.absoluteFilePath() && !makePrivateFolders(parent)) return false;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    // EEXIST means another process made the folder after the check above; that is fine as long as
    // it is a folder.
    if (::mkdir(name.constData(), 0700) != 0) return errno == EEXIST && QFileInfo(folder).isDir();
    // mkdir applies the umask, which may have taken owner bits as well.
    return ::chmod(name.constData(), 0700) == 0;
}

// Writes `data` to a fresh file that only the owner can read, then links it in at `path` unless a
// key is already there. Another process creating the key at the same moment wins cleanly.
bool createKeyFile(const QString &path, const QByteArray &data, QString *error)
{
    const QFileInfo info(path);
    if (!makePrivateFolders(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder of the key file %1").arg(path);
        return false;
    }
    // The temporary file sits in the target's folder because a hard link cannot cross file
    // systems. `mkstemp` writes the final name into this buffer, which the link and unlink below
    // then use.
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.vtqd-key-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        *error = QStringLiteral("cannot create the key file %1").arg(path);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        // A write may be partial, so the loop advances by `n`; a result of 0 counts as failure, or
        // the loop could spin forever.
        if (n <= 0)
            ok = false;
        else
            done += n;
    }
    // The data is flushed before the link is made, so the key's path does not name a file whose
    // bytes are still unwritten.
    ok = ok && ::fsync(fd) == 0;
    // `close` stands first so that the descriptor is closed even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    bool linked = false;
    if (ok) {
        const QByteArray target = QFile::encodeName(path);
        // Unlike a rename, `link` never replaces an existing file, so a key already in use
        // survives. EEXIST counts as success because `loadKey` reads the key back from the path.
        linked = ::link(tmpl.constData(), target.constData()) == 0 || errno == EEXIST;
    }
    ::unlink(tmpl.constData());
    if (!linked) *error = QStringLiteral("cannot create the key file %1").arg(path);
    return linked;
}

// The setting's name binds a value to its key; names compare ignoring case, so the binding does too.
QByteArray aadFor(const QString &name)
{
    // For example, " Password " and "password" give the same bytes. Changing this folding would
    // make values already stored under affected names undecryptable.
    return name.trimmed().toCaseFolded().toUtf8();
}

}  // namespace

QString SecretBox::defaultKeyPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tallyo/vtqd.key");
}

SecretBox::SecretBox(const QString &keyPath) : m_keyPath(keyPath) {}

bool SecretBox::isProtected(const QString &stored)
{
    // The comparison is case-sensitive: "ENC1:" at the start counts as plain text.
    return stored.startsWith(QLatin1String(Prefix));
}

bool SecretBox::loadKey(bool create)
{
    // Once loaded, the key is kept for the life of the object and the file is not looked at again.
    if (m_key.size() == KeySize) return true;
    m_keyTooOpen = false;
    QFileInfo info(m_keyPath);
    if (!info.exists() && create) {
        QByteArray fresh(KeySize, '\0');
        if (RAND_bytes(bytesOf(fresh), KeySize) != 1) {
            m_error = QStringLiteral("no random source for a new key");
            return false;
        }
        const bool made = createKeyFile(m_keyPath, fresh, &m_error);
        // The fresh bytes are wiped whether or not the file was made; the key used is the one read
        // from disk, which may be another process's.
        OPENSSL_cleanse(fresh.data(), static_cast<size_t>(fresh.size()));
        if (!made) return false;
        // QFileInfo caches its answers, so without this the check below could still see the file
        // as missing.
        info.refresh();
    }
    if (!info.exists()) {
        m_error = QStringLiteral("the key file %1 is missing").arg(m_keyPath);
        return false;
    }
    // Checked before opening: opening a pipe would wait for a writer.
    if (!info.isFile()) {
        m_error = QStringLiteral("the key file %1 is not a key of this program").arg(m_keyPath);
        return false;
    }
    const QByteArray name = QFile::encodeName(m_keyPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("cannot read the key file %1").arg(m_keyPath);
        return false;
    }
    QFile f;
    // From here `f` owns the descriptor and closes it on every return; only a failed open has to
    // close it by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = QStringLiteral("cannot read the key file %1").arg(m_keyPath);
        return false;
    }
    struct stat st {};
    // Checked again on the open descriptor, since the path may have come to name something else
    // after the check above.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("the key file %1 is not a key of this program").arg(m_keyPath);
        return false;
    }
    // A key others can read protects nothing. Ours is narrowed to the owner; one we cannot narrow is
    // not used at all.
    if ((st.st_mode & 077) != 0) {
        // Mode 0644, for instance, has 044 left under the mask 077 and is reported as "0644":
        // octal, four digits, zero-filled.
        const unsigned oldMode = st.st_mode & 0777;
        if (st.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0) {
            m_keyTooOpen = true;
            m_error = QStringLiteral("the key file %1 is readable by other users (mode %2) and cannot be restricted")
                          .arg(m_keyPath)
                          .arg(oldMode, 4, 8, QLatin1Char('0'));
            return false;
        }
        const QString note = QStringLiteral("Key file %1 was readable by other users (mode %2); its mode is now 0600\n")
                                 .arg(m_keyPath)
                                 .arg(oldMode, 4, 8, QLatin1Char('0'));
        std::fputs(note.toLocal8Bit().constData(), stderr);
    }
    if (st.st_size != KeySize) {
        m_error = QStringLiteral("the key file %1 is not a key of this program").arg(m_keyPath);
        return false;
    }
    // Asking for one byte too many exposes a file that grew after the size check: 33 bytes come
    // back and are refused.
    QByteArray key = f.read(KeySize + 1);
    if (key.size() != KeySize) {
        m_error = QStringLiteral("the key file %1 is not a key of this program").arg(m_keyPath);
        return false;
    }
    m_key = key;
    return true;
}

std::optional<QString> SecretBox::protect(const QString &plain, const QString &name)
{
    m_error.clear();
    // Returns before `loadKey`, so an empty value never causes a key file to be created.
    if (plain.isEmpty()) return QString();
    if (!loadKey(true)) return std::nullopt;

    QByteArray pt = plain.toUtf8();
    const QByteArray aad = aadFor(name);
    // One buffer holds nonce, ciphertext and tag. Ten bytes of text give 12 + 10 + 16 = 38 bytes,
    // 52 base64 characters, and 57 with the prefix.
    QByteArray out(NonceSize + pt.size() + TagSize, '\0');
    unsigned char *nonce = bytesOf(out);
    unsigned char *ct = nonce + NonceSize;
    // GCM must not see the same nonce twice under one key, so each call draws a new one; equal
    // texts therefore give different stored values.
    bool ok = RAND_bytes(nonce, NonceSize) == 1;

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: cipher, nonce length, key and nonce, then the name (null output marks
    // associated data), then the text. GCM does not pad, so the ciphertext is as long as the text
    // and the final step adds nothing. The tag exists only after that step.
    ok = ok && ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(m_key), nonce) == 1 &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(aad), static_cast<int>(aad.size())) == 1 &&
         EVP_EncryptUpdate(ctx.get(), ct, &len, bytesOf(pt), static_cast<int>(pt.size())) == 1 && len == pt.size() &&
         EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) == 1 && len == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, ct + pt.size()) == 1;
    OPENSSL_cleanse(pt.data(), static_cast<size_t>(pt.size()));
    if (!ok) {
        m_error = QStringLiteral("%1 could not be encrypted").arg(name);
        return std::nullopt;
    }
    return QLatin1String(Prefix) + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretBox::reveal(const QString &stored, const QString &name)
{
    m_error.clear();
    if (!isProtected(stored)) return stored;

    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(qstrlen(Prefix))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Shorter than 28 bytes cannot hold nonce and tag; refusing it here keeps `ctLen` from going
    // negative.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize) {
        m_error = QStringLiteral("the stored %1 is damaged").arg(name);
        return std::nullopt;
    }
    // Never creates a key, as a new one could not decrypt an existing value. The reason left by
    // `loadKey` is wrapped into the message below.
    if (!loadKey(false)) {
        m_error = QStringLiteral("%1 cannot be read: %2").arg(name, m_error);
        return std::nullopt;
    }
    const QByteArray &data = decoded.decoded;
    const QByteArray aad = aadFor(name);
    const int ctLen = static_cast<int>(data.size()) - NonceSize - TagSize;
    const unsigned char *nonce = bytesOf(data);
    const unsigned char *ct = nonce + NonceSize;
    QByteArray tag = data.right(TagSize);
    QByteArray pt(ctLen, '\0');

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0, tail = 0;
    // The tag is set before the final step, which is where it is compared. Until that succeeds the
    // bytes in `pt` are unverified, so a wrong key, another setting's name or a changed byte ends
    // in the failure branch, which wipes them.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(m_key), nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(aad), static_cast<int>(aad.size())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), bytesOf(pt), &len, ct, ctLen) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), bytesOf(pt) + len, &tail) == 1;
    if (!ok) {
        OPENSSL_cleanse(pt.data(), static_cast<size_t>(pt.size()));
        m_error = QStringLiteral("%1 could not be decrypted with the key file %2").arg(name, m_keyPath);
        return std::nullopt;
    }
    const QString plain = QString::fromUtf8(pt.constData(), len + tail);
    OPENSSL_cleanse(pt.data(), static_cast<size_t>(pt.size()));
    return plain;
}
