// Tallyo start-up: settings file beside the program, then the database with its schema.

#include "data/dbconnection.h"
#include "data/schema.h"
#include "settings/uglobalvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// Database id of the delivered system: the embedded file is "<id>.db".
constexpr const char *kDatabaseId = "dizozedoz";
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString dir = QCoreApplication::applicationDirPath();

    const QString iniPath = QDir(dir).filePath(QString::fromLatin1(UGlobalvar::FileName));
    const bool hadIni = QFileInfo::exists(iniPath);
    if (!hadIni) {
        if (UGlobalvar::InstallDefaultIni(dir)) {
            out << "Created settings file " << iniPath << "\n";
        } else {
            err << "Cannot write the settings file " << iniPath << "\n";
        }
    }
    UGlobalvar settings;
    const bool read = settings.ReadSysSetIni(dir);
    if ((!read && hadIni) || !settings.lastError().isEmpty()) {
        err << "Settings file " << iniPath << ": " << settings.lastError() << "\n";
    }

    DbConnection conn;
    if (!conn.open(settings.NodeAddress, QString::fromLatin1(kDatabaseId), dir, settings.DbUser,
                   settings.DbPassword, settings.DbSslMode)) {
        err << "Cannot open the database: " << conn.lastError() << "\n";
        return 1;
    }
    if (conn.backend() == Backend::SQLite) {
        out << "Database " << conn.filePath() << "\n";
    } else {
        out << "Database " << kDatabaseId << " on " << settings.NodeAddress << "\n";
    }

    QStringList created;
    QString error;
    if (!Schema::ensureSchema(conn, &created, &error)) {
        err << "Cannot prepare the database: " << error << "\n";
        return 1;
    }
    if (created.isEmpty()) {
        out << "Schema present; nothing created\n";
    } else {
        out << "Created tables: " << created.join(QStringLiteral(", ")) << "\n";
        out << "Created built-in rows: roles 00-04, department 00, one organisation record\n";
    }
    conn.close();
    return 0;
}
