// The QR batch over 1,000 persons without an image: each run makes and stores all their images, one
// conditional UPDATE per person (the images are taken away again, untimed, before each run). Reported only.
// The embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG names a server.

#include "bench_support.h"
#include "sysset/qr_batch.h"

namespace {

constexpr int kPersons = 1000;

struct QrBatchDb : BenchDb {
    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("qrbatch.db"), QStringLiteral("bench_qrbatch_"))) return false;
        QList<SqlStatement> inserts;
        for (int i = 0; i < kPersons; ++i)
            inserts.append({QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES (?, ?)"),
                            {QStringLiteral("Q%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("人员%1").arg(i)}});
        if (!dba->ExecuteBatchSql(inserts)) return fail(dba->lastErrorText());
        return true;
    }
};

void BM_QrBatch(benchmark::State &state, Backend b)
{
    ensureBenchApp();
    QrBatchDb *db = cachedDatabase<QrBatchDb>(state, b, "the persons");
    if (!db) return;
    for (auto _ : state) {
        state.PauseTiming();
        const bool cleared = db->dba->ExecuteSql(QStringLiteral("UPDATE Employee SET QrCodeImg = NULL"));
        state.ResumeTiming();
        if (!cleared) {
            state.SkipWithError("cannot clear the images");
            return;
        }
        const QrBatchResult r = QrBatch().run(*db->dba, nullptr);
        if (r.stored != kPersons) {
            state.SkipWithError(QStringLiteral("stored %1").arg(r.stored).toStdString().c_str());
            return;
        }
    }
    state.counters["persons"] = kPersons;
}

}  // namespace

BENCHMARK_CAPTURE(BM_QrBatch, SQLite, Backend::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_QrBatch, PostgreSQL, Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
