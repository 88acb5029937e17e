#pragma once
// Small text helpers shared by the whole desk.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Removes every character up to U+0020 at both ends (the desk's meaning of "trimmed").
QString trimmed(const QString &s);

namespace util {
// The text without its C0 control characters and DEL, keeping TAB, CR and LF: typed or imported text is
// passed through this before it is stored or sent, so a stray escape or NUL never reaches a peer.
// Everything else stays, C1 controls such as U+0085 included.
QString withoutControls(const QString &s);

// The text with what may carry a secret removed, for texts that are shown or logged (network errors
// quote the address they asked, with its query):
// - of every URL ("scheme://..."), the query and the fragment: from the first "?" or "#" to the next
//   blank. Only a blank ends them, as the SMS gateway's encoding leaves quotes in a password as they are;
//   a quote or bracket closing the URL goes with them.
// - every bare "password=" value (any letter case, also "smspassword=", with a "?" or "&" before it):
//   to the next blank or "&", or a quoted value to its closing quote (to the end without one).
QString withoutUrlSecrets(const QString &text);
}  // namespace util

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
