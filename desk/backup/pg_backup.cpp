/*
 * Backs up and restores one PostgreSQL schema by running pg_dump and pg_restore as child
 * processes. Every tool run goes through runTool, which supplies the password, enforces the time
 * limit and turns a failure into lastError. readSchema must succeed before a dump or a check,
 * since both rely on schema_. A restore lets checkCopy examine a private copy and collect its
 * entries, then replays those entries in a single transaction while a second session watches for
 * lock waits.
 */
#include "backup/pg_backup.h"

#include "data/dbconnection.h"
#include "data/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

namespace {

// The descriptions pg_restore --list prints that hold a blank; any other is one word.
const char *const kLongDescs[] = {"SEQUENCE OWNED BY", "TABLE DATA",       "SEQUENCE SET",
                                  "FK CONSTRAINT",     "DEFAULT ACL",      "MATERIALIZED VIEW",
                                  "LARGE OBJECT",      "CHECK CONSTRAINT", "EVENT TRIGGER"};

// A password file line matching any connection: the file is private to one tool run.
QByteArray passLine(const QString &password)
{
    QString p = password;
    // Backslashes are doubled first; the other way round, the backslash put before a colon would
    // be doubled too. The password a:b\c becomes a\:b\\c.
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return QByteArrayLiteral("*:*:*:*:") + p.toUtf8() + '\n';
}

// The reason a tool gives: its last error line, else its last line.
QString lastStderrLine(const QByteArray &err)
{
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Searching from the end finds the latest error even when hint or detail lines follow it.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(QLatin1String(": error:"))) return it->trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

QString quotedPattern(const QString &name)
{
    // pg_dump reads --schema as a pattern: bare letters fold to lower case and * is a wildcard.
    // Quotes make it literal, so Desk stays "Desk" and a"b becomes "a""b".
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

}  // namespace

PgBackup::PgBackup(const DbConnection &live, const BackupOptions &options) : live_(live)
{
    // liveFiles_ stays empty, as a server database has no file here that a backup could overwrite.
    options_ = options;
}

QString PgBackup::toolMissingText(const QString &tool)
{
    return QStringLiteral("找不到数据库工具：") + tool;
}

QString PgBackup::lockedText()
{
    return QStringLiteral("数据正被其他用户使用，等待超时，已放弃还原。");
}

QStringList PgBackup::connectionArgs() const
{
    const PgParams &p = live_.pgParams();
    // The password is left out because arguments show up in the process list. With --no-password a
    // tool that lacks one fails instead of waiting for input.
    return {QStringLiteral("--no-password"), QStringLiteral("--host=") + p.host,
            QStringLiteral("--port=") + QString::number(p.port), QStringLiteral("--username=") + p.user,
            QStringLiteral("--dbname=") + p.dbName};
}

PgBackup::Run PgBackup::runTool(const QString &tool, const QStringList &args, bool wantOutput,
                                const QProcessEnvironment &extra, const std::function<void()> &watch)
{
    // Run starts as not ok, and each early return below has set a reason first.
    Run run;
    const QString program = QDir(options_.pgBinDir).filePath(tool);
    if (!QFileInfo(program).isExecutable()) {
        fail(toolMissingText(program));
        return run;
    }
    // QTemporaryFile makes its file 0600; it is removed when the run ends, whatever happened.
    QTemporaryFile passFile(QDir::tempPath() + QStringLiteral("/tallyo-pgpass-XXXXXX"));
    // The flush is needed because the tool opens the file by name and would not see bytes still
    // held in the buffer.
    if (!passFile.open() || passFile.write(passLine(live_.pgParams().password)) < 0 || !passFile.flush()) {
        fail(QStringLiteral("无法建立临时文件。"));
        return run;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PGPASSWORD would take precedence over the password file, and PGOPTIONS could
    // change the session's settings.
    env.remove(QStringLiteral("PGPASSWORD"));
    env.remove(QStringLiteral("PGOPTIONS"));
    env.insert(QStringLiteral("PGPASSFILE"), passFile.fileName());
    env.insert(QStringLiteral("PGSSLMODE"), live_.pgParams().sslMode);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // Added last, so a caller's value wins over those above.
    for (const QString &k : extra.keys()) env.insert(k, extra.value(k));

    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setProcessEnvironment(env);
    // Unwanted output goes to the null device instead of piling up in memory.
    if (!wantOutput) proc.setStandardOutputFile(QProcess::nullDevice());
    if (observer_) observer_(program, args, env);
    proc.start(QIODevice::ReadOnly);
    if (!proc.waitForStarted(10000)) {
        fail(toolMissingText(program));
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    // 600 seconds give 600000 ms; zero or less gives -1, which switches the limit off.
    const qint64 limitMs = options_.timeoutSeconds > 0 ? qint64(options_.timeoutSeconds) * 1000 : -1;
    // Wakes about every 200 ms to test the limit and call watch on this same thread. The wait also
    // returns false for a process that has already ended, so the state is tested before the clock.
    while (!proc.waitForFinished(200)) {
        if (proc.state() == QProcess::NotRunning) break;
        if (limitMs >= 0 && clock.elapsed() >= limitMs) {
            // A killed client ends its session, and the server rolls its transaction back.
            proc.kill();
            proc.waitForFinished(10000);
            fail(timeoutText());
            return run;
        }
        if (watch) watch();
    }
    const QByteArray err = proc.readAllStandardError();
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString reason = lastStderrLine(err);
        // A crashed tool may leave no text, and then its name stands in for the reason.
        fail(reason.isEmpty() ? tool + QStringLiteral(" 异常结束。") : reason);
        return run;
    }
    if (wantOutput) run.out = proc.readAllStandardOutput();
    run.ok = true;
    return run;
}

bool PgBackup::readSchema()
{
    // Asked once per object; later calls reuse the answer.
    if (!schema_.isEmpty()) return true;
    DbConnection own;
    if (!own.openLike(live_)) return fail(own.lastError());
    QSqlQuery q(own.database());
    // current_schema() is null when the search path names no existing schema. That reads as an
    // empty string and is refused.
    if (!q.exec(QStringLiteral("SELECT current_schema() AS s")) || !q.next() || q.value(0).toString().isEmpty())
        return fail(QStringLiteral("无法确定数据库架构。"));
    schema_ = q.value(0).toString();
    return true;
}

bool PgBackup::BackupDatabase(const QString &, const QString &toFileName)
{
    clearError();
    const QString target = resolvePath(toFileName, true);
    if (target.isEmpty() || !readSchema()) return false;
    const QString temp = tempTargetFor(target);
    {
        // pg_dump writes where it is told; find out first whether the folder takes a file at all.
        QFile probe(temp);
        // The empty probe file stays behind, and pg_dump writes its archive over it under the same
        // name.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return fail(folderNotWritableText());
    }
    QStringList args = connectionArgs();
    args << QStringLiteral("--format=custom") << (QStringLiteral("--schema=") + quotedPattern(schema_))
         << (QStringLiteral("--file=") + temp);
    if (!runTool(QStringLiteral("pg_dump"), args, false).ok) {
        // Removes the probe or a partial dump; the old backup under the target name has not been
        // touched.
        QFile::remove(temp);
        return false;
    }
    return commitFile(temp, target);
}

bool PgBackup::check(const QString &file)
{
    clearError();
    const QString path = resolvePath(file, false);
    if (path.isEmpty() || !readSchema()) return false;
    const auto copy = privateCopy(path);
    // No entry list is wanted here, so the check stops short of collecting what a restore would
    // need.
    return copy && checkCopy(copy->file, nullptr);
}

bool PgBackup::tableRows(const QString &copy, const QString &table, QStringList *rows)
{
    // Writes the table as an SQL script to standard output. Unlike pg_dump, pg_restore takes
    // --schema as a plain name, so it is not quoted here.
    const Run r = runTool(QStringLiteral("pg_restore"),
                          {QStringLiteral("--data-only"), QStringLiteral("--schema=") + schema_,
                           QStringLiteral("--table=") + table, QStringLiteral("--file=-"), copy},
                          true);
    if (!r.ok) return false;
    // Rows are the lines between a COPY line and the line "\.". A COPY line, then 7, then "\."
    // gives the single row 7. An empty table still has its COPY line and succeeds with no rows,
    // while output without one counts as damaged.
    bool inCopy = false, seen = false;
    for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        if (!inCopy) {
            if (line.startsWith(QLatin1String("COPY "))) inCopy = seen = true;
        } else if (line == QLatin1String("\\.")) {
            inCopy = false;
        } else {
            *rows << line;
        }
    }
    return seen || fail(damagedText());
}

bool PgBackup::checkCopy(const QString &copy, QList<Entry> *entries)
{
    {
        QFile f(copy);
        if (!f.open(QIODevice::ReadOnly)) return fail(notABackupText());
        // Both formats begin with a fixed signature, so a foreign file is turned away before any
        // tool is started.
        const QByteArray head = f.read(16);
        if (head.startsWith("SQLite format 3")) return fail(otherBackendText());
        if (!head.startsWith("PGDMP")) return fail(notABackupText());
    }
    const Run list = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), copy}, true);
    if (!list.ok) {
        // The tool ran and refused the file: say it is damaged, with the tool's words.
        if (lastError().startsWith(QLatin1String("pg_restore:")))
            return fail(damagedText() + QLatin1Char(' ') + lastError());
        return false;
    }
    QList<Entry> all;
    QSet<QString> schemas, tables;
    for (const QString &line : QString::fromUtf8(list.out).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        // "<id>; <catalog oid> <object oid> <desc> <schema> <name> <owner>"
        const qsizetype semi = line.indexOf(QLatin1String("; "));
        if (semi < 0) continue;
        QStringList words = line.mid(semi + 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 4) continue;
        // Drops the two object ids. "215; 1259 16390 TABLE DATA public domain desk" leaves TABLE
        // DATA public domain desk, which gives desc TABLE DATA, schema public and name domain.
        // Without the list of long descriptions it would read as a TABLE in a schema called DATA.
        words = words.mid(2);
        Entry e;
        e.line = line;
        for (const char *d : kLongDescs) {
            const QStringList dw = QString::fromLatin1(d).split(QLatin1Char(' '));
            if (words.mid(0, dw.size()) == dw) {
                e.desc = QString::fromLatin1(d);
                words = words.mid(dw.size());
                break;
            }
        }
        if (e.desc.isEmpty()) e.desc = words.takeFirst();
        e.schema = words.value(0);
        e.name = words.value(1);
        // A "-" marks an entry that belongs to no schema, such as the schema's own entry.
        if (e.schema != QLatin1String("-")) schemas.insert(e.schema);
        if (e.desc == QLatin1String("TABLE")) tables.insert(e.name.toLower());
        all << e;
    }
    QStringList required = Schema::tableNames();
    required << QStringLiteral("SchemaVersion");
    // Names are compared in lower case on both sides, because PostgreSQL folds unquoted names.
    for (const QString &t : required)
        if (!tables.contains(t.toLower())) return fail(notABackupText());
    // The archive must hold exactly one schema, and it must be the one this connection uses.
    if (schemas.size() != 1) return fail(notABackupText());
    if (*schemas.begin() != schema_)
        return fail(QStringLiteral("备份文件属于其他数据库架构（%1）。").arg(*schemas.begin()));

    // Every data block read once, into nothing: a cut-off or corrupt archive fails here, not halfway
    // through the restore.
    if (!runTool(QStringLiteral("pg_restore"),
                 {QStringLiteral("--schema=") + schema_, QStringLiteral("--file=") + QProcess::nullDevice(), copy},
                 false)
             .ok) {
        if (lastError().startsWith(QLatin1String("pg_restore:")))
            return fail(damagedText() + QLatin1Char(' ') + lastError());
        return false;
    }
    QStringList versions, domains;
    if (!tableRows(copy, QStringLiteral("schemaversion"), &versions) ||
        !tableRows(copy, QStringLiteral("domain"), &domains))
        return false;
    if (versions.isEmpty()) return fail(notABackupText());
    // Each row must be a number. A value equal to or below Schema::Version passes; one above it
    // means a newer program wrote the file.
    for (const QString &v : versions) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok) return fail(damagedText());
        if (n > Schema::Version) return fail(newerText());
    }
    if (domains.size() != 1) return fail(QStringLiteral("备份文件中的使用单位信息不完整。"));
    if (entries) {
        // The SCHEMA entry is left out, so --clean drops and recreates the objects inside the
        // schema but not the schema itself.
        for (const Entry &e : all)
            if (e.schema == schema_ && e.desc != QLatin1String("SCHEMA")) *entries << e;
    }
    return true;
}

