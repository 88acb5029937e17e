// The SMS send log over a long-used desk: 200,000 SmsLog rows, four in five from mass sends (Num 1 or 2)
// and the rest from the sign-in desk, each with a text of about seventy characters and a short link. The
// first and the last page of 50 as the log screen reads them (count and rows). The embedded SQLite file
// always; PostgreSQL when TALLYO_TEST_PG names a server (its own schema, dropped at exit). Run with
// --benchmark_repetitions to get medians.

#include "bench_db.h"
#include "sms/sms_log_pager.h"

#include <QSqlQuery>

namespace {

constexpr int kRows = 200000;

const QString kText =
    QStringLiteral("尊敬的嘉宾您好，诚邀您参加年度工作会议，请于上午九点前到达会场签到，您的座位号与签到二维码见：");

struct SmsLogDb : BenchDb {
    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("smslog.db"), QStringLiteral("bench_smslog_"))) return false;

        // Row i: a mass send ("群发", Num 1 or 2) unless i % 5 == 0 (a desk send: the person number, a
        // name, Num 1); sent one second apart from 2024-01-01.
        const QString insert = QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, SendTime, Num) ");
        QString sql;
        if (b == Backend::SQLite)
            sql = insert +
                  QStringLiteral(
                      "SELECT CASE WHEN i % 5 = 0 THEN printf('P%06d', i) ELSE '群发' END, "
                      "CASE WHEN i % 5 = 0 THEN '某' || i ELSE '群发' END, '13' || (i % 10) || printf('%08d', i), "
                      "? || 'https://t.example.cn/' || printf('%08x', i), "
                      "datetime('2024-01-01', '+' || i || ' seconds'), "
                      "CASE WHEN i % 5 = 0 THEN 1 ELSE 1 + i % 2 END "
                      "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "SELECT i FROM n)");
        else
            sql =
                insert + QStringLiteral("SELECT CASE WHEN i % 5 = 0 THEN 'P' || lpad(i::text, 6, '0') ELSE '群发' END, "
                                        "CASE WHEN i % 5 = 0 THEN '某' || i ELSE '群发' END, "
                                        "'13' || (i % 10) || lpad(i::text, 8, '0'), "
                                        "?::text || 'https://t.example.cn/' || lpad(to_hex(i), 8, '0'), "
                                        "timestamp '2024-01-01' + i * interval '1 second', "
                                        "CASE WHEN i % 5 = 0 THEN 1 ELSE 1 + i % 2 END "
                                        "FROM generate_series(1, ?) AS i");
        if (!dba->ExecuteBatchSql(QList<SqlStatement>{{sql, {kText, kRows}}})) return fail(dba->lastErrorText());
        QSqlQuery q(conn->database());
        q.exec(b == Backend::SQLite ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE SmsLog"));
        return true;
    }
};

SmsLogDb *database(benchmark::State &state, Backend b)
{
    return cachedDatabase<SmsLogDb>(state, b, "the log");
}

// One page read as the screen reads it: the count and the page's rows, turned into the log's rows.
void BM_SmsLogPage(benchmark::State &state, Backend b, bool lastPage)
{
    SmsLogDb *db = database(state, b);
    if (!db) return;
    SmsLogPager probe(*db->dba);
    if (probe.load() != SmsLogPager::Result::Loaded || probe.allRecords() != kRows) {
        state.SkipWithError(QStringLiteral("unexpected count %1").arg(probe.allRecords()).toStdString().c_str());
        return;
    }
    const QString page = QString::number(lastPage ? probe.allPages() : 1);
    const int expectedRows = lastPage ? kRows - (probe.allPages() - 1) * SmsLogPager::PerPage : SmsLogPager::PerPage;
    // The probe knows the page count, so its go box takes the last page; each go reads that page again.
    for (auto _ : state) {
        const SmsLogPager::Result r = lastPage ? probe.goTo(page) : probe.load();
        if (r != SmsLogPager::Result::Loaded || probe.rows().size() != expectedRows) {
            state.SkipWithError("page read failed");
            return;
        }
        benchmark::DoNotOptimize(probe.rows());
    }
    state.counters["rows"] = kRows;
}

}  // namespace

BENCHMARK_CAPTURE(BM_SmsLogPage, FirstPage_SQLite, Backend::SQLite, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SmsLogPage, LastPage_SQLite, Backend::SQLite, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SmsLogPage, FirstPage_PostgreSQL, Backend::PostgreSQL, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SmsLogPage, LastPage_PostgreSQL, Backend::PostgreSQL, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
