// The person list over an event's register: 100,000 persons in 20 categories, each with a 1.5 kB QR image,
// one in ten with a 20 kB photo, three of the persons' own fields filled, added over 400 days. One page of
// 50 (count and rows) under each filter the list offers, and adding and dropping an own field over all of
// them. The embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG names a server (its own schema,
// dropped at exit). Run with --benchmark_repetitions to get medians.

#include "bench_db.h"
#include "persons/person_query.h"

#include <QSqlQuery>

namespace {

constexpr int kPersons = 100000;
constexpr int kCategories = 20;
constexpr int kPerPage = 50;
const QStringList kOwnFields{QStringLiteral("C_dizhi"), QStringLiteral("C_nianfen"), QStringLiteral("C_beizhu")};

// Rows of person i (1..kPersons), the same on both backends:
// - EmpNo "P" and six digits; the category i % 20, named "第<n>组";
// - Name: one of ten surnames (i % 10), "某" and i; Mobile "13" and i % 10, then i in eight digits;
// - IdNo "11010519" and i in nine digits, then "X" for every eleventh person, else i % 10; GroupNo "A" and i % 1000;
// - CreateTime: day i % 400 after 2024-01-01, at second i % 86400.
const QString kSurnames = QStringLiteral("赵钱孙李周吴郑王冯陈");

struct PersonListDb : BenchDb {
    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("persons.db"), QStringLiteral("bench_persons_"))) return false;
        const Dialect d = dba->dialect();

        QList<SqlStatement> fill;
        for (const QString &f : kOwnFields) fill.append({d.addColumnSql(QStringLiteral("Employee"), f), {}});
        for (int c = 0; c < kCategories; ++c)
            fill.append({QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
                         {QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')), QStringLiteral("第%1组").arg(c)}});
        const QString columns = QStringLiteral(
            "INSERT INTO Employee (EmpNo, DepId, DepName, Name, Mobile, Job, Company, MailBox, GroupNo, IdNo, "
            "QrCodeImg, Photo, CreateTime, C_dizhi, C_nianfen, C_beizhu) ");
        if (b == Backend::SQLite) {
            fill.append(
                {columns + QStringLiteral(
                               "SELECT printf('P%06d', i), printf('%02d', i % 20), '第' || (i % 20) || '组', "
                               "substr(?, i % 10 + 1, 1) || '某' || i, '13' || (i % 10) || printf('%08d', i), "
                               "'职员', '单位' || (i % 97), 'p' || i || '@example.cn', 'A' || (i % 1000), "
                               "'11010519' || printf('%09d', i) || CASE WHEN i % 11 = 0 THEN 'X' ELSE i % 10 END, "
                               "randomblob(1500), CASE WHEN i % 10 = 0 THEN randomblob(20000) END, "
                               "datetime('2024-01-01', '+' || (i % 400) || ' days', '+' || (i % 86400) || ' seconds'), "
                               "'北京市海淀区' || i, '2024', '备注' || i "
                               "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "SELECT i FROM n)"),
                 {kSurnames, kPersons}});
        } else {
            // One random 20 kB value, never compressed by TOAST; each row's bytes start with its number.
            fill.append(
                {QStringLiteral("CREATE TEMPORARY TABLE noise AS SELECT decode(string_agg(md5(random()::text), ''), "
                                "'hex') AS b FROM generate_series(1, 1250)"),
                 {}});
            fill.append(
                {columns +
                     QStringLiteral(
                         "SELECT 'P' || lpad(i::text, 6, '0'), lpad((i % 20)::text, 2, '0'), "
                         "'第' || (i % 20) || '组', substr(?, i % 10 + 1, 1) || '某' || i, "
                         "'13' || (i % 10) || lpad(i::text, 8, '0'), '职员', '单位' || (i % 97), "
                         "'p' || i || '@example.cn', 'A' || (i % 1000), '11010519' || lpad(i::text, 9, '0') "
                         "|| CASE WHEN i % 11 = 0 THEN 'X' ELSE (i % 10)::text END, "
                         "int4send(i) || substring(noise.b from 1 for 1496), "
                         "CASE WHEN i % 10 = 0 THEN int4send(i) || substring(noise.b from 1 for 19996) END, "
                         "timestamp '2024-01-01' + (i % 400) * interval '1 day' + (i % 86400) * interval '1 second', "
                         "'北京市海淀区' || i, '2024', '备注' || i "
                         "FROM generate_series(1, %1) AS i, noise")
                         .arg(kPersons),
                 {kSurnames}});
        }
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        QSqlQuery q(conn->database());
        q.exec(b == Backend::SQLite ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE Employee"));
        return true;
    }
};

PersonListDb *database(benchmark::State &state, Backend b)
{
    return cachedDatabase<PersonListDb>(state, b, "the register");
}

enum class Expect { Exactly, AboutATenth };

// One page under the filter, first or last, timed with its count; the count is checked once.
void runPage(benchmark::State &state, Backend b, const PersonFilter &filter, bool lastPage, Expect expect,
             int expected = 0)
{
    PersonListDb *db = database(state, b);
    if (!db) return;
    PersonQuery query(*db->dba);
    const PersonPage probe = query.page(filter, 1, kPerPage);
    const bool countOk = expect == Expect::Exactly ? probe.allRecords == expected
                                                   : probe.allRecords >= kPersons / 10 * 8 / 10 &&
                                                         probe.allRecords <= kPersons / 10 * 12 / 10;
    if (!probe.ok || !countOk || probe.rows.isEmpty()) {
        state.SkipWithError(QStringLiteral("unexpected count %1").arg(probe.allRecords).toStdString().c_str());
        return;
    }
    const int pageNo = lastPage ? probe.allPages : 1;
    for (auto _ : state) {
        const PersonPage page = query.page(filter, pageNo, kPerPage);
        if (!page.ok || page.rows.isEmpty()) {
            state.SkipWithError("page read failed");
            return;
        }
        benchmark::DoNotOptimize(page);
    }
    state.counters["persons"] = probe.allRecords;
}

PersonFilter containsFilter(PersonSearchItem item, const char *text)
{
    return PersonFilter::contains(item, QString::fromUtf8(text));
}

void BM_PersonListAll(benchmark::State &s, Backend b, bool last)
{
    runPage(s, b, PersonFilter::all(), last, Expect::Exactly, kPersons);
}
void BM_PersonListCategory(benchmark::State &s, Backend b, bool last)
{
    runPage(s, b, PersonFilter::category(QStringLiteral("07")), last, Expect::Exactly, kPersons / kCategories);
}
// "所属类别": the category's name contains the text.
void BM_PersonListCategoryName(benchmark::State &s, Backend b)
{
    runPage(s, b, containsFilter(PersonSearchItem::Category, "第7组"), false, Expect::Exactly, kPersons / kCategories);
}
void BM_PersonListDay(benchmark::State &s, Backend b)
{
    runPage(s, b, PersonFilter::onDay(QDate(2024, 3, 5)), false, Expect::Exactly, kPersons / 400);
}
// The card's number with a lower-case check character finds the person stored with "X".
void BM_PersonListCard(benchmark::State &s, Backend b)
{
    runPage(s, b, PersonFilter::idCard(QStringLiteral("11010519000012342x")), false, Expect::Exactly, 1);
}
void BM_PersonListContains(benchmark::State &s, Backend b, PersonSearchItem item, const char *text, bool one)
{
    runPage(s, b, containsFilter(item, text), false, one ? Expect::Exactly : Expect::AboutATenth, 1);
}

// A column added to and dropped from Employee as the field dialog does it, each timed alone.
void fieldChange(benchmark::State &state, Backend b, bool timeAdd)
{
    PersonListDb *db = database(state, b);
    if (!db) return;
    const Dialect d = db->dba->dialect();
    const QString field = QStringLiteral("C_bench");
    const QString add = d.addColumnSql(QStringLiteral("Employee"), field);
    const QString drop = d.dropColumnSql(QStringLiteral("Employee"), field);
    for (auto _ : state) {
        if (!timeAdd) state.PauseTiming();
        const bool added = db->dba->ExecuteSql(add);
        if (!timeAdd) state.ResumeTiming();
        if (timeAdd) state.PauseTiming();
        const bool dropped = added && db->dba->ExecuteSql(drop);
        if (timeAdd) state.ResumeTiming();
        if (!added || !dropped) {
            state.SkipWithError(("field change failed: " + db->dba->lastErrorText()).toStdString().c_str());
            return;
        }
    }
}
void BM_PersonListFieldAdd(benchmark::State &s, Backend b)
{
    fieldChange(s, b, true);
}
void BM_PersonListFieldDrop(benchmark::State &s, Backend b)
{
    fieldChange(s, b, false);
}

#define PERSON_LIST_BENCH(name, ...)                                                                               \
    BENCHMARK_CAPTURE(name, SQLite, Backend::SQLite, ##__VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(name, PostgreSQL, Backend::PostgreSQL, ##__VA_ARGS__)                                        \
        ->Unit(benchmark::kMillisecond)                                                                            \
        ->UseRealTime()

#define PERSON_LIST_BENCH_CASE(name, tag, ...)                                                                         \
    BENCHMARK_CAPTURE(name, tag##_SQLite, Backend::SQLite, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(name, tag##_PostgreSQL, Backend::PostgreSQL, __VA_ARGS__)                                        \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()

PERSON_LIST_BENCH_CASE(BM_PersonListAll, FirstPage, false);
PERSON_LIST_BENCH_CASE(BM_PersonListAll, LastPage, true);
PERSON_LIST_BENCH_CASE(BM_PersonListCategory, FirstPage, false);
PERSON_LIST_BENCH_CASE(BM_PersonListCategory, LastPage, true);
PERSON_LIST_BENCH(BM_PersonListCategoryName);
PERSON_LIST_BENCH(BM_PersonListDay);
PERSON_LIST_BENCH(BM_PersonListCard);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, EmpNoOne, PersonSearchItem::EmpNo, "P012345", true);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, EmpNoTenth, PersonSearchItem::EmpNo, "P01", false);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, NameOne, PersonSearchItem::Name, "某12341", true);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, NameTenth, PersonSearchItem::Name, "钱", false);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, MobileOne, PersonSearchItem::Mobile, "13500012345", true);
PERSON_LIST_BENCH_CASE(BM_PersonListContains, MobileTenth, PersonSearchItem::Mobile, "138", false);
// Dropping a column makes SQLite write the whole table anew: one change per repetition.
BENCHMARK_CAPTURE(BM_PersonListFieldAdd, SQLite, Backend::SQLite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PersonListFieldAdd, PostgreSQL, Backend::PostgreSQL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PersonListFieldDrop, SQLite, Backend::SQLite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PersonListFieldDrop, PostgreSQL, Backend::PostgreSQL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
