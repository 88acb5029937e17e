// The prize draw on an event-sized database: 100,000 persons, one meeting of 20,000 signed-in participants,
// 10 prizes with 2 presets each. Timed: preparing a prize ("开始抽奖": prizes, pool read, preset exclusion
// and lookup, first frame), one rolling frame over the whole pool for Num 10 and Num 1,000 (logic and text,
// no painting), and a stop with Num 10 (the marks in one transaction). The counter "median_ms" is the
// median of the single runs.
//
// Embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG holds a libpq conninfo string (a schema of
// its own, dropped at the end).

#include "../desk/bench_support.h"
#include "lottery/draw_session.h"

#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

// The benchmarks share a cached Draw: its build fills the tables in one batch, then puts a draw
// session on top of a prize store and a random picker, and the benchmarks drive that session or
// call the store directly. Since marks in the database outlive a benchmark, those that need an
// unmarked pool clear the winners before their loop. A draw goes through show, start, any number
// of ticks and then stop. An unexpected pool size, winner count or failed read inside a loop marks
// the benchmark as failed.
constexpr int kPersons = 100000;
constexpr int kParticipants = 20000;
// 100,000 / 20,000 = 5: participant i is person 5 * i, so the participants are spread over the
// whole register and the last one, 20,000 * 5, is still an existing person.
constexpr int kStride = kPersons / kParticipants;
constexpr int kPrizes = 10;

struct Draw : BenchDb {
    std::unique_ptr<PrizeStore> store;
    std::unique_ptr<Mt64Source> source;
    std::unique_ptr<FairPicker> picker;
    std::unique_ptr<DrawSession> session;
    QuietMessenger messenger;
    int meeting = 0;

    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("draw.db"), QStringLiteral("draw_"))) return false;
        const bool lite = b == Backend::SQLite;
        QList<SqlStatement> fill;
        // The meeting goes in first because the participants' statement, later in the same batch,
        // takes its Id from max(ID). It runs from yesterday to tomorrow, so it is current whenever
        // the benchmark runs.
        fill.append({QStringLiteral("INSERT INTO Meeting (Title, BeginTime, EndTime) VALUES (?, ?, ?)"),
                     {QStringLiteral("年会"), QDateTime::currentDateTime().addDays(-1),
                      QDateTime::currentDateTime().addDays(1)}});
        fill.append({QStringLiteral("INSERT INTO Employee (EmpNo, Name, Mobile, Company) ") +
                         numberedRows(b, kPersons) +
                         QStringLiteral("SELECT 'B' || (1000000 + i), '姓名' || i, '13' || (900000000 + i), "
                                        "'单位' || (i % 97) FROM n"),
                     {}});
        fill.append({QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, IsWinning) ") +
                         numberedRows(b, kParticipants) +
                         QStringLiteral("SELECT (SELECT max(ID) FROM Meeting), 'B' || (1000000 + i * %1), 1, 0 FROM n")
                             .arg(kStride),
                     {}});
        // Drawn from the highest Id down: the first prize drawn has Num 10, the second Num 1,000.
        for (int p = 1; p <= kPrizes; ++p) {
            const int num = p == kPrizes ? 10 : p == kPrizes - 1 ? 1000 : 5;
            // Both numbers are multiples of kStride, so each preset names a participant, and no
            // two prizes share one: p = 1 gives 185 and 370, p = 10 gives 3,515 and 3,700.
            const int a = (p * 2 - 1) * kStride * 37, c = p * 2 * kStride * 37;
            // The text has to match the name and mobile made by the Employee insert above: person
            // 185 becomes 姓名185(13900000185).
            const QString presets =
                QStringLiteral("姓名%1(13%2),姓名%3(13%4)").arg(a).arg(900000000 + a).arg(c).arg(900000000 + c);
            fill.append({QStringLiteral("INSERT INTO Lottery (AwardName, Num, DefaultEmp) VALUES (?, ?, ?)"),
                         {QStringLiteral("奖%1").arg(p), num, presets}});
        }
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        {
            QSqlQuery q(conn->database());
            // The planner gets statistics on the freshly filled tables before anything is timed.
            q.exec(lite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Employee, Participants, Lottery"));
        }
        QString id;
        if (!dba->ReadSimpleResult(QStringLiteral("SELECT max(ID) FROM Meeting"), {}, id))
            return fail(dba->lastErrorText());
        meeting = id.toInt();
        // The lambda keeps this and reads meeting at each call, so the Draw must stay at its
        // address as long as the store lives.
        store = std::make_unique<PrizeStore>(*dba, [this] { return meeting; });
        source = std::make_unique<Mt64Source>(20261218);
        picker = std::make_unique<FairPicker>(*source);
        session = std::make_unique<DrawSession>(*store, *picker, messenger);
        return true;
    }

    // The session rolling for the first prize (Num 10), or for the second (Num 1,000) after the first
    // was stopped; every winner cleared first.
    bool rollPrize(int which)
    {
        if (!store->reset(meeting)) return false;
        session->show();
        session->start();
        // which counts from 0. For 1, the stop records the winners of the first prize, and next
        // must leave the session rolling again or the check below fails.
        if (which == 1) {
            session->stop();
            session->next();
        }
        // messenger.calls is not set back here, so a message from an earlier use of the session
        // also makes this return false.
        return session->rolling() && messenger.calls == 0;
    }

    // Takes the objects down in the reverse order of building, each before the one it was built
    // on, and all of them before the base drops the database under the store.
    void drop()
    {
        session.reset();
        picker.reset();
        source.reset();
        store.reset();
        BenchDb::drop();
    }
};

