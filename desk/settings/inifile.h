#pragma once
// A small INI file reader and writer with the rules of the desk's "vtqd.ini".
//
// Reading: "[section]" lines and "key=value" lines. Section and key names are trimmed and compared
// without regard to letter case; the first matching section, and in it the first matching key, wins.
// A value is the text after the first "=", trimmed, with one pair of matching quotes ('' or "") removed.
//
// Writing: changes go into the loaded lines in place, so comments, other lines and the spelling of
// existing names stay as they are; missing keys and sections are appended. `save()` writes the whole
// file to a temporary file in the same folder and renames it over the old one.
//
// Encodings: a file starting with a UTF-16LE byte-order mark is UTF-16 and stays UTF-16 when saved;
// otherwise valid UTF-8 is read as UTF-8 and anything else as CP936. Saving writes UTF-8.
//
// Damage: a file that is no regular file, too large, not readable, not valid in any of these encodings,
// holds control characters (NUL included), ends inside a character or inside a line, or holds text but
// no setting is Unreadable: nothing of it is used and `save()` never replaces it. Lines that are no
// section, key or comment elsewhere in an intact file are ignored, as the profile functions do.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class IniFile {
public:
    enum class Status { Missing, Loaded, Unreadable };
    // Why a file is Unreadable.
    enum class Problem {
        None,
        Folder,          // a folder in the file's place
        NotRegularFile,  // a device, a pipe or another special file
        TooLarge,
        CannotRead,     // the system refused to open or read it (see errorString)
        OddUtf16,       // UTF-16 with an odd number of bytes: cut short
        BadUtf16,       // a lone surrogate
        TruncatedUtf8,  // valid UTF-8 up to a character cut off at the end
        BadEncoding,    // neither UTF-8 nor CP936
        NulCharacter,
        ControlCharacter,  // another control character than tab, CR, LF
        TruncatedLine,     // the last line, without a line end, is no section, key or comment
        NoSettings,        // text without any section or key
    };
    enum class Encoding { Utf8, Utf16LE, Cp936 };

    // Files larger than this are not settings files; they are refused rather than read into memory.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    explicit IniFile(const QString &path);

    // Reads the file. A missing file leaves an empty document (status Missing) that `save()` creates.
    Status load();
    Status status() const { return m_status; }
    Encoding encoding() const { return m_encoding; }
    const QString &path() const { return m_path; }
    QString errorString() const { return m_error; }
    Problem problem() const { return m_problem; }
    // Line (from 1) where the problem was found; 0 when it concerns the whole file.
    int problemLine() const { return m_problemLine; }

    bool contains(const QString &section, const QString &key) const;
    // The value as read (trimmed, quotes stripped), no length cap; nullopt when the key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Text rule: a missing key gives `def`; the result is cut to `cap` UTF-16 units (cap < 0: no cap).
    QString readString(const QString &section, const QString &key, const QString &def, int cap = -1) const;
    // Integer rule: a missing key or an empty value gives `def`, otherwise see `parseInt`.
    int readInt(const QString &section, const QString &key, int def) const;
    // Every key of the first matching section, in file order (first spelling of each name only).
    QList<QPair<QString, QString>> entries(const QString &section) const;

    // Sets a value in memory. The value is cut at its first line break, since a line ends a value;
    // what is left reads back unchanged (a value with outer blanks or quotes is written quoted).
    // Refuses (false) a section or key name that could not be read back as the same name.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Writes the document (temporary file + rename). False when the file cannot be written, or when
    // the file could not be read (so that a save never replaces content it did not see).
    bool save();

    // The current text of the document, as `save()` would write it (before encoding).
    QString text() const;

    // Sign, then decimal digits up to the first non-digit; no digits give 0. Saturates at the int range.
    static int parseInt(const QString &text);
    // At most `cap` UTF-16 units, one fewer when the cut would split a surrogate pair.
    static QString capUnits(const QString &text, int cap);
    // Removes one pair of matching quotes around the whole text.
    static QString stripQuotes(const QString &text);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        QString text;
        LineKind kind = LineKind::Other;
        QString name;  // case-folded section or key name
    };
    static Line parseLine(const QString &text);
    Status refuse(Problem problem, const QString &error, int line = 0);
    // Decodes the file's bytes; false (with the problem set) when they are no text of a known encoding.
    bool decode(const QByteArray &bytes, QString *text);
    // Refuses control characters other than tab, CR and LF.
    bool checkCharacters(const QString &text);
    // On the split lines: refuses a cut-off last line, and text that holds no setting at all.
    bool checkLines();

    // Index of the first line of the first section named `section`'s header, or -1.
    int findSection(const QString &section) const;
    // Index of the first key line named `key` in the section whose header is at `header`, or -1.
    int findKey(int header, const QString &key) const;
    // One past the last line that belongs to the section whose header is at `header`.
    int sectionEnd(int header) const;
    static bool sectionName(const QString &line, QString *name);
    static bool keyName(const QString &line, QString *name, QString *rawValue);

    QString m_path;
    QList<Line> m_lines;
    QString m_eol = QStringLiteral("\n");
    bool m_finalEol = true;
    Status m_status = Status::Missing;
    Encoding m_encoding = Encoding::Utf8;
    QString m_error;
    Problem m_problem = Problem::None;
    int m_problemLine = 0;
};
