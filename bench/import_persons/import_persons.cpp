// The import of persons from a spreadsheet: a 10,000-row .xlsx whose first half are persons already in a
// register of 100,000 and whose second half are new. BM_Import times the whole import (read, check and
// the one-transaction write); BM_ImportRead reading and checking alone; BM_ImportWrite the write of a
// checked plan alone. The new persons are deleted again, outside the timed part, after every run. The
// counter "median_ms" is the median of the runs.
//
// Embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG holds a libpq conninfo string (a schema
// of its own, dropped at the end).

#include "../desk/bench_support.h"
#include "desk/support/import_sample.h"
#include "sysset/person_import.h"

#include <QTemporaryDir>

#include <vector>

namespace {

constexpr int kPersons = 100000;
constexpr int kRows = 10000;
constexpr int kFirst = kPersons - kRows / 2 + 1;  // the sheet's first person number

struct Register : BenchDb {
    QTemporaryDir files;
    QString sheet;
    ImportPlan plan;

    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("desk.db"), QStringLiteral("import_"))) return false;
        const bool lite = b == Backend::SQLite;
        // Numbers as testing_support::importSampleNumber writes them: "S" and seven digits.
        const QString number = lite ? QStringLiteral("'S' || substr('0000000' || i, -7, 7)")
                                    : QStringLiteral("'S' || lpad(i::text, 7, '0')");
        const QString fill = QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile, Company, Job, GroupNo) ") +
                             numberedRows(b, kPersons) +
                             QStringLiteral("SELECT %1, '姓名' || i, '139' || (10000000 + i), '单位' || (i % 97), "
                                            "'职务', 'G' || (i % 500) FROM n")
                                 .arg(number);
        if (!dba->ExecuteSql(fill)) return fail(dba->lastErrorText());
        {
            QSqlQuery q(conn->database());
            q.exec(lite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Employee"));
        }
        if (!files.isValid()) return fail(QStringLiteral("cannot make a temporary folder"));
        sheet = files.filePath(QStringLiteral("persons.xlsx"));
        QString err;
        if (!testing_support::writeImportSample(sheet, kRows, kFirst, &err)) return fail(err);
        PersonImport import;
        QList<ImportRow> rows;
        if (!import.read(sheet, rows, err)) return fail(err);
        plan = import.check(rows);
        if (!plan.ok() || plan.rows.size() != kRows) return fail(QStringLiteral("the sample does not check"));
        return true;
    }

    // Removes the persons the last run added.
    bool reset()
    {
        return dba->ExecuteSql(QStringLiteral("DELETE FROM Employee WHERE EmpNo > ?"),
                               {testing_support::importSampleNumber(kPersons)});
    }
};

enum class Part { All, Read, Write };

void importRun(benchmark::State &state, Backend b, Part part)
{
    Register *d = cachedDatabase<Register>(state, b, "the register");
    if (!d) return;
    std::vector<double> ms;
    for (auto _ : state) {
        PersonImport import;
        ImportResult result;
        bool readable = true;
        QString reason;
        timedIteration(state, ms, [&] {
            if (part == Part::Write) {
                result = import.write(d->plan, *d->conn, nullptr);
                return;
            }
            QList<ImportRow> rows;
            readable = import.read(d->sheet, rows, reason);
            if (!readable) return;
            const ImportPlan plan = import.check(rows);
            if (part == Part::All) {
                result = import.write(plan, *d->conn, nullptr);
            } else {
                result.ok = plan.ok() && plan.rows.size() == kRows;
                result.inserted = kRows / 2;
                result.skipped = kRows / 2;
            }
        });
        if (!readable) {
            state.SkipWithError(reason.toStdString().c_str());
            return;
        }
        if (!result.ok || result.inserted != kRows / 2 || result.skipped != kRows / 2) {
            state.SkipWithError(("the import went wrong: " + result.message).toStdString().c_str());
            return;
        }
        if (part != Part::Read && !d->reset()) {
            state.SkipWithError("cannot remove the imported persons");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

void BM_Import(benchmark::State &s, Backend b)
{
    importRun(s, b, Part::All);
}
void BM_ImportRead(benchmark::State &s, Backend b)
{
    importRun(s, b, Part::Read);
}
void BM_ImportWrite(benchmark::State &s, Backend b)
{
    importRun(s, b, Part::Write);
}

BENCHMARK_CAPTURE(BM_Import, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(5.0);
BENCHMARK_CAPTURE(BM_ImportRead, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ImportWrite, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Import, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(5.0);
BENCHMARK_CAPTURE(BM_ImportRead, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ImportWrite, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv)
{
    return runBenchMain<Register>(argc, argv);
}
