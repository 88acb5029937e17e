/*
 * Reads a settings file into a list of lines, answers lookups from that list and writes it back.
 * Each line keeps its original text beside a kind and a case-folded name, so comments, blank lines
 * and untouched entries survive a save. load() runs decoding, character checks, splitting and line
 * checks in that order, and the first failure ends in refuse(), which empties the list and blocks
 * save(). setValue() changes only the list in memory; the disk changes when save() commits. Where
 * a section or key occurs twice, the first one counts.
 */
#include "settings/inifile.h"

#include "util/text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <climits>
#include <utility>

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Only the checks on the whole file use this test. To keyName() a line such as "#a=1" is still a
// key named "#a", because it turns away ";" but not "#".
bool isComment(const QString &trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';')) || trimmedLine.startsWith(QLatin1Char('#'));
}

// Line number (from 1) of the character at `index`; a lone CR counts as a line end as well.
int lineAt(const QString &text, qsizetype index)
{
    int line = 1;
    for (qsizetype i = 0; i < index && i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            ++line;
        else if (text.at(i) == QLatin1Char('\r') && (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')))
            ++line;
    }
    return line;
}

// True when the bytes are valid UTF-8 but for a multi-byte character cut off at the very end.
bool endsInsideUtf8(const QByteArray &bytes)
{
    qsizetype i = bytes.size();
    int continuation = 0;
    // Steps back over at most three continuation bytes to reach the lead byte of the last
    // character.
    while (i > 0 && continuation < 3 && (static_cast<uchar>(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0) return false;
    const uchar lead = static_cast<uchar>(bytes[i - 1]);
    int length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // For a file ending in E4 BD, one continuation byte follows a lead that announces three bytes,
    // and 1 + 1 < 3 means the character is cut. With E4 BD A0 it is 2 + 1 = 3, so the character is
    // complete. Length 0 means the byte cannot start a multi-byte character.
    if (length == 0 || continuation + 1 >= length) return false;
    // Everything before the cut character must decode without error; otherwise GBK text that
    // happens to end in such bytes would pass for truncated UTF-8.
    QStringDecoder head(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    head.decode(bytes.left(i - 1));
    return !head.hasError();
}

}  // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

// Every field is reset first, so an object can be loaded again without traces of the previous
// read. A file that does not exist is Missing, not Unreadable, and save() may then create it. An
// empty file loads with no lines.
IniFile::Status IniFile::load()
{
    m_lines.clear();
    m_eol = QStringLiteral("\n");
    m_finalEol = true;
    m_encoding = Encoding::Utf8;
    m_error.clear();
    m_problem = Problem::None;
    m_problemLine = 0;

    const QFileInfo info(m_path);
    // A link whose target is gone does not exist either, but it is not taken for a missing file:
    // it goes on to the regular-file test and is refused there.
    if (!info.exists() && !info.isSymLink()) {
        m_status = Status::Missing;
        return m_status;
    }
    if (info.isDir()) return refuse(Problem::Folder, QStringLiteral("a folder, not a settings file: %1").arg(m_path));
    if (!info.isFile()) return refuse(Problem::NotRegularFile, QStringLiteral("not a regular file: %1").arg(m_path));
    if (info.size() > MaxFileSize) return refuse(Problem::TooLarge, QStringLiteral("file too large: %1").arg(m_path));
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(Problem::CannotRead, QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString()));
    // The size was checked before opening, but the file may have grown since. Asking for one byte
    // more than allowed reveals that without reading an endless amount.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        return refuse(Problem::CannotRead, QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString()));
    if (bytes.size() > MaxFileSize) return refuse(Problem::TooLarge, QStringLiteral("file too large: %1").arg(m_path));

    QString text;
    // Both helpers call refuse() themselves before returning false, so the status is already set.
    if (!decode(bytes, &text) || !checkCharacters(text)) return m_status;

    // Split at "\r\n", "\n" or a lone "\r"; remember the first line ending to write the same one.
    bool eolSeen = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) continue;
        m_lines.append(parseLine(text.mid(start, i - start)));
        const bool crlf = c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (!eolSeen) {
            // Later line ends may differ, yet text() joins all lines with this one, so a file with
            // mixed endings is unified on saving.
            m_eol = crlf ? QStringLiteral("\r\n") : QString(c);
            eolSeen = true;
        }
        // Skips the LF of a pair, which would otherwise produce an empty extra line.
        if (crlf) ++i;
        start = i + 1;
    }
    // Text is left over only when the last line has no line end. "a=1\r\nb=2" has 8 characters and
    // start is 5, so "b=2" becomes the last line. A file that ends with a break gets no empty line
    // added.
    if (start < text.size()) {
        m_lines.append(parseLine(text.mid(start)));
        m_finalEol = false;
    }
    if (!checkLines()) return m_status;
    m_status = Status::Loaded;
    return m_status;
}

// Sets the Unreadable state in one place. The lines are dropped so that lookups find nothing and
// callers get their defaults, and a line number of 0 leaves the number out of the message.
IniFile::Status IniFile::refuse(Problem problem, const QString &error, int line)
{
    m_lines.clear();
    m_problem = problem;
    m_problemLine = line;
    m_error = line > 0 ? QStringLiteral("%1 (line %2)").arg(error).arg(line) : error;
    m_status = Status::Unreadable;
    return m_status;
}

// Tries UTF-16 by its byte order mark, then strict UTF-8, then CP936. UTF-8 has to come before
// CP936, which accepts many UTF-8 byte pairs as different characters and would give garbled text
// without an error.
bool IniFile::decode(const QByteArray &bytes, QString *text)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        m_encoding = Encoding::Utf16LE;
        if (bytes.size() % 2 != 0) {
            refuse(Problem::OddUtf16, QStringLiteral("UTF-16 file with an odd number of bytes: %1").arg(m_path));
            return false;
        }
        // The length is even here, so the division is exact: 10 bytes are the 2-byte mark and 4
        // units.
        const qsizetype units = (bytes.size() - 2) / 2;
        text->resize(units);
        for (qsizetype i = 0; i < units; ++i) (*text)[i] = QChar(qFromLittleEndian<quint16>(data + 2 + 2 * i));
        for (qsizetype i = 0; i < units; ++i) {
            const QChar c = text->at(i);
            // A high surrogate needs a low one right after it. The loop skips the second half of
            // each good pair, so a low surrogate met here stands alone and is refused.
            const bool paired =
                c.isHighSurrogate() ? i + 1 < units && text->at(i + 1).isLowSurrogate() : !c.isLowSurrogate();
            if (!paired) {
                refuse(Problem::BadUtf16, QStringLiteral("invalid UTF-16 in %1").arg(m_path), lineAt(*text, i));
                return false;
            }
            if (c.isHighSurrogate()) ++i;
        }
        return true;
    }

    // The stateless decoder reports an incomplete character at the end as an error instead of
    // holding it back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(bytes);
    if (!utf8.hasError()) return true;
    // This test must precede the CP936 attempt, which could accept a cut UTF-8 file as other
    // characters.
    if (endsInsideUtf8(bytes)) {
        refuse(Problem::TruncatedUtf8, QStringLiteral("the file ends inside a UTF-8 character: %1").arg(m_path),
               lineAt(*text, text->size()));
        return false;
    }
    m_encoding = Encoding::Cp936;
    *text = Gbk::decode(bytes);
    // CP936 maps no byte sequence to U+FFFD, so one in the result marks a sequence it does not have.
    const qsizetype bad = text->indexOf(QChar(QChar::ReplacementCharacter));
    if (bad >= 0) {
        refuse(Problem::BadEncoding, QStringLiteral("neither UTF-8 nor GBK text: %1").arg(m_path), lineAt(*text, bad));
        return false;
    }
    return true;
}

