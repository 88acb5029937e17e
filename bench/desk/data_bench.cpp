// Data-layer speed on an event-sized database: 100,000 persons in 20 categories and one meeting with
// 20,000 participants. Embedded SQLite always; PostgreSQL when TALLYO_TEST_PG names a server (its own
// schema, dropped at exit). Run with --benchmark_repetitions to get medians.

#include "bench_support.h"

#include <QSqlQuery>

namespace {

// The expected totals checked by the benchmarks, so the fill has to produce exactly these counts.
// Participants take every fifth person: 20,000 * 5 = 100,000, so kParticipants may not exceed
// kPersons / 5, or some would have no person to join.
constexpr int kPersons = 100000;
constexpr int kCategories = 20;
constexpr int kParticipants = 20000;
// The fill inserts its one meeting without giving an id, then files the participants under this
// number; it counts on a fresh table numbering its first row 1.
constexpr int kMeeting = 1;
constexpr int kPerPage = 50;

// The LEFT JOIN keeps a person whose category has no Department row, so the total stays kPersons.
const QString kPersonList = QStringLiteral(
    "SELECT Employee.EmpNo, Employee.Name, Employee.DepId, Department.DepName, Employee.Mobile, Employee.Job, "
    "Employee.Company, Employee.CreateTime FROM Employee LEFT JOIN Department ON Employee.DepId = Department.DepId "
    "ORDER BY Employee.EmpNo");
// The inner JOIN drops a participant without an Employee row, which would make the total fall
// short of kParticipants.
const QString kParticipantList =
    QStringLiteral("SELECT Participants.EmpNo, Employee.Name, Employee.DepName, Employee.Mobile, Participants.IsSign, "
                   "Participants.SignTime FROM Participants JOIN Employee ON Participants.EmpNo = Employee.EmpNo "
                   "WHERE Participants.MeetingId = ? ORDER BY Participants.EmpNo");

// The number of participant i, from 1 to kParticipants: 1 gives "P000005", 20000 gives "P100000".
// It has to match the numbers both INSERTs into Participants build in SQL.
QString participantEmpNo(int i)
{
    return QStringLiteral("P%1").arg(i * 5, 6, 10, QLatin1Char('0'));
}

struct DataDb : BenchDb {
    // The next participant to sign in, counted from 1. It lives in the cached fixture, so later
    // runs and repetitions go on where the last one stopped instead of meeting people already
    // signed in.
    int nextSignIn = 1;

    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("bench.db"), QStringLiteral("bench_"))) return false;
        QList<SqlStatement> fill;
        for (int c = 0; c < kCategories; ++c)
            fill.append({QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
                         {QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(c)}});
        fill.append({QStringLiteral("INSERT INTO Meeting (Title) VALUES (?)"), {QStringLiteral("年会")}});
        if (b == Backend::SQLite) {
            // The rows are generated inside the database, so one statement makes all persons: i =
            // 7 becomes P000007, 姓名7, mobile 13800000007.
            fill.append(
                {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Employee (EmpNo, DepId, DepName, Name, Mobile, Job, Company) "
                                "SELECT printf('P%06d', i), printf('%02d', i % %2), '类别' || (i % %2), '姓名' || i, "
                                "'138' || printf('%08d', i), '职务', '单位' || (i % 97) FROM n")
                     .arg(kPersons)
                     .arg(kCategories),
                 {}});
            fill.append(
                {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Participants (MeetingId, EmpNo) SELECT %2, printf('P%06d', i * 5) FROM n")
                     .arg(kParticipants)
                     .arg(kMeeting),
                 {}});
        } else {
            // arg() fills the lowest marker first, so kPersons goes to %1 although %2 stands
            // earlier in the text. lpad cuts text that is too long, so from 1,000,000 persons on,
            // six digits would give wrong numbers.
            fill.append({QStringLiteral(
                             "INSERT INTO Employee (EmpNo, DepId, DepName, Name, Mobile, Job, Company) "
                             "SELECT 'P' || lpad(i::text, 6, '0'), lpad((i % %2)::text, 2, '0'), '类别' || (i % %2), "
                             "'姓名' || i, '138' || lpad(i::text, 8, '0'), '职务', '单位' || (i % 97) "
                             "FROM generate_series(1, %1) AS i")
                             .arg(kPersons)
                             .arg(kCategories),
                         {}});
            fill.append(
                {QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) "
                                "SELECT %2, 'P' || lpad((i * 5)::text, 6, '0') FROM generate_series(1, %1) AS i")
                     .arg(kParticipants)
                     .arg(kMeeting),
                 {}});
        }
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        // Gives the planner statistics on the new rows before anything is timed, so the plans
        // don't depend on when the server gets round to it.
        if (b == Backend::PostgreSQL) {
            QSqlQuery q(conn->database());
            q.exec(QStringLiteral("ANALYZE Employee, Participants, Department"));
        }
        return true;
    }
};

