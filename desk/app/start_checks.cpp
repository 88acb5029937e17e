/*
 * Loads the settings and checks the embedded database file, reporting to the given stream and,
 * where the context has a messenger, in a message box. readSettings() fills ctx.settings and
 * passes the problems found there to settingsMessage(), which joins them into one text.
 * checkDatabase() returns false for a damaged file and otherwise lets the start go on. The text
 * functions work on their arguments alone.
 */
#include "app/start_checks.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "data/sqlite_file_check.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace StartChecks {

void readSettings(AppContext &ctx, QTextStream &err)
{
    const QString dir = ctx.s_DefaultDir;
    const QString iniPath = QDir(dir).filePath(QString::fromLatin1(UGlobalvar::FileName));
    const QFileInfo there(iniPath);
    // exists() follows a link and is false when its target is missing. The isSymLink() test keeps
    // such a dangling link from being taken for an absent file and having the default file
    // installed in its place.
    if (!there.exists() && !there.isSymLink()) {
        if (UGlobalvar::InstallDefaultIni(dir))
            err << "Created settings file " << iniPath << "\n";
        else
            err << "Cannot write the settings file " << iniPath << "\n";
    }
    UGlobalvar &s = ctx.settings;
    s.ReadSysSetIni(dir);
    if (!s.lastError().isEmpty()) err << "Settings file " << iniPath << ": " << s.lastError() << "\n";
    // Pushes the lines out before the message box, which may wait for the user.
    err.flush();

    const QString text =
        settingsMessage(iniPath, s.fileProblem(), s.unreadableSecrets(), s.keyFileTooOpen(), s.keyFilePath());
    if (!text.isEmpty() && ctx.hasMessenger()) ctx.messenger().warning(text, QStringLiteral("提示"));
}

QString settingsMessage(const QString &iniPath, const QString &fileProblem, const QStringList &unreadableSecrets,
                        bool keyFileTooOpen, const QString &keyFilePath)
{
    QStringList parts;
    if (!fileProblem.isEmpty()) {
        parts << QStringLiteral("设置文件无法使用：%1\n原因：%2\n本次运行使用默认设置，程序不会改写这个文件。"
                                "请修复或删除它（删除后下次启动会写入默认设置文件）。")
                     .arg(QDir::toNativeSeparators(iniPath), fileProblem);
    }
    if (!unreadableSecrets.isEmpty()) {
        QString t = QStringLiteral("设置文件 %1 中以下受保护的值无法解密，本次按空值使用：%2。")
                        .arg(QDir::toNativeSeparators(iniPath), unreadableSecrets.join(QStringLiteral("、")));
        // The key file is mentioned only along with the values that could not be decrypted; an
        // open key file alone produces no message.
        if (keyFileTooOpen) {
            t += QStringLiteral("\n密钥文件 %1 可被其他用户读取，且无法改为仅本人可读，已拒绝使用。")
                     .arg(QDir::toNativeSeparators(keyFilePath));
        }
        parts << t;
    }
    return parts.join(QStringLiteral("\n\n"));
}

bool checkDatabase(AppContext &ctx, QTextStream &err)
{
    const QString file = ctx.embeddedDatabaseFile();
    if (file.isEmpty()) return true;
    const SqliteFileCheck check = SqliteFileCheck::run(file);
    // Every result other than Damaged passes, and the context is told which file was checked.
    if (check.result != SqliteFileCheck::Result::Damaged) {
        ctx.setDatabaseChecked(file);
        return true;
    }
    err << "Database file " << file << " cannot be used: " << check.error << "\n";
    err.flush();
    if (ctx.hasMessenger())
        ctx.messenger().error(damagedDatabaseText(file, check.error, check.bySqlite), QStringLiteral("错误信息"));
    return false;
}

QString damagedDatabaseText(const QString &file, const QString &error, bool bySqlite)
{
    // Passing all three values in one arg() call replaces the markers in a single pass, so a "%2"
    // inside the path or the error text stays as it is.
    return QStringLiteral("数据库文件已损坏或无法读取：%1\n%2%3\n程序没有改动这个文件，现在退出。"
                          "请用备份替换它，或把它移走后重新启动（将新建一个空数据库）。")
        .arg(QDir::toNativeSeparators(file), bySqlite ? QStringLiteral("SQLite 错误：") : QStringLiteral("原因："),
             error);
}

QString databaseOpenFailedText(const QString &file, const QString &error)
{
    return QStringLiteral("无法打开数据库文件：%1\n错误：%2").arg(QDir::toNativeSeparators(file), error);
}

}  // namespace StartChecks
