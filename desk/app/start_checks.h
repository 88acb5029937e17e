#pragma once
// Checks of start-up that come before the login: the settings file and the embedded database file.
// No widget: the findings go through the context's messenger and a line on stderr.

#include <QString>

class AppContext;
class QTextStream;

namespace StartChecks {

// Reads "vtqd.ini" from the program folder into ctx.settings, first writing the shipped default file
// when nothing is there. A file that exists but cannot be used, and protected values that cannot be
// decrypted, are named on `err` and in one message (caption "提示", warning icon); the desk then goes on
// with the defaults and never writes that file.
void readSettings(AppContext &ctx, QTextStream &err);

// The one message about a damaged settings file or unreadable protected values; empty when there is
// nothing to say. iniPath names the file.
QString settingsMessage(const QString &iniPath, const QString &fileProblem, const QStringList &unreadableSecrets,
                        bool keyFileTooOpen, const QString &keyFilePath);

// When the fields name the embedded database and its file exists, checks the file read-only. False for
// a damaged file, after its message (caption "错误信息", error icon) and a line on `err`: start-up ends
// with exit code 1 and the file stays exactly as it was. A missing file passes (the first open creates
// it); a PostgreSQL server is left to the login.
bool checkDatabase(AppContext &ctx, QTextStream &err);

// The start-up message for a damaged database file; bySqlite: the error is SQLite's own text.
QString damagedDatabaseText(const QString &file, const QString &error, bool bySqlite);
// The login's message for an embedded database file that does not open.
QString databaseOpenFailedText(const QString &file, const QString &error);

}  // namespace StartChecks