bool PgBackup::RestoreDatabase(const QString &, const QString &fromFileName)
{
    clearError();
    const QString path = resolvePath(fromFileName, false);
    if (path.isEmpty() || !readSchema()) return false;
    const auto copy = privateCopy(path);
    QList<Entry> entries;
    if (!copy || !checkCopy(copy->file, &entries)) return false;
    // Placed beside the private copy, so it is deleted along with it.
    const QString listFile = copy->dir + QStringLiteral("/use.list");
    {
        QFile f(listFile);
        if (!f.open(QIODevice::WriteOnly)) return fail(QStringLiteral("无法建立临时文件。"));
        // The lines go back exactly as pg_restore listed them; --use-list restores only these, in
        // this order.
        for (const Entry &e : entries) f.write(e.line.toUtf8() + '\n');
    }
    QStringList args = connectionArgs();
    // --clean drops the present objects before creating the saved ones. With --single-transaction
    // and --exit-on-error, the first error undoes those drops too, so the old data remain.
    args << QStringLiteral("--clean") << QStringLiteral("--if-exists") << QStringLiteral("--single-transaction")
         << QStringLiteral("--exit-on-error") << QStringLiteral("--no-owner") << QStringLiteral("--no-privileges")
         << (QStringLiteral("--use-list=") + listFile) << copy->file;
    // pg_restore sets lock_timeout to 0 in its own session, so the wait for another session's lock is
    // watched from a session of ours: the restore's session is found by its application name, and a lock
    // wait longer than the limit cancels its statement, which rolls the one transaction back.
    const QString tag = QStringLiteral("tallyo-restore-") + QUuid::createUuid().toString(QUuid::Id128);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PGAPPNAME"), tag);
    DbConnection watcher;
    // Opened before the restore starts, so a failed connection ends the call with the database
    // unchanged.
    if (!watcher.openLike(live_)) return fail(watcher.lastError());
    QElapsedTimer waiting;
    bool cancelled = false;
    const auto watch = [&] {
        if (cancelled) return;
        QSqlQuery q(watcher.database());
        q.prepare(QStringLiteral("SELECT pid, wait_event_type FROM pg_stat_activity WHERE application_name = ?"));
        q.addBindValue(tag);
        // No row means the restore's session has not connected yet or has already ended.
        if (!q.exec() || !q.next()) return;
        const qint64 pid = q.value(0).toLongLong();
        if (q.value(1).toString() != QLatin1String("Lock")) {
            // Any poll that finds no lock wait clears the timer, so the limit applies to one
            // unbroken wait and not to the sum of several short ones.
            waiting.invalidate();
            return;
        }
        if (!waiting.isValid()) waiting.start();
        if (waiting.elapsed() < qint64(lockTimeoutSeconds_) * 1000) return;
        QSqlQuery cancel(watcher.database());
        cancel.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        cancel.addBindValue(pid);
        // Once the request has been sent, later polls do nothing; if the query failed, the next
        // poll tries again.
        cancelled = cancel.exec();
    };
    const bool ok = runTool(QStringLiteral("pg_restore"), args, false, extra, watch).ok;
    // The lock message replaces the tool's own words about a cancelled statement. A restore that
    // still finished before the cancel took effect counts as a success.
    if (!ok && cancelled) return fail(lockedText());
    return ok;
}
