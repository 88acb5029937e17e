/*
 * Turns the text typed in the backup dialog into a checked path, calls the database backend with
 * it and reports how that ended. A start method yields the path to go on with, a run method packs
 * the backend's answer into a BackupOutcome, and a finish method turns that outcome into one
 * message. An empty path means stop, and the operator has by then seen a message or declined the
 * question.
 */
#include "backup/backup_form_logic.h"

#include "app/messenger.h"
#include "backup/database_backup.h"
#include "util/text.h"

BackupFormLogic::BackupFormLogic(Messenger &messenger, DatabaseBackup &backend, const QString &databaseId, Clock clock)
    : messenger_(messenger), backend_(backend), databaseId_(databaseId), clock_(std::move(clock))
{
    if (!clock_) clock_ = [] { return QDateTime::currentDateTime(); };
}

QString BackupFormLogic::defaultBackupName() const
{
    QString stamp = DateFmt::dateTime(clock_());
    for (const QChar c : {QLatin1Char('-'), QLatin1Char(':'), QLatin1Char(' ')}) stamp.replace(c, QLatin1Char('_'));
    return QStringLiteral("vt") + stamp + QStringLiteral(".bak");
}

QString BackupFormLogic::startBackup(const QString &typed)
{
    const QString path = trimmed(typed);
    if (path.isEmpty()) messenger_.info(backupPathEmptyText(), caption());
    return path;
}

QString BackupFormLogic::startRestore(const QString &typed)
{
    const QString path = trimmed(typed);
    if (path.isEmpty()) {
        messenger_.info(restorePathEmptyText(), caption());
        return {};
    }
    // The question comes after the empty check, so nobody is asked to confirm a restore without a
    // file.
    if (!messenger_.confirm(confirmRestoreText(), caption())) return {};
    return path;
}

BackupOutcome BackupFormLogic::runBackup(const QString &path)
{
    const bool ok = backend_.BackupDatabase(databaseId_, path);
    // The reason is copied here, straight after the call, because the backend holds just one error
    // text and a later call can replace it.
    return {ok, ok ? QString() : backend_.lastError()};
}

BackupOutcome BackupFormLogic::runRestore(const QString &path)
{
    const bool ok = backend_.RestoreDatabase(databaseId_, path);
    return {ok, ok ? QString() : backend_.lastError()};
}

void BackupFormLogic::finishBackup(const BackupOutcome &outcome)
{
    finish(outcome, backupDoneText(), backupFailedText());
}

void BackupFormLogic::finishRestore(const BackupOutcome &outcome)
{
    finish(outcome, restoreDoneText(), restoreFailedText());
}

void BackupFormLogic::finish(const BackupOutcome &outcome, const QString &done, const QString &failed)
{
    // Both endings use an information message; a failure without a reason shows the failure text
    // alone, with no blank second line.
    if (outcome.ok)
        messenger_.info(done, caption());
    else
        messenger_.info(outcome.reason.isEmpty() ? failed : failed + QLatin1Char('\n') + outcome.reason, caption());
}
