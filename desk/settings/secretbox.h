#pragma once
// Protected form of the passwords kept in "vtqd.ini".
//
// Stored form: "enc1:" + base64(nonce[12] | ciphertext | tag[16]), AES-256-GCM with the setting's
// name (case-folded) as associated data, keyed by a per-installation key file (32 random bytes, mode 0600,
// in folders created 0700). The key file is created by the first `protect`; `reveal` never creates it.
// Error texts name the setting and the key file, never a secret.

#include <QString>

#include <optional>

class SecretBox {
public:
    static constexpr const char *Prefix = "enc1:";
    static constexpr int KeySize = 32;

    // "<user config folder>/tallyo/vtqd.key".
    static QString defaultKeyPath();

    explicit SecretBox(const QString &keyPath = defaultKeyPath());

    const QString &keyPath() const { return m_keyPath; }
    QString errorString() const { return m_error; }
    // True when the key file was refused because others may read it and its mode could not be narrowed
    // (an existing key readable by group or others is set to 0600 when it is ours, with a line on stderr).
    bool keyTooOpen() const { return m_keyTooOpen; }

    static bool isProtected(const QString &stored);

    // Plain text to stored form; an empty text stays empty. nullopt (with an error) when the key file
    // cannot be read or created, or the encryption fails.
    std::optional<QString> protect(const QString &plain, const QString &name);
    // Stored form to plain text. A value without the prefix is an older plain value and comes back
    // unchanged. nullopt (with an error) when the key is missing or foreign or the value is damaged.
    std::optional<QString> reveal(const QString &stored, const QString &name);

private:
    bool loadKey(bool create);

    QString m_keyPath;
    QByteArray m_key;
    QString m_error;
    bool m_keyTooOpen = false;
};