// The database of the backend, built on first use; null (with the state skipped) when unavailable.
DataDb *database(benchmark::State &state, Backend b)
{
    return cachedDatabase<DataDb>(state, b);
}

// Times one page of the query. rows is the total the query must report, and also sets the last
// page by rounding up: 20,000 rows at 50 a page give page 400, 20,001 would give 401. A wrong
// total or an empty page ends the benchmark as an error.
void fetchPage(benchmark::State &state, Backend b, const QString &sql, const QVariantList &binds, int rows, bool last)
{
    DataDb *db = database(state, b);
    if (!db) return;
    const int page = last ? (rows + kPerPage - 1) / kPerPage : 1;
    for (auto _ : state) {
        int all = 0;
        Dataset ds;
        if (!FetchDataPage(*db->dba, sql, binds, page, kPerPage, all, ds) || all != rows || ds.recordCount() == 0) {
            state.SkipWithError("FetchDataPage failed");
            return;
        }
        benchmark::DoNotOptimize(ds);
    }
}

void BM_FetchPageFirstPage(benchmark::State &s, Backend b)
{
    fetchPage(s, b, kPersonList, {}, kPersons, false);
}
void BM_FetchPageLastPage(benchmark::State &s, Backend b)
{
    fetchPage(s, b, kPersonList, {}, kPersons, true);
}
void BM_ParticipantsFirstPage(benchmark::State &s, Backend b)
{
    fetchPage(s, b, kParticipantList, {kMeeting}, kParticipants, false);
}
void BM_ParticipantsLastPage(benchmark::State &s, Backend b)
{
    fetchPage(s, b, kParticipantList, {kMeeting}, kParticipants, true);
}

// The desk's sign-in: a conditional update judged by the rows it changed; a different unsigned
// participant each iteration (all are reset, untimed, when the meeting runs out).
void BM_SignInUpdate(benchmark::State &state, Backend b)
{
    DataDb *db = database(state, b);
    if (!db) return;
    // The current time is an SQL expression of the dialect, so it is put into the text; the
    // meeting and number are bound for each call.
    const QString sql = QStringLiteral("UPDATE Participants SET IsSign = 1, SignTime = %1 "
                                       "WHERE MeetingId = ? AND EmpNo = ? AND IsSign = 0")
                            .arg(db->dba->dialect().nowExpr());
    for (auto _ : state) {
        // After participant 20,000 everyone is signed in and IsSign = 0 would match nobody. Should
        // the reset fail, the next update changes no row and the check below stops the run.
        if (db->nextSignIn > kParticipants) {
            state.PauseTiming();
            db->dba->ExecuteCommand(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
            db->nextSignIn = 1;
            state.ResumeTiming();
        }
        int rows = 0;
        if (!db->dba->ExecuteCommand(sql, {kMeeting, participantEmpNo(db->nextSignIn++)}, &rows) || rows != 1) {
            state.SkipWithError("sign-in update failed");
            return;
        }
    }
}

// Five repetitions make the library report mean and median too. The last statement has no
// semicolon; the line using the macro supplies it.
#define TALLYO_DATA_BENCH(fn)                                                                      \
    BENCHMARK_CAPTURE(fn, SQLite, Backend::SQLite)->Unit(benchmark::kMillisecond)->Repetitions(5); \
    BENCHMARK_CAPTURE(fn, PostgreSQL, Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->Repetitions(5)

TALLYO_DATA_BENCH(BM_FetchPageFirstPage);
TALLYO_DATA_BENCH(BM_FetchPageLastPage);
TALLYO_DATA_BENCH(BM_ParticipantsFirstPage);
TALLYO_DATA_BENCH(BM_ParticipantsLastPage);
TALLYO_DATA_BENCH(BM_SignInUpdate);

}  // namespace

// This file's databases are dropped once the benchmarks are done, while Qt's SQL layer is still alive; the
// other files' ones go with their exit handlers, which run before the application object made here goes.
int main(int argc, char **argv)
{
    // Must come first, as cachedDatabase skips every benchmark without an application object.
    // Unknown arguments return 1 before any database is built.
    ensureBenchApp();
    if (!runBenchmarks(argc, argv)) return 1;
    dropCachedDatabases<DataDb>();
    return 0;
}
