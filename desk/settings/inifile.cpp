#include "settings/inifile.h"

#include "util/text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <climits>

namespace {

bool isBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

}  // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

IniFile::Status IniFile::load()
{
    m_lines.clear();
    m_eol = QStringLiteral("\n");
    m_finalEol = true;
    m_encoding = Encoding::Utf8;
    m_error.clear();

    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink()) {
        m_status = Status::Missing;
        return m_status;
    }
    m_status = Status::Unreadable;
    if (!info.isFile()) {
        m_error = QStringLiteral("not a regular file: %1").arg(m_path);
        return m_status;
    }
    if (info.size() > MaxFileSize) {
        m_error = QStringLiteral("file too large: %1").arg(m_path);
        return m_status;
    }
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        return m_status;
    }
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxFileSize) {
        m_error = QStringLiteral("cannot read %1").arg(m_path);
        return m_status;
    }

    QString text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        m_encoding = Encoding::Utf16LE;
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        const uchar *src = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i) text[i] = QChar(qFromLittleEndian<quint16>(src + 2 * i));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            m_encoding = Encoding::Cp936;
            text = Gbk::decode(bytes);
        }
    }

    // Split at "\r\n", "\n" or a lone "\r"; remember the first line ending to write the same one.
    bool eolSeen = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) continue;
        m_lines.append(parseLine(text.mid(start, i - start)));
        const bool crlf = c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (!eolSeen) {
            m_eol = crlf ? QStringLiteral("\r\n") : QString(c);
            eolSeen = true;
        }
        if (crlf) ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        m_lines.append(parseLine(text.mid(start)));
        m_finalEol = false;
    }
    m_status = Status::Loaded;
    return m_status;
}

bool IniFile::sectionName(const QString &line, QString *name)
{
    const QString t = trimmed(line);
    if (!t.startsWith(QLatin1Char('['))) return false;
    qsizetype close = t.indexOf(QLatin1Char(']'), 1);
    if (close < 0) close = t.size();
    *name = trimmed(t.mid(1, close - 1));
    return true;
}

bool IniFile::keyName(const QString &line, QString *name, QString *rawValue)
{
    const QString t = trimmed(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('['))) return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    *name = trimmed(t.left(eq));
    if (name->isEmpty()) return false;
    if (rawValue) *rawValue = t.mid(eq + 1);
    return true;
}

IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line{text, LineKind::Other, {}};
    QString name;
    if (sectionName(text, &name)) line.kind = LineKind::Section;
    else if (keyName(text, &name, nullptr)) line.kind = LineKind::Key;
    line.name = name.toCaseFolded();
    return line;
}

int IniFile::findSection(const QString &section) const
{
    const QString wanted = trimmed(section).toCaseFolded();
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == LineKind::Section && m_lines.at(i).name == wanted) return i;
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    for (int i = header + 1; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == LineKind::Section) return i;
    return static_cast<int>(m_lines.size());
}

int IniFile::findKey(int header, const QString &key) const
{
    const QString wanted = trimmed(key).toCaseFolded();
    for (int i = header + 1; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        if (l.kind == LineKind::Section) break;
        if (l.kind == LineKind::Key && l.name == wanted) return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const { return value(section, key).has_value(); }

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0) return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0) return std::nullopt;
    QString name, raw;
    keyName(m_lines.at(line).text, &name, &raw);
    return stripQuotes(trimmed(raw));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def, int cap) const
{
    const std::optional<QString> v = value(section, key);
    const QString text = v ? *v : def;
    return cap < 0 ? text : capUnits(text, cap);
}

int IniFile::readInt(const QString &section, const QString &key, int def) const
{
    const std::optional<QString> v = value(section, key);
    if (!v || v->isEmpty()) return def;
    return parseInt(*v);
}

QList<QPair<QString, QString>> IniFile::entries(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    const int header = findSection(section);
    if (header < 0) return out;
    const int end = sectionEnd(header);
    QSet<QString> seen;
    QString name, raw;
    for (int i = header + 1; i < end; ++i) {
        const Line &l = m_lines.at(i);
        if (l.kind != LineKind::Key || seen.contains(l.name)) continue;
        seen.insert(l.name);
        keyName(l.text, &name, &raw);
        out.append({name, stripQuotes(trimmed(raw))});
    }
    return out;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString sec = trimmed(section);
    const QString k = trimmed(key);
    const auto hasBreak = [](const QString &s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); };
    if (sec.isEmpty() || hasBreak(sec) || sec.contains(QLatin1Char(']'))) return false;
    if (k.isEmpty() || hasBreak(k) || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('['))
        || k.startsWith(QLatin1Char(';')))
        return false;

    QString v = value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (isBreak(v.at(i))) {
            v.truncate(i);
            break;
        }
    }

    // Blanks at either end or a pair of quotes around the value would be lost on reading; quoting
    // the value keeps it exactly as given.
    if (stripQuotes(trimmed(v)) != v) v = QLatin1Char('"') + v + QLatin1Char('"');

    int header = findSection(sec);
    if (header < 0) {
        m_lines.append(parseLine(QLatin1Char('[') + sec + QLatin1Char(']')));
        m_lines.append(parseLine(k + QLatin1Char('=') + v));
        return true;
    }
    const int line = findKey(header, k);
    if (line >= 0) {
        QString &old = m_lines[line].text;
        old = old.left(old.indexOf(QLatin1Char('=')) + 1) + v;
        return true;
    }
    // Append after the section's last key line, so comments leading into the next section stay there.
    int insertAt = header + 1;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (m_lines.at(i).kind == LineKind::Key) insertAt = i + 1;
    m_lines.insert(insertAt, parseLine(k + QLatin1Char('=') + v));
    return true;
}

QString IniFile::text() const
{
    QString out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0) out += m_eol;
        out += m_lines.at(i).text;
    }
    if (m_finalEol && !m_lines.isEmpty()) out += m_eol;
    return out;
}

bool IniFile::save()
{
    if (m_status == Status::Unreadable) {
        if (m_error.isEmpty()) m_error = QStringLiteral("cannot read %1").arg(m_path);
        return false;
    }
    const QString content = text();
    QByteArray bytes;
    if (m_encoding == Encoding::Utf16LE) {
        bytes.reserve(2 + content.size() * 2);
        bytes.append('\xFF').append('\xFE');
        for (QChar c : content) {
            const quint16 u = c.unicode();
            bytes.append(static_cast<char>(u & 0xFF)).append(static_cast<char>(u >> 8));
        }
    } else {
        bytes = content.toUtf8();
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, f.errorString());
        return false;
    }
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, f.errorString());
        return false;
    }
    if (m_encoding == Encoding::Cp936) m_encoding = Encoding::Utf8;
    m_status = Status::Loaded;
    m_error.clear();
    return true;
}

int IniFile::parseInt(const QString &text)
{
    const QString t = trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    const qint64 limit = negative ? -static_cast<qint64>(INT_MIN) : INT_MAX;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        if (n > limit) n = limit;
    }
    return static_cast<int>(negative ? -n : n);
}

QString IniFile::capUnits(const QString &text, int cap)
{
    if (cap < 0 || text.size() <= cap) return text;
    qsizetype n = cap;
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

QString IniFile::stripQuotes(const QString &text)
{
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}
