#pragma once
// Recipients and texts of mass sending, without widgets or network: the typed or imported numbers cut into
// requests, and the personal text of one participant.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One participant as mass sending needs them.
struct SmsPerson {
    QString empNo;
    QString name;
    QString seatNo;
    QString mobile;
};

class SmsRecipients {
public:
    // Numbers of one request on the typed-numbers page.
    static constexpr int CustomChunk = 100;

    // Adds typed or imported lines: each is trimmed, then kept when it is a mobile number the gateway
    // takes and was not kept before in this run (a number 150 lines further down still goes once); every
    // other non-empty line is counted as invalid.
    void addLines(const QStringList &lines);

    // True when an already trimmed number goes out as it is: a mobile number the gateway takes, with
    // nothing around it (the gateway's check alone lets a trailing NUL or control character through).
    static bool sendable(const QString &trimmed);

    const QStringList &numbers() const { return numbers_; }
    int invalidCount() const { return invalid_; }
    int duplicateCount() const { return duplicates_; }
    // The kept numbers, CustomChunk to a request, in their order.
    QList<QStringList> chunks() const;
    // For each of chunks(), the lines read to fill it (blank, invalid and repeated ones included): the
    // lines after the one that completed the chunk before, up to the one that completes it; the last chunk
    // also takes the lines after its last number. Typed numbers are paced by the line.
    QList<int> chunkLines() const;

    // The largest number file read.
    static constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
    // The lines of a number file: UTF-8 (with or without its BOM), UTF-16 with its BOM, else GBK; bytes that
    // do not decode become U+FFFD, and so do control characters, so such a line stays no number. Nothing
    // when the path is no regular file, cannot be read or holds more than MaxFileBytes.
    static std::optional<QStringList> readNumberFile(const QString &path);
    static QStringList numberFileLines(const QByteArray &bytes);

    // The text of one participant: the template without its blanks (U+0020), then {CardID}, {EmpNo},
    // {Name}, {SeatNo} and {url} filled in any letter case in one pass (a value holding a placeholder is not
    // filled again).
    static QString personalText(const QString &tpl, const SmsPerson &person, const QString &link);

private:
    QStringList numbers_;
    QList<int> lineOf_;  // for each kept number, the run's line it came from (from 0)
    int lines_ = 0;      // lines read in this run
    QSet<QString> seen_;
    int invalid_ = 0;
    int duplicates_ = 0;
};
