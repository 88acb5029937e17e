// The sign-in statistics report on an event-sized database: 100,000 persons in 20 categories, one meeting
// of 20,000 participants, a third of them signed in and 1 in 100 winners.
// - BM_ReportPage: one SignReportSource::call (totals and one page of 50), for page 1 and the last page,
//   with the empty condition and with a name condition.
// - BM_ExportAll: the whole export of the 20,000 rows (read, write, close); BM_ExportWrite: the write alone.
// The counter "median_ms" is the median of the single calls.
//
// Embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG holds a libpq conninfo string (a schema of
// its own, dropped at the end).

#include "../desk/bench_support.h"
#include "data/parcel.h"
#include "report/sign_report_export.h"
#include "report/sign_report_source.h"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

// Measures the sign-in report against a generated database, once per backend. ReportDb fills the
// tables with rows computed from a running number, so the benchmarks can predict names and counts
// without reading them back. reportPage times single calls of the report source, and exportAll
// times reading the rows and writing the workbook, or the writing alone. Both check their results
// against the predicted counts and stop with an error on a mismatch, so the median covers correct
// answers alone.
constexpr int kPersons = 100000;
constexpr int kCategories = 20;
constexpr int kParticipants = 20000;
// Participant i is person i * 5, which spreads the meeting evenly over the persons. Participant
// 20000 is person 100000, the last one, so a larger stride would point past the table.
constexpr int kStride = kPersons / kParticipants;

// The fill order matters: the participants look up the meeting's ID with a subquery, so the
// meeting has to be inserted before them.
struct ReportDb : BenchDb {
    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("report.db"), QStringLiteral("report_"))) return false;
        const bool lite = b == Backend::SQLite;
        QList<SqlStatement> fill;
        // The codes run from C0 to C19 and have to match the 'C' || (i % 20) that the person rows
        // use.
        for (int c = 0; c < kCategories; ++c)
            fill.append({QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
                         {QStringLiteral("C%1").arg(c), QStringLiteral("类别%1").arg(c)}});
        fill.append({QStringLiteral("INSERT INTO Meeting (Title) VALUES (?)"), {QStringLiteral("年会")}});
        // Each column follows from i. Person 1500 gets number B1001500, category C0, name 姓名1500,
        // mobile 13900001500, company 单位45 and group G0.
        fill.append({QStringLiteral(
                         "INSERT INTO Employee (EmpNo, DepId, Name, Mobile, Company, Job, MailBox, Remark, GroupNo) ") +
                         numberedRows(b, kPersons) +
                         QStringLiteral(
                             "SELECT 'B' || (1000000 + i), 'C' || (i % %1), '姓名' || i, '13' || (900000000 + i), "
                             "'单位' || (i % 97), '职务', 'p' || i || '@example.com', '备注', 'G' || (i % 500) FROM n")
                             .arg(kCategories),
                     {}});
        // Signing and winning are independent: participant 300 is signed and a winner, while
        // participant 100 is a winner who has not signed. SignTime is NULL for those not signed.
        // PostgreSQL would type a CASE of a plain quoted literal and NULL as text, so its time
        // carries the timestamp keyword, a form that SQLite does not have.
        fill.append(
            {QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime, IsSend, IsWinning) ") +
                 numberedRows(b, kParticipants) +
                 QStringLiteral("SELECT (SELECT max(ID) FROM Meeting), 'B' || (1000000 + i * %1), "
                                "CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END, "
                                "CASE WHEN i % 3 = 0 THEN %2 ELSE NULL END, 0, "
                                "CASE WHEN i % 100 = 0 THEN 1 ELSE 0 END FROM n")
                     .arg(kStride)
                     .arg(lite ? QStringLiteral("'2024-05-01 09:30:00'")
                               : QStringLiteral("timestamp '2024-05-01 09:30:00'")),
             {}});
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        QSqlQuery q(conn->database());
        // Run after the load, so that the query planner's statistics describe the full tables.
        q.exec(lite ? QStringLiteral("ANALYZE")
                    : QStringLiteral("ANALYZE Employee, Participants, Department, Meeting"));
        return true;
    }
};

// A participant's name: person i * kStride.
QString participantName(int i)
{
    // Has to match the name built in the Employee insert: participant 300 is person 1500, named
    // 姓名1500.
    return QStringLiteral("姓名%1").arg(i * kStride);
}

