/*
 * Runs the backup and restore dialog: it collects a path, hands the slow work to a background job
 * and shows the result when the job reports back. A button press goes through BackupFormLogic's
 * start step, then setBusy locks the inputs and the job runs the backend call. onFinished unlocks
 * them and picks the closing step by restoring_, so that flag must be set before the job starts.
 * While the job runs, new commands and closing are both turned away.
 */
#include "backup/database_set_form.h"

#include "app/file_dialogs.h"
#include "app/app_context.h"
#include "app/background_job.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "backup/database_backup.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

BackupFileDialogs::~BackupFileDialogs() = default;

QString QtBackupFileDialogs::saveFile(QWidget *parent, const QString &proposed, const QString &filter)
{
    return filedialogs::saveFileName(parent, QString(), proposed, filter);
}

QString QtBackupFileDialogs::openFile(QWidget *parent, const QString &folder, const QString &filter)
{
    return filedialogs::openFileName(parent, QString(), folder, filter);
}

BackupOptions TfrmDatabaseSet::optionsFor(const AppContext &ctx)
{
    BackupOptions o;
    o.programDir = ctx.s_DefaultDir;
    o.pgBinDir = ctx.settings.deployString(QStringLiteral("PgBinDir"), o.pgBinDir);
    o.timeoutSeconds = ctx.settings.deployInt(QStringLiteral("BackupTimeoutSeconds"), o.timeoutSeconds);
    // Zero or a negative setting falls back to the built-in 600 seconds. PgBackup takes such
    // values as no limit at all, so without this line a hanging tool could keep the dialog locked
    // for good.
    if (o.timeoutSeconds <= 0) o.timeoutSeconds = BackupOptions().timeoutSeconds;
    return o;
}

TfrmDatabaseSet::TfrmDatabaseSet(AppContext &ctx, QWidget *parent)
    : TfrmDatabaseSet(ctx, parent, RestoreHooks{}, nullptr, nullptr)
{}

TfrmDatabaseSet::TfrmDatabaseSet(AppContext &ctx, QWidget *parent, RestoreHooks hooks,
                                 std::unique_ptr<BackupFileDialogs> dialogs, std::unique_ptr<DatabaseBackup> backend,
                                 BackupFormLogic::Clock clock)
    : QDialog(parent), ctx_(ctx), hooks_(std::move(hooks)), dialogs_(std::move(dialogs)), backend_(std::move(backend))
{
    if (!dialogs_) dialogs_ = std::make_unique<QtBackupFileDialogs>();
    // The backend must exist before logic_, which is built on a reference to it. The members are
    // declared in the same order, so logic_ is also destroyed first.
    if (!backend_) backend_ = DatabaseBackup::create(ctx_.conn, optionsFor(ctx_));
    // The database id is taken once, when the dialog is made.
    logic_ = std::make_unique<BackupFormLogic>(ctx_.messenger(), *backend_, ctx_.s_DatabaseId, std::move(clock));
    job_ = new BackgroundJob(this);
    connect(job_, &BackgroundJob::finished, this, &TfrmDatabaseSet::onFinished);
    buildUi();
}

TfrmDatabaseSet::~TfrmDatabaseSet()
{
    // The job's thread uses the backend; it must end before the backend goes.
    job_->wait();
}

