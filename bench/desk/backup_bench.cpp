// Backing up a large register: 100,000 persons with names, numbers and a QR image of about 1.2 kB each
// (random bytes on SQLite; repeated digests, which compress, on PostgreSQL), backed up to a file as the
// dialog does. The embedded SQLite file always; PostgreSQL (pg_dump of its own schema) when TALLYO_TEST_PG
// names a server. Reported only; run with --benchmark_repetitions for medians.

#include "backup/database_backup.h"
#include "bench_db.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kPersons = 100000;

struct BackupDb : BenchDb {
    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("backup.db"), QStringLiteral("bench_backup_"))) return false;
        const QString sql =
            b == Backend::SQLite
                ? QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile, DepId, QrCodeImg) "
                                 "SELECT printf('E%06d', i), '人员' || i, '139' || printf('%08d', i), '00', "
                                 "randomblob(1200) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                 "FROM n WHERE i < ?) SELECT i FROM n)")
                : QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile, DepId, QrCodeImg) "
                                 "SELECT 'E' || lpad(i::text, 6, '0'), '人员' || i, '139' || lpad(i::text, 8, '0'), "
                                 "'00', decode(repeat(md5(i::text), 37), 'hex') FROM generate_series(1, ?) AS i");
        if (!dba->ExecuteBatchSql(QList<SqlStatement>{{sql, {kPersons}}})) return fail(dba->lastErrorText());
        return true;
    }
};

void BM_Backup(benchmark::State &state, Backend b)
{
    BackupDb *db = cachedDatabase<BackupDb>(state, b, "the register");
    if (!db) return;
    QTemporaryDir out;
    BackupOptions options;
    options.programDir = out.path();
    const auto backup = DatabaseBackup::create(*db->conn, options);
    const QString file = out.filePath(QStringLiteral("bench.bak"));
    for (auto _ : state) {
        if (!backup->BackupDatabase(QString(), file)) {
            state.SkipWithError(backup->lastError().toStdString().c_str());
            return;
        }
    }
    state.counters["persons"] = kPersons;
    state.counters["MiB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Backup, SQLite, Backend::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Backup, PostgreSQL, Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
