#pragma once
// Small text helpers shared by the whole desk.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Removes every character up to U+0020 at both ends (the desk's meaning of "trimmed").
QString trimmed(const QString &s);

// The desk's one place for date and time formats: "yyyy-MM-dd" and "HH:mm:ss".
namespace DateFmt {
inline constexpr const char *Date = "yyyy-MM-dd";
inline constexpr const char *Time = "HH:mm:ss";
inline constexpr const char *DateTime = "yyyy-MM-dd HH:mm:ss";
QString date(const QDate &d);
QString time(const QTime &t);
QString dateTime(const QDateTime &dt);
// Reads "yyyy-MM-dd HH:mm:ss", also with a "T" between date and time or fractional seconds.
QDateTime parseDateTime(const QString &s);
}  // namespace DateFmt

// GBK (code page 936) conversion for the peers that need those bytes.
namespace Gbk {
// Unmappable characters become "?".
QByteArray encode(const QString &s);
// Invalid sequences become U+FFFD.
QString decode(const QByteArray &bytes);
// Number of CP936 bytes the text takes.
int byteLength(const QString &s);
}  // namespace Gbk