void TfrmDatabaseSet::buildUi()
{
    setWindowTitle(QStringLiteral("数据设置"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    ui_.pages = new QTabWidget(this);
    auto *page = new QWidget(ui_.pages);
    auto *grid = new QGridLayout(page);

    ui_.backupPath = new QLineEdit(page);
    ui_.backupBrowse = new QPushButton(QStringLiteral("浏览..."), page);
    ui_.backupNow = new QPushButton(QStringLiteral("马上备份"), page);
    ui_.restorePath = new QLineEdit(page);
    ui_.restoreBrowse = new QPushButton(QStringLiteral("浏览..."), page);
    ui_.restoreNow = new QPushButton(QStringLiteral("马上恢复"), page);
    grid->addWidget(new QLabel(QStringLiteral("备份路径："), page), 0, 0);
    grid->addWidget(ui_.backupPath, 0, 1);
    grid->addWidget(ui_.backupBrowse, 0, 2);
    grid->addWidget(ui_.backupNow, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("恢复路径："), page), 1, 0);
    grid->addWidget(ui_.restorePath, 1, 1);
    grid->addWidget(ui_.restoreBrowse, 1, 2);
    grid->addWidget(ui_.restoreNow, 1, 3);
    // Extra width goes to the path fields; the empty row 2 takes the extra height and keeps both
    // rows at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    ui_.pages->addTab(page, QStringLiteral("系统数据备份和恢复"));
    outer->addWidget(ui_.pages);
    resize(560, 160);

    connect(ui_.backupBrowse, &QPushButton::clicked, this, &TfrmDatabaseSet::backupBrowse);
    connect(ui_.restoreBrowse, &QPushButton::clicked, this, &TfrmDatabaseSet::restoreBrowse);
    connect(ui_.backupNow, &QPushButton::clicked, this, &TfrmDatabaseSet::backupNow);
    connect(ui_.restoreNow, &QPushButton::clicked, this, &TfrmDatabaseSet::restoreNow);
}

bool TfrmDatabaseSet::busy() const
{
    return job_->running();
}

void TfrmDatabaseSet::backupBrowse()
{
    // A new name at every press, from the time of the press.
    const QString proposed = QDir(ctx_.s_DefaultDir).filePath(logic_->defaultBackupName());
    const QString chosen = dialogs_->saveFile(this, proposed, fileFilter());
    // A cancelled dialog leaves the path already in the field untouched.
    if (!chosen.isEmpty()) ui_.backupPath->setText(chosen);
}

void TfrmDatabaseSet::restoreBrowse()
{
    const QString chosen = dialogs_->openFile(this, ctx_.s_DefaultDir, fileFilter());
    if (!chosen.isEmpty()) ui_.restorePath->setText(chosen);
}

void TfrmDatabaseSet::setBusy(bool on)
{
    // The casts give the list one element type, as it mixes line edits and buttons.
    for (QWidget *w : {static_cast<QWidget *>(ui_.backupPath), static_cast<QWidget *>(ui_.backupBrowse),
                       static_cast<QWidget *>(ui_.backupNow), static_cast<QWidget *>(ui_.restorePath),
                       static_cast<QWidget *>(ui_.restoreBrowse), static_cast<QWidget *>(ui_.restoreNow)})
        w->setEnabled(!on);
    // The waiting window lives exactly as long as the guard, so every setBusy(true) needs its
    // setBusy(false).
    if (on)
        waiting_ = std::make_unique<WaitingGuard>(CreateProcessForm(this, waitingText()));
    else
        waiting_.reset();
}

void TfrmDatabaseSet::backupNow()
{
    // The buttons are disabled during a run, but this method is public and can be called without
    // them.
    if (busy()) return;
    const QString path = logic_->startBackup(ui_.backupPath->text());
    if (path.isEmpty()) return;
    restoring_ = false;
    setBusy(true);
    // The job gets a plain pointer and its own copy of the path, and touches no widget. The
    // pointer stays valid because the destructor waits for the job.
    BackupFormLogic *logic = logic_.get();
    job_->start([logic, path](JobProgress &) { return QVariant::fromValue(logic->runBackup(path)); });
}

void TfrmDatabaseSet::restoreNow()
{
    if (busy()) return;
    const QString path = logic_->startRestore(ui_.restorePath->text());
    if (path.isEmpty()) return;
    // Asked only after the operator has confirmed, and before anything is locked, so a refusal can
    // simply return. A hook that is not set counts as consent.
    if (hooks_.beforeRestore && !hooks_.beforeRestore()) return;
    restoring_ = true;
    setBusy(true);
    BackupFormLogic *logic = logic_.get();
    job_->start([logic, path](JobProgress &) { return QVariant::fromValue(logic->runRestore(path)); });
}

void TfrmDatabaseSet::onFinished(const QVariant &result)
{
    // Comes first, so the waiting window is gone and the inputs work again before the result
    // message appears.
    setBusy(false);
    const BackupOutcome outcome = result.value<BackupOutcome>();
    if (!restoring_) {
        logic_->finishBackup(outcome);
        return;
    }
    logic_->finishRestore(outcome);
    // Runs after a failed restore too, because beforeRestore has already been called by then. If
    // it returns false the dialog closes as rejected.
    if (hooks_.afterRestore && !hooks_.afterRestore()) done(QDialog::Rejected);
}

void TfrmDatabaseSet::reject()
{
    // Escape arrives here; a running job keeps the dialog open.
    if (busy()) return;
    QDialog::reject();
}

void TfrmDatabaseSet::closeEvent(QCloseEvent *event)
{
    if (busy()) {
        // Ignoring the event is what keeps the window open when its close button is pressed during
        // a run.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
