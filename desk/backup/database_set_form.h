#pragma once
// "数据设置": backs the database up to a ".bak" file and restores it from one. The work runs on a
// BackgroundJob behind the waiting window; meanwhile the commands are disabled and the dialog does not
// close. The steps and texts are BackupFormLogic's; the file dialogs come through a seam.

#include "backup/backup_form_logic.h"
#include "backup/database_backup.h"
#include "backup/restore_hooks.h"

#include <QDialog>

#include <memory>

class AppContext;
class BackgroundJob;
class QLineEdit;
class QPushButton;
class QTabWidget;
class WaitingGuard;

// The save and open dialogs of the two "浏览..." buttons. An empty answer means cancelled.
class BackupFileDialogs {
public:
    virtual ~BackupFileDialogs();
    virtual QString saveFile(QWidget *parent, const QString &proposed, const QString &filter) = 0;
    virtual QString openFile(QWidget *parent, const QString &folder, const QString &filter) = 0;
};

// QFileDialog.
class QtBackupFileDialogs : public BackupFileDialogs {
public:
    QString saveFile(QWidget *parent, const QString &proposed, const QString &filter) override;
    QString openFile(QWidget *parent, const QString &folder, const QString &filter) override;
};

class TfrmDatabaseSet : public QDialog {
    Q_OBJECT
public:
    static QString fileFilter() { return QStringLiteral("备份文件 (*.bak)"); }
    static QString waitingText() { return QStringLiteral("操作正在进行中，请稍候......"); }

    struct Ui {
        QTabWidget *pages = nullptr;  // one page, "系统数据备份和恢复"
        QLineEdit *backupPath = nullptr;
        QPushButton *backupBrowse = nullptr;
        QPushButton *backupNow = nullptr;  // "马上备份"
        QLineEdit *restorePath = nullptr;
        QPushButton *restoreBrowse = nullptr;
        QPushButton *restoreNow = nullptr;  // "马上恢复"
    };

    // The program's form: the backend for ctx.conn, QFileDialog, the clock, no hooks.
    TfrmDatabaseSet(AppContext &ctx, QWidget *parent = nullptr);
    // Tests and the runner choose every part; a null part takes the program's one.
    TfrmDatabaseSet(AppContext &ctx, QWidget *parent, RestoreHooks hooks, std::unique_ptr<BackupFileDialogs> dialogs,
                    std::unique_ptr<DatabaseBackup> backend, BackupFormLogic::Clock clock = {});
    ~TfrmDatabaseSet() override;

    const Ui &ui() const { return ui_; }
    // True while a backup or restore runs.
    bool busy() const;
    // The job the work runs on (tests wait for it).
    BackgroundJob &job() const { return *job_; }

    void backupBrowse();
    void restoreBrowse();
    void backupNow();
    void restoreNow();

    // The options the program's backend gets: program folder and the deployment settings PgBinDir and
    // BackupTimeoutSeconds.
    static BackupOptions optionsFor(const AppContext &ctx);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void setBusy(bool busy);
    void onFinished(const QVariant &result);

    AppContext &ctx_;
    Ui ui_;
    RestoreHooks hooks_;
    std::unique_ptr<BackupFileDialogs> dialogs_;
    std::unique_ptr<DatabaseBackup> backend_;
    std::unique_ptr<BackupFormLogic> logic_;
    BackgroundJob *job_ = nullptr;
    std::unique_ptr<WaitingGuard> waiting_;
    bool restoring_ = false;
};
