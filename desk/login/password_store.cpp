/*
 * Creates and checks stored operator passwords. A new password gets a random salt, is stretched
 * with PBKDF2 and is written as four fields joined by "$"; a check splits those fields again and
 * repeats the derivation with the salt and rounds found there. Values without the hash prefix take
 * the older path, where the stored text is unscrambled and compared as GBK bytes. Library failures
 * travel as empty results, which callers must treat as failure.
 */
#include "login/password_store.h"

#include "login/scramble.h"
#include "util/text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QLatin1String kPrefix("pbkdf2-sha256");

// An empty result means the derivation failed; a successful one has exactly HashBytes bytes, so
// callers can tell the two apart with isEmpty().
QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray out(PasswordStore::HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) return false;
    // The time taken depends on the length alone, not on where the first difference lies.
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Strict lower- or upper-case hexadecimal of exactly `bytes` bytes; empty on anything else.
QByteArray fromHex(const QString &s, int bytes)
{
    if (s.size() != 2 * bytes) return {};
    // QByteArray::fromHex skips characters that are not digits instead of failing, so each one is
    // checked first.
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return {};
    return QByteArray::fromHex(s.toLatin1());
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString &stored, Parsed &p)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kPrefix) return false;
    const QString &it = parts[1];
    // Nine digits at most reach 999999999, which fits an int, so toInt() below cannot overflow
    // before the range check.
    if (it.isEmpty() || it.size() > 9) return false;
    for (QChar c : it)
        if (c < u'0' || c > u'9') return false;
    p.iterations = it.toInt();
    if (p.iterations < 1 || p.iterations > PasswordStore::MaxIterations) return false;
    p.salt = fromHex(parts[2], PasswordStore::SaltBytes);
    p.hash = fromHex(parts[3], PasswordStore::HashBytes);
    return !p.salt.isEmpty() && !p.hash.isEmpty();
}

}  // namespace

PasswordStore::PasswordStore(const QString &scrambleKey, int iterations)
    : scrambleKey_(scrambleKey), iterations_(iterations < 1 ? DefaultIterations : iterations)
{}

QString PasswordStore::hashWithSalt(const QString &password, const QByteArray &salt, int iterations)
{
    if (salt.isEmpty() || iterations < 1) return {};
    const QByteArray h = derive(password.toUtf8(), salt, iterations);
    if (h.isEmpty()) return {};
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefix)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(h.toHex()));
}

QString PasswordStore::hash(const QString &password) const
{
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1) return {};
    return hashWithSalt(password, salt, iterations_);
}

bool PasswordStore::isHash(const QString &stored)
{
    Parsed p;
    return parse(stored, p);
}

bool PasswordStore::verify(const QString &stored, const QString &typed) const
{
    if (stored.isEmpty()) return typed.isEmpty();
    // Once the prefix matches, the scramble is not tried, so a damaged hash is refused here.
    if (stored.startsWith(kPrefix)) {
        Parsed p;
        if (!parse(stored, p)) return false;
        // The rounds come from the stored value, not from iterations_, so changing the setting
        // leaves existing hashes verifiable.
        const QByteArray h = derive(typed.toUtf8(), p.salt, p.iterations);
        return !h.isEmpty() && constantTimeEqual(h, p.hash);
    }
    return verifyScrambled(stored, typed);
}

bool PasswordStore::verifyScrambled(const QString &stored, const QString &typed) const
{
    // Old values hold only hexadecimal digits; anything else cannot be one.
    for (QChar c : stored)
        if (c.unicode() > 0x7F) return false;
    const std::optional<QByteArray> plain = Scramble::UnscrambleText(stored.toLatin1(), Gbk::encode(scrambleKey_));
    if (!plain) return false;
    // A password that GBK cannot hold was never stored in this form.
    const QByteArray typedBytes = Gbk::encode(typed);
    // Decoding back reveals characters lost in the encoding; comparing the bytes alone could let a
    // different password match.
    if (Gbk::decode(typedBytes) != typed) return false;
    return constantTimeEqual(*plain, typedBytes);
}
