#pragma once
// What the backup dialog's two commands do, without widgets: the default file name, the checks before
// anything runs, and the texts afterwards. The dialog calls the steps in order and runs the middle one
// (the backend call) on a BackgroundJob; tests call them directly.
//
//   backup:  startBackup(typed) -> path or nothing  |  runBackup(path)  |  finishBackup(outcome)
//   restore: startRestore(typed) -> path or nothing |  runRestore(path) |  finishRestore(outcome)
//
// start… shows its own message when it refuses (and the backend is never called); finish… shows the
// success or failure text, the failure with the backend's reason on a second line.

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <functional>

class DatabaseBackup;
class Messenger;

struct BackupOutcome {
    bool ok = false;
    QString reason;  // DatabaseBackup::lastError() on failure
};
Q_DECLARE_METATYPE(BackupOutcome)

class BackupFormLogic {
public:
    using Clock = std::function<QDateTime()>;

    // databaseId: the database id of the connection settings, taken when the dialog is shown.
    BackupFormLogic(Messenger &messenger, DatabaseBackup &backend, const QString &databaseId, Clock clock = {});

    // "vt" and the clock's date and time as the desk writes them, with "-", ":" and blanks made "_",
    // and ".bak": vt2024_01_31_09_05_07.bak. Taken anew at every call.
    QString defaultBackupName() const;

    // The trimmed path, or empty after the empty-path message.
    QString startBackup(const QString &typed);
    // The trimmed path, or empty after the empty-path message or a cancelled confirmation.
    QString startRestore(const QString &typed);
    // The backend calls; safe on the job's thread while the GUI thread waits for them.
    BackupOutcome runBackup(const QString &path);
    BackupOutcome runRestore(const QString &path);
    void finishBackup(const BackupOutcome &outcome);
    void finishRestore(const BackupOutcome &outcome);

    static QString caption() { return QStringLiteral("提示"); }
    static QString backupPathEmptyText() { return QStringLiteral("备份路径不能为空，点击浏览，请先选择备份路径！"); }
    static QString restorePathEmptyText() { return QStringLiteral("恢复文件不能为空，点击浏览，请先选择备份文件！"); }
    static QString confirmRestoreText() { return QStringLiteral("您确定还原数据库吗？原有数据将被覆盖！"); }
    static QString backupDoneText() { return QStringLiteral("系统数据备份成功！"); }
    static QString backupFailedText() { return QStringLiteral("系统数据备份失败，请稍候再试！"); }
    static QString restoreDoneText() { return QStringLiteral("数据库还原成功！"); }
    static QString restoreFailedText() { return QStringLiteral("对不起，数据库还原失败！"); }

private:
    void finish(const BackupOutcome &outcome, const QString &done, const QString &failed);

    Messenger &messenger_;
    DatabaseBackup &backend_;
    QString databaseId_;
    Clock clock_;
};
