#pragma once
// Operator passwords as stored in Operator.OperatorPassword.
//
// New values are always "pbkdf2-sha256$<iterations>$<salt>$<hash>": PBKDF2-HMAC-SHA256 over the UTF-8
// bytes of the password, a 16-byte random salt, salt and hash as lower-case hexadecimal. Values of the
// old forms are still accepted by verify(): the empty value (matches only the empty password) and the
// scramble of the GBK bytes with the scramble key. A value of an old form is replaced by a hash at that
// operator's next login.

#include <QByteArray>
#include <QString>

class PasswordStore {
public:
    static constexpr int DefaultIterations = 600000;
    static constexpr int SaltBytes = 16;
    static constexpr int HashBytes = 32;
    // A stored value naming more rounds than this is treated as malformed (no verify can stall the desk).
    static constexpr int MaxIterations = 10000000;

    // scrambleKey: the deployment setting PasswordScrambleKey. iterations: rounds for new hashes.
    explicit PasswordStore(const QString &scrambleKey = QStringLiteral("qe#&905tgk"),
                           int iterations = DefaultIterations);

    // A fresh hash of the password (a new random salt each time). Empty on a failure of the library.
    QString hash(const QString &password) const;
    // True when typed is the password of the stored value, in any of the accepted forms. A malformed
    // stored value matches nothing.
    bool verify(const QString &stored, const QString &typed) const;
    // True when the stored value is in the hash form (it needs no upgrade).
    static bool isHash(const QString &stored);

    // The stored form of a new password (the hash form).
    QString EncryptPassword(const QString &password) const { return hash(password); }

    int iterations() const { return iterations_; }
    const QString &scrambleKey() const { return scrambleKey_; }

    // The hash with a given salt; empty on failure. For tests of the stored form.
    static QString hashWithSalt(const QString &password, const QByteArray &salt, int iterations);

private:
    bool verifyScrambled(const QString &stored, const QString &typed) const;

    QString scrambleKey_;
    int iterations_;
};
