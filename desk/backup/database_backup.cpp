/*
 * Holds what the SQLite and PostgreSQL backups share: choosing the backend, checking paths,
 * copying a chosen file aside and putting a finished backup in place. A backup resolves its
 * target, writes to a name from tempTargetFor and ends in commitFile. A restore resolves its
 * source and works on the result of privateCopy. Failures go through fail, which stores the reason
 * and returns false, so a caller can pass the result straight on.
 */
#include "backup/database_backup.h"

#include "backup/pg_backup.h"
#include "backup/sqlite_backup.h"
#include "data/dbconnection.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool hasControlCharacters(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// fsync on a file or a folder; false when it cannot be opened or synced.
bool syncPath(const QString &path, bool folder)
{
    // O_DIRECTORY makes the open fail on anything but a folder, and a folder can be opened for
    // reading only, hence the two modes.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

DatabaseBackup::~DatabaseBackup() = default;

DatabaseBackup::PrivateCopy::~PrivateCopy()
{
    // The check matters: QDir with an empty path means the current folder, which would otherwise
    // be deleted with all it holds.
    if (!dir.isEmpty()) QDir(dir).removeRecursively();
}

std::unique_ptr<DatabaseBackup> DatabaseBackup::create(const DbConnection &live, const BackupOptions &options)
{
    // Every backend other than SQLite is handled as PostgreSQL, so a third kind would need its own
    // branch here.
    if (live.backend() == Backend::SQLite) return std::make_unique<SqliteBackup>(live.filePath(), options);
    return std::make_unique<PgBackup>(live, options);
}

QString DatabaseBackup::notABackupText()
{
    return QStringLiteral("所选文件不是本系统的备份文件。");
}

QString DatabaseBackup::damagedText()
{
    return QStringLiteral("备份文件已损坏。");
}

QString DatabaseBackup::newerText()
{
    return QStringLiteral("备份文件由较新版本的本程序生成，无法还原。");
}

QString DatabaseBackup::otherBackendText()
{
    return QStringLiteral("备份文件来自另一种数据库，无法还原到当前数据库。");
}

QString DatabaseBackup::folderNotWritableText()
{
    return QStringLiteral("备份文件夹不可写入。");
}

QString DatabaseBackup::timeoutText()
{
    return QStringLiteral("操作超时，已中止。");
}

QString DatabaseBackup::resolvePath(const QString &typed, bool writing)
{
    const QString path = trimmed(typed);
    if (path.isEmpty()) {
        fail(QStringLiteral("路径为空。"));
        return {};
    }
    if (hasControlCharacters(path)) {
        fail(QStringLiteral("路径含有控制字符。"));
        return {};
    }
    // An absolute path passes through unchanged. With the program in /opt/desk, "../b/x.bak"
    // becomes /opt/desk/../b/x.bak and is then cleaned to /opt/b/x.bak.
    const QString abs = QDir::cleanPath(QDir(options_.programDir).absoluteFilePath(path));
    const QFileInfo fi(abs);
    if (fi.isDir()) {
        fail(QStringLiteral("所选路径是一个文件夹，请指定文件名。"));
        return {};
    }
    if (!fi.absoluteDir().exists()) {
        fail(QStringLiteral("所选文件夹不存在。"));
        return {};
    }
    if (writing) {
        // Only the folder is made canonical, since the target may not exist yet and a missing file
        // has no canonical path. A folder reached through a symbolic link thus still compares
        // equal to the live file's folder.
        const QString canonicalTarget =
            QFileInfo(fi.absoluteDir().canonicalPath() + QLatin1Char('/') + fi.fileName()).absoluteFilePath();
        for (const QString &live : liveFiles_) {
            const QFileInfo li(live);
            const QString canonicalLive =
                QFileInfo(li.absoluteDir().canonicalPath() + QLatin1Char('/') + li.fileName()).absoluteFilePath();
            // SQLite keeps these companions beside the database: for /d/desk.db the names
            // /d/desk.db-wal, -shm and -journal are refused as well.
            for (const QString &suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
                if (canonicalTarget == canonicalLive + suffix) {
                    fail(QStringLiteral("不能备份到正在使用的数据库文件。"));
                    return {};
                }
            }
        }
    } else if (!fi.isFile()) {
        fail(QStringLiteral("所选文件不存在。"));
        return {};
    }
    return abs;
}

std::unique_ptr<DatabaseBackup::PrivateCopy> DatabaseBackup::privateCopy(const QString &file)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tallyo-restore-XXXXXX"));  // made 0700
    if (!tmp.isValid()) {
        fail(QStringLiteral("无法建立临时文件夹。"));
        return nullptr;
    }
    // From here the holder owns the folder, so every early return below deletes it together with a
    // half-written copy.
    tmp.setAutoRemove(false);
    auto copy = std::make_unique<PrivateCopy>();
    copy->dir = tmp.path();
    copy->file = tmp.filePath(QStringLiteral("restore.bak"));
    QFile in(file);
    QFile out(copy->file);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("无法读取所选文件：") + in.errorString());
        return nullptr;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("无法建立临时文件。"));
        return nullptr;
    }
    // The rights are narrowed before the first byte of data is written.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray chunk;
    // Reads up to 1 MiB at a time. An empty chunk means either the end of the file or a read
    // error, which is why the error state is asked for after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            fail(QStringLiteral("无法写入临时文件：") + out.errorString());
            return nullptr;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        fail(QStringLiteral("无法读取所选文件：") + in.errorString());
        return nullptr;
    }
    return copy;
}

bool DatabaseBackup::commitFile(const QString &tempFile, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    // The order counts: syncing first keeps the target's name from pointing at data that has not
    // reached the disk. The rename replaces an existing target in one step.
    if (!syncPath(tempFile, false) ||
        ::rename(QFile::encodeName(tempFile).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tempFile);
        return fail(folderNotWritableText());
    }
    // The rename itself is made durable by syncing the folder; a failure here leaves a complete file.
    syncPath(folder, true);
    return true;
}

QString DatabaseBackup::tempTargetFor(const QString &target)
{
    const QFileInfo fi(target);
    // Staying in the target's folder keeps the later rename within one file system. x.bak gives
    // ".x.bak.", 32 hexadecimal digits and ".tmp".
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
}
