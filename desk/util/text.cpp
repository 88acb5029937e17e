/*
 * Trims and cleans text, removes secrets from messages, formats and parses dates, and converts to
 * and from GBK. Encode and decode share one iconv loop, which writes a replacement for input it
 * cannot convert and goes on behind it. The cleaning functions return new strings and leave their
 * argument untouched.
 */
#include "util/text.h"

#include <QRegularExpression>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

// Goes by code value, not by Unicode class, so an ideographic space U+3000 at either end stays. A
// text of blanks only gives an empty one.
QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

namespace util {
QString withoutControls(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F;
        if (!control) out.append(c);
    }
    return out;
}

QString withoutUrlSecrets(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://[^\\s?#]*)[?#]\\S*"));
    static const QRegularExpression secret(QStringLiteral("[?&]?[A-Za-z_]*password=(\"[^\"]*\"?|'[^']*'?|[^&\\s]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // URLs go first, so a password inside a query disappears with it. The second pass takes bare
    // values along with their names: "smspassword=abc&x=1" leaves "&x=1".
    out.replace(url, QStringLiteral("\\1"));
    out.replace(secret, QString());
    return out;
}
}  // namespace util

namespace DateFmt {
QString date(const QDate &d)
{
    return d.toString(QString::fromLatin1(Date));
}
QString time(const QTime &t)
{
    return t.toString(QString::fromLatin1(Time));
}
QString dateTime(const QDateTime &dt)
{
    return dt.toString(QString::fromLatin1(DateTime));
}

QDateTime parseDateTime(const QString &text)
{
    QString s = text.trimmed();
    if (s.size() > 10 && s.at(10) == QLatin1Char('T')) s[10] = QLatin1Char(' ');
    // A dot right after the seconds, at index 19, cuts the text there, along with all that follows
    // it.
    const qsizetype dot = s.indexOf(QLatin1Char('.'), 19);
    if (dot == 19) s.truncate(19);
    QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(DateTime));
    // A bare date of ten characters means midnight; other mismatches return an invalid QDateTime.
    if (!dt.isValid() && s.size() == 10) dt = QDateTime(QDate::fromString(s, QString::fromLatin1(Date)), QTime(0, 0));
    return dt;
}
}  // namespace DateFmt

namespace {
// Converts with iconv; on an unconvertible input character emits `replacement` and skips it.
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement, int unit)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out;
    std::vector<char> buf(4096);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    while (srcLeft > 0) {
        char *dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - dstLeft));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the 4096-byte buffer is full; iconv has moved src on, so the next
            // round continues there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one input unit and go on.
            out.append(replacement);
            size_t skip = std::min<size_t>(static_cast<size_t>(unit), srcLeft);
            src += skip;
            srcLeft -= skip;
            // Puts the converter back into its initial state before it goes on behind the skipped
            // unit.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

namespace Gbk {
QByteArray encode(const QString &s)
{
    // Work on UTF-32 so that an unmappable character (also outside the BMP) is one unit.
    const QList<uint> ucs = s.toUcs4();
    // The code points are passed as they lie in memory, which is UTF-32LE on a little-endian
    // machine.
    QByteArray in(reinterpret_cast<const char *>(ucs.constData()), ucs.size() * 4);
    return convert("CP936", "UTF-32LE", in, QByteArray("?"), 4);
}

QString decode(const QByteArray &bytes)
{
    const QByteArray utf8 = convert("UTF-8", "CP936", bytes, QByteArray("\xEF\xBF\xBD"), 1);
    return QString::fromUtf8(utf8);
}

int byteLength(const QString &s)
{
    return static_cast<int>(encode(s).size());
}
}  // namespace Gbk
