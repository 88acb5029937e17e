#include "login/scramble.h"

#include <QRandomGenerator>

namespace Scramble {
namespace {

const char kHex[] = "0123456789ABCDEF";

void appendHex(QByteArray &out, unsigned v)
{
    out.append(kHex[(v >> 4) & 0xF]);
    out.append(kHex[v & 0xF]);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Value of the one or two digits of s starting at pos; -1 when there is none or one is not a digit.
int hexValue(const QByteArray &s, qsizetype pos)
{
    const qsizetype n = std::min<qsizetype>(2, s.size() - pos);
    if (n <= 0) return -1;
    int v = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const int d = hexDigit(s[pos + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The key actually used and its counted length (an empty key counts as 0 but reads the fallback).
struct Key {
    QByteArray bytes;
    qsizetype length;

    explicit Key(const QByteArray &key) : bytes(key.isEmpty() ? QByteArray(FallbackKey) : key), length(key.size()) {}

    // Advances the 1-based index and returns the key byte it lands on.
    unsigned next(qsizetype &i) const
    {
        i = i < length ? i + 1 : 1;
        return static_cast<unsigned char>(bytes[i - 1]);
    }
};

}  // namespace

QByteArray ScrambleText(const QByteArray &text, const QByteArray &key, std::uint8_t seed)
{
    if (text.isEmpty()) return {};
    const Key k(key);
    QByteArray out;
    out.reserve(2 + 2 * text.size());
    unsigned v = seed;
    appendHex(out, v);
    qsizetype i = 0;
    for (char c : text) {
        v = (v + static_cast<unsigned char>(c)) % 255;
        v ^= k.next(i);
        appendHex(out, v);
    }
    return out;
}

QByteArray ScrambleText(const QByteArray &text, const QByteArray &key)
{
    return ScrambleText(text, key, static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256)));
}

std::optional<QByteArray> UnscrambleText(const QByteArray &scrambled, const QByteArray &key)
{
    if (scrambled.isEmpty()) return QByteArray();
    if (scrambled.size() < 2) return std::nullopt;
    int prev = hexValue(scrambled.left(2), 0);
    if (prev < 0) return std::nullopt;
    const Key k(key);
    QByteArray out;
    qsizetype i = 0;
    qsizetype p = 2;  // 0-based position of the next pair
    do {
        const int c = hexValue(scrambled, p);
        if (c < 0) return std::nullopt;
        const int x = c ^ static_cast<int>(k.next(i));
        out.append(static_cast<char>(prev < x ? x - prev : x - prev + 255));
        prev = c;
        p += 2;
    } while (p + 1 < scrambled.size());
    return out;
}

}  // namespace Scramble