// Tab, CR and LF are the only characters below 0x20 that may appear. The first other one refuses
// the whole file, with its line number.
bool IniFile::checkCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 || c == u'\t' || c == u'\r' || c == u'\n') continue;
        if (c == 0)
            refuse(Problem::NulCharacter, QStringLiteral("NUL character in %1").arg(m_path), lineAt(text, i));
        else
            refuse(Problem::ControlCharacter, QStringLiteral("control character in %1").arg(m_path), lineAt(text, i));
        return false;
    }

    return true;
}

bool IniFile::checkLines()
{
    // A last line without its line end that is neither blank, a comment, a closed section header nor a
    // key: the file was cut short inside that line.
    if (!m_finalEol) {
        // The list cannot be empty here, because load() clears m_finalEol only after appending a
        // last line.
        const Line &l = m_lines.constLast();
        const QString last = trimmed(l.text);
        // Without a line end, "port" and "[serv" count as cut while "port=80" passes. The bracket
        // is tested separately because sectionName() accepts a header that is never closed.
        const bool cut = l.kind == LineKind::Other || (l.kind == LineKind::Section && !last.contains(QLatin1Char(']')));
        if (!last.isEmpty() && !isComment(last) && cut) {
            refuse(Problem::TruncatedLine, QStringLiteral("the last line is cut short: %1").arg(m_path),
                   static_cast<int>(m_lines.size()));
            return false;
        }
    }

    // Text that holds not one section or key is some other file in the settings file's place.
    bool anyText = false;
    for (const Line &l : std::as_const(m_lines)) {
        const QString line = trimmed(l.text);
        if (line.isEmpty() || isComment(line)) continue;
        // One section or key is enough. A file holding nothing but blanks and comments also
        // passes, as anyText then stays false.
        if (l.kind != LineKind::Other) return true;
        anyText = true;
    }
    if (anyText) {
        refuse(Problem::NoSettings, QStringLiteral("no section or key in %1").arg(m_path));
        return false;
    }
    return true;
}

// The name is the trimmed text between the brackets, and whatever follows the closing one is
// ignored: "[ Main ] x" gives "Main". Without a closing bracket the name runs to the end of the
// line.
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
    // Turns away lines without "=" (-1) and lines that start with it (0), which have no name.
    if (eq <= 0) return false;
    *name = trimmed(t.left(eq));
    if (name->isEmpty()) return false;
    // The value is everything after the first "=", untrimmed and with its quotes: "a = b=c" gives
    // the name "a" and the raw value " b=c". Callers trim and strip it; parseLine() passes null
    // because it needs only the name.
    if (rawValue) *rawValue = t.mid(eq + 1);
    return true;
}