void reportPage(benchmark::State &state, Backend b, bool lastPage, bool byName)
{
    ReportDb *d = cachedDatabase<ReportDb>(state, b);
    if (!d) return;
    SignReportSource source(*d->dba);
    SearchInput input;
    if (byName) input.name = participantName(300);
    const QString condition = SignReportCondition::build(input);
    // A count of 1 holds only if the condition matches the whole name: 姓名15000 and 姓名15005 begin
    // with the same characters and are participants too.
    const int expectedRows = byName ? 1 : kParticipants;
    // Rounds up to whole pages of 50: 20000 rows give 20049 / 50 = 400, and a single row gives 50
    // / 50 = 1.
    const int page = lastPage ? std::max(1, (expectedRows + 49) / 50) : 1;
    std::vector<double> ms;
    int pages = 0;
    for (auto _ : state) {
        // Both parcels are new in each iteration, so totals from an earlier call cannot pass the
        // check. Filling them happens outside the timed lambda.
        Parcel in;
        in.PutIntegerGoods(QStringLiteral("currentPage"), page);
        in.PutStringGoods(QStringLiteral("condition"), condition);
        Parcel out;
        const bool ok = timedIteration(state, ms, [&] { return source.call(in, out); });
        pages = out.GetIntegerGoods(QStringLiteral("allpages"));
        if (!ok || out.GetIntegerGoods(QStringLiteral("allrecords")) != expectedRows) {
            state.SkipWithError("the report did not count the expected rows");
            return;
        }
    }
    recordMedian(state, std::move(ms));
    state.counters["allpages"] = pages;
}

void exportAll(benchmark::State &state, Backend b, bool writeOnly)
{
    ReportDb *d = cachedDatabase<ReportDb>(state, b);
    if (!d) return;
    // The directory and the workbook in it are deleted when this function returns, so the file
    // size has to be read before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    SignReportExport exporter(*d->dba);
    QList<signreport::Row> rows;
    // The write-only run reads the rows once, before any timing. The empty condition selects all
    // participants.
    if (writeOnly && !exporter.readRows({}, rows)) {
        state.SkipWithError("the rows could not be read");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const bool ok = timedIteration(state, ms, [&] {
            // With writeOnly the short circuit skips the read and the same rows are written again.
            // Otherwise each iteration reads afresh, and a failed read skips the write.
            bool done = writeOnly || exporter.readRows({}, rows);
            done = done && SignReportExport::writeWorkbook(rows, path);
            return done;
        });
        // The exact size also catches rows piling up: a read that appended to the list would leave
        // 40000 after the second iteration.
        if (!ok || rows.size() != kParticipants) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    recordMedian(state, std::move(ms));
    // The size of the last workbook written, as each iteration uses the same path.
    state.counters["file_kB"] = QFileInfo(path).size() / 1024.0;
}

void BM_ReportPage(benchmark::State &s, Backend b, bool lastPage, bool byName)
{
    reportPage(s, b, lastPage, byName);
}
void BM_ExportAll(benchmark::State &s, Backend b)
{
    exportAll(s, b, false);
}
void BM_ExportWrite(benchmark::State &s, Backend b)
{
    exportAll(s, b, true);
}

// The name becomes the suffix of the benchmark's name, as in BM_ReportPage/SQLite_first. MinTime
// repeats the short calls for at least a second, which gives the median many samples.
#define REPORT_PAGE(name, backend, last, byName) \
    BENCHMARK_CAPTURE(BM_ReportPage, name, backend, last, byName)->Apply(manualMilliseconds)->MinTime(1.0)

REPORT_PAGE(SQLite_first, Backend::SQLite, false, false);
REPORT_PAGE(SQLite_last, Backend::SQLite, true, false);
REPORT_PAGE(SQLite_first_by_name, Backend::SQLite, false, true);
REPORT_PAGE(PostgreSQL_first, Backend::PostgreSQL, false, false);
REPORT_PAGE(PostgreSQL_last, Backend::PostgreSQL, true, false);
REPORT_PAGE(PostgreSQL_first_by_name, Backend::PostgreSQL, false, true);

// An export handles all 20,000 rows, so the count is fixed and the median is taken over five runs.
BENCHMARK_CAPTURE(BM_ExportAll, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->Iterations(5);
BENCHMARK_CAPTURE(BM_ExportWrite, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->Iterations(5);
BENCHMARK_CAPTURE(BM_ExportAll, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    return runBenchMain<ReportDb>(argc, argv);
}
