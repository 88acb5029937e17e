#pragma once
// A backend that records its calls and answers as told; `during` runs inside a call, on the job's
// thread (a test holds the call there to look at the dialog while it runs).

#include "backup/database_backup.h"

#include <QMutex>
#include <QStringList>

#include <functional>

namespace backuptest {

class FakeBackup : public DatabaseBackup {
public:
    bool answer = true;
    QString reason = QStringLiteral("备份文件已损坏。");
    std::function<void()> during;

    bool BackupDatabase(const QString &id, const QString &file) override
    {
        return call(QStringLiteral("backup"), id, file);
    }
    bool RestoreDatabase(const QString &id, const QString &file) override
    {
        return call(QStringLiteral("restore"), id, file);
    }
    bool check(const QString &file) override { return call(QStringLiteral("check"), QString(), file); }

    QStringList calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

private:
    bool call(const QString &what, const QString &id, const QString &file)
    {
        {
            QMutexLocker lock(&mutex_);
            calls_ << what + QLatin1Char(' ') + id + QLatin1Char(' ') + file;
        }
        if (during) during();
        if (!answer) return fail(reason);
        clearError();
        return true;
    }
    mutable QMutex mutex_;
    QStringList calls_;
};

}  // namespace backuptest