// The text is stored unchanged for saving, and the folded name serves lookups that ignore case. A
// line that is neither section nor key stays Other.
IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line{text, LineKind::Other, {}};
    QString name;
    if (sectionName(text, &name))
        line.kind = LineKind::Section;
    else if (keyName(text, &name, nullptr))
        line.kind = LineKind::Key;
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

// Returns the index just past the section, which is the next header or the end of the list.
int IniFile::sectionEnd(int header) const
{
    for (int i = header + 1; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == LineKind::Section) return i;
    return static_cast<int>(m_lines.size());
}

// Expects the index of a section header, which callers check first: with -1 the search would begin
// at the top of the file. It stops at the next header, so keys under a second section of the same
// name are not found.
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

bool IniFile::contains(const QString &section, const QString &key) const
{
    return value(section, key).has_value();
}

// Keeps a missing entry (nullopt) apart from an empty one such as "key=". The line is parsed again
// because the stored name is folded and the value is not stored separately. Blanks are trimmed
// before the quotes are removed, so blanks inside quotes survive.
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
    // The default replaces a missing entry but not an empty one. The cap applies to the default as
    // well, and a negative cap means no limit.
    const QString text = v ? *v : def;
    return cap < 0 ? text : capUnits(text, cap);
}

int IniFile::readInt(const QString &section, const QString &key, int def) const
{
    const std::optional<QString> v = value(section, key);
    // Unlike readString(), an empty value also gives the default. Text without leading digits does
    // not: "abc" reads as 0.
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
        // Skipping repeated names makes the list agree with value(), which also takes the first.
        // Names are compared folded but returned as spelled in the file.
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
    const auto hasBreak = [](const QString &s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
    };
    // Names that would not read back as the same section or key are refused before anything
    // changes.
    if (sec.isEmpty() || hasBreak(sec) || sec.contains(QLatin1Char(']'))) return false;
    if (k.isEmpty() || hasBreak(k) || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) ||
        k.startsWith(QLatin1Char(';')))
        return false;

    // A value has to fit on one line, so it ends at its first break: "a\nb" is stored as "a". The
    // rest would otherwise become a line of its own.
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
        // Only the part after the first "=" is replaced, so the key's spelling and indentation
        // stay, and the stored kind and name remain right. "Port = 80" set to 90 becomes "Port
        // =90".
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

// Joins the lines with the remembered line end and closes with one only if the file did, so an
// unedited file with uniform line ends gives its text back.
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
    // After a refused load the list is empty, and writing it would wipe out the file's real
    // content.
    if (m_status == Status::Unreadable) {
        if (m_error.isEmpty()) m_error = QStringLiteral("cannot read %1").arg(m_path);
        return false;
    }
    const QString content = text();
    QByteArray bytes;
    if (m_encoding == Encoding::Utf16LE) {
        bytes.reserve(2 + content.size() * 2);
        // Writes the mark and the low byte first, the form decode() recognises on the next load.
        bytes.append('\xFF').append('\xFE');
        for (QChar c : content) {
            const quint16 u = c.unicode();
            bytes.append(static_cast<char>(u & 0xFF)).append(static_cast<char>(u >> 8));
        }
    } else {
        // Text read as CP936 is written as UTF-8 too.
        bytes = content.toUtf8();
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, f.errorString());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure here
    // leaves the old settings in place.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, f.errorString());
        return false;
    }
    // The switch waits for the commit, so after a failed save the object still describes the file
    // on disk.
    if (m_encoding == Encoding::Cp936) m_encoding = Encoding::Utf8;
    m_status = Status::Loaded;
    m_error.clear();
    return true;
}

// Reads an optional sign and the digits after it and stops at the first other character: "12ab"
// gives 12, and "-" or an empty text gives 0. Values out of range end at the nearest int, so
// "99999999999" gives 2147483647.
int IniFile::parseInt(const QString &text)
{
    const QString t = trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // The negative limit is one larger, 2147483648, so that INT_MIN itself can be read.
    const qint64 limit = negative ? -static_cast<qint64>(INT_MIN) : INT_MAX;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        // Clamping after every digit keeps n small enough that the next multiplication by 10 fits
        // 64 bits, however many digits follow.
        if (n > limit) n = limit;
    }
    return static_cast<int>(negative ? -n : n);
}

QString IniFile::capUnits(const QString &text, int cap)
{
    if (cap < 0 || text.size() <= cap) return text;
    qsizetype n = cap;
    // Steps back one unit rather than split a surrogate pair. With a cap of 3 and a pair at
    // indexes 2 and 3, two units are kept.
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

// Removes one pair of equal quotes, single or double, and leaves unequal ends or a lone quote
// alone. Only the outer pair goes, so a value that setValue() wrapped comes back with its own
// quotes.
QString IniFile::stripQuotes(const QString &text)
{
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}
