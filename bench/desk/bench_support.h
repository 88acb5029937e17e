#pragma once

// What the desk benchmark programs share beyond their database: the rows-1-to-n prefix their fills
// start from, the timing of one iteration by hand, the "median_ms" counter, a messenger that answers
// every question with OK, and the main() of a runner that owns its application object.

#include "app/messenger.h"
#include "bench_db.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

// "WITH ... n(i) AS (...) ": the rows i = 1..n, in the backend's own way, for an INSERT ... SELECT ... FROM n.
inline QString numberedRows(Backend b, int n)
{
    return b == Backend::SQLite
               ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(n)
               : QStringLiteral("WITH n(i) AS (SELECT generate_series(1, %1)) ").arg(n);
}

// Runs body as the timed part of one iteration of a UseManualTime benchmark: its wall time becomes the
// iteration time and goes, in milliseconds, onto ms. Returns what body returns; the clock stops before
// that value is handed on.
template<class F>
auto timedIteration(benchmark::State &state, std::vector<double> &ms, F &&body)
{
    const auto t0 = std::chrono::steady_clock::now();
    const auto stop = [&] {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
    };
    if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
        body();
        stop();
    } else {
        auto result = body();
        stop();
        return result;
    }
}

// The median of the single iterations' milliseconds as the counter "median_ms"; none when nothing ran.
inline void recordMedian(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    state.counters["median_ms"] = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

// A messenger nobody sees: every question is answered with OK and counted, so that a benchmark can
// tell that the road it timed asked none.
struct QuietMessenger : Messenger {
    int calls = 0;
    MsgButton ask(const QString &, const QString &, MsgIcon, MsgButtons) override
    {
        ++calls;
        return MsgButton::Ok;
    }
};

// Registers a benchmark as timed by hand and reported in milliseconds:
// BENCHMARK_CAPTURE(...)->Apply(manualMilliseconds).
inline void manualMilliseconds(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Google Benchmark over the command line: false when it holds arguments that neither Qt nor the library
// knows.
inline bool runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// The application object of a program that has no main() of its own to make one; it lives until exit,
// after the exit handlers that drop the cached databases.
inline void ensureBenchApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tallyo-bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The main() of a runner: an application object in this frame, the benchmarks, and then the cached
// databases of every fixture named, dropped while the application object and Qt's SQL layer still live.
template<class... Fixtures>
int runBenchMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv)) return 1;
    (dropCachedDatabases<Fixtures>(), ...);
    return 0;
}