void BM_PreparePrize(benchmark::State &state, Backend b)
{
    Draw *d = cachedDatabase<Draw>(state, b);
    if (!d || !d->store->reset(d->meeting)) return;
    std::vector<double> ms;
    for (auto _ : state) {
        // Kept out of the timed part. No stop follows in this loop, so no winners are recorded
        // between runs.
        d->session->show();
        timedIteration(state, ms, [&] { d->session->start(); });
        // 20,000 - 2 * 10 = 19,980: the presets of all ten prizes are left out of the pool, not
        // just those of the prize being prepared.
        if (!d->session->rolling() || d->session->pool().size() != kParticipants - 2 * kPrizes) {
            state.SkipWithError("the prize did not start rolling over the whole pool");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

// The two reads of preparing, alone.
void BM_PoolRead(benchmark::State &state, Backend b)
{
    Draw *d = cachedDatabase<Draw>(state, b);
    if (!d || !d->store->reset(d->meeting)) return;
    QList<Prize> prizes;
    d->store->readPrizes(prizes, true);
    std::vector<double> ms;
    for (auto _ : state) {
        // A new list in each run, so every timed read starts from an empty pool.
        QList<PoolPerson> pool;
        const bool ok = timedIteration(state, ms, [&] { return d->store->readPool(d->meeting, prizes, pool); });
        if (!ok) {
            state.SkipWithError("the pool read failed");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

void BM_PresetLookup(benchmark::State &state, Backend b)
{
    Draw *d = cachedDatabase<Draw>(state, b);
    if (!d) return;
    QList<Prize> prizes;
    d->store->readPrizes(prizes, true);
    // Parsed once, outside the timing. first() needs a non-empty list, which the ten inserted
    // prizes give, and each prize has two presets, hence the 2 expected below.
    const QList<PresetEntry> presets = PresetList::parse(prizes.first().defaultEmp);
    std::vector<double> ms;
    for (auto _ : state) {
        QList<ResolvedPreset> r;
        const bool ok = timedIteration(state, ms, [&] { return d->store->resolvePresets(d->meeting, presets, r); });
        // The size is tested before r[0] is touched, so an empty result ends in the error message
        // and not in an access out of range.
        if (!ok || r.size() != 2 || r[0].empNo.isEmpty()) {
            state.SkipWithError("the presets were not found");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

// One prize is set rolling before the loop and all iterations tick that same roll. The library may
// call this function several times with growing iteration counts, and each call clears the winners
// and rolls afresh.
void BM_Tick(benchmark::State &state, Backend b, int which)
{
    Draw *d = cachedDatabase<Draw>(state, b);
    if (!d || !d->rollPrize(which)) {
        state.SkipWithError("no rolling prize");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        timedIteration(state, ms, [&] { d->session->tick(); });
        benchmark::DoNotOptimize(d->session->label1().size());
    }
    // Shows 10 or 1,000 and so confirms which prize was rolling.
    state.counters["num"] = d->session->prizes()[d->session->prizeIndex()].num;
    recordMedian(state, std::move(ms));
}

void BM_StopNum10(benchmark::State &state, Backend b)
{
    Draw *d = cachedDatabase<Draw>(state, b);
    // Needed because the Num 1,000 frame benchmark stops the first prize on the way and leaves its
    // winners marked.
    if (!d || !d->store->reset(d->meeting)) return;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        d->session->show();
        d->session->start();
        state.ResumeTiming();
        timedIteration(state, ms, [&] { d->session->stop(); });
        const QStringList won = d->session->lastRecorded();
        // The count also proves that the stopped prize was the one with Num 10, since the other
        // prizes have 5 or 1,000.
        if (won.size() != 10 || d->messenger.calls != 0) {
            state.SkipWithError("the stop did not record 10 winners");
            return;
        }
        state.PauseTiming();
        // Takes back just the winners of this run, so the next run draws the same prize from a
        // full pool again.
        d->store->undo(d->meeting, won);
        state.ResumeTiming();
    }
    recordMedian(state, std::move(ms));
}

BENCHMARK_CAPTURE(BM_PreparePrize, SQLite, Backend::SQLite)->Apply(manualMilliseconds);
BENCHMARK_CAPTURE(BM_PoolRead, SQLite, Backend::SQLite)->Apply(manualMilliseconds);
BENCHMARK_CAPTURE(BM_PresetLookup, SQLite, Backend::SQLite)->Apply(manualMilliseconds);
// Set up by hand because one frame is reported in microseconds; manual time is still needed for
// the durations that timedIteration takes.
BENCHMARK_CAPTURE(BM_Tick, Num10_SQLite, Backend::SQLite, 0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tick, Num1000_SQLite, Backend::SQLite, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StopNum10, SQLite, Backend::SQLite)->Apply(manualMilliseconds);
// PostgreSQL runs only the two whole steps, preparing and stopping; the single reads and the
// rolling frame run on SQLite alone.
BENCHMARK_CAPTURE(BM_PreparePrize, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds);
BENCHMARK_CAPTURE(BM_StopNum10, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds);

}  // namespace

int main(int argc, char **argv)
{
    return runBenchMain<Draw>(argc, argv);
}
