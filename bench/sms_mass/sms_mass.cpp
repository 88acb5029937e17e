// Mass sending on an event-sized register: 100,000 persons, a meeting of 20,000 participants with valid
// mobiles. Timed: reading the 20,000 recipients at the press; one request's bookkeeping (the claim on two
// participants and their two SmsLog rows); the 批量群发 grid load of 20,000 (read and model); and one whole
// run of the 20,000 against the loopback fake gateway with pause 0 and no short links, during which a 10 ms
// timer on the same thread measures how late the desk's event loop gets. The counter "median_ms" is the
// median of the single iterations.
//
// Embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG holds a libpq conninfo string (a schema of
// its own, dropped at the end).

#include "../desk/bench_support.h"
#include "app/app_context.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_mass_model.h"
#include "sms/sms_mass_runner.h"
#include "sms/sms_mass_service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Persons are numbered by i, and participant i is person i * kStride = i * 5, so the participants
// are spread evenly over the register instead of forming one block. The division rounds down,
// which keeps i * kStride within kPersons for i up to kParticipants.
constexpr int kPersons = 100000;
constexpr int kParticipants = 20000;
constexpr int kStride = kPersons / kParticipants;

const QString kTemplate =
    QStringLiteral("尊敬的{Name}您好，年度工作会议将于明天上午九点召开，您的座位号为{SeatNo}，请准时到场签到。");

// One filled database with the service under test. The benchmarks that depend on the send state
// call reset() before their loop, because an earlier one may have left participants claimed and
// rows in SmsLog. reset() does not read people again: it changes neither the participants nor
// their numbers.
struct MassDb : BenchDb {
    int meeting = 0;
    std::unique_ptr<SmsMassService> service;
    QList<SmsPerson> people;  // the meeting's recipients, for the bookkeeping benchmark
    // Index in people of the first person not yet claimed; it moves by two per request and returns
    // to 0 in reset().
    int next = 0;

    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("mass.db"), QStringLiteral("bench_mass_"))) return false;
        const bool lite = b == Backend::SQLite;
        QList<SqlStatement> fill;
        fill.append({QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES ('C0', '类别')"), {}});
        // Begins yesterday and ends tomorrow, so the meeting is in progress whenever the benchmark
        // runs.
        fill.append({QStringLiteral("INSERT INTO Meeting (Title, BeginTime, EndTime) VALUES (?, ?, ?)"),
                     {QStringLiteral("年度工作会议"), QDateTime::currentDateTime().addDays(-1),
                      QDateTime::currentDateTime().addDays(1)}});
        // The database derives every value from the row number, so one statement makes all the
        // persons. Row 7 becomes B1000007 with mobile 13900000007, which has 11 digits. The
        // remainders give 97 companies and 500 groups.
        fill.append({QStringLiteral("INSERT INTO Employee (EmpNo, DepId, Name, Mobile, Company, GroupNo) ") +
                         numberedRows(b, kPersons) +
                         QStringLiteral("SELECT 'B' || (1000000 + i), 'C0', '姓名' || i, '13' || (900000000 + i), "
                                        "'单位' || (i % 97), 'G' || (i % 500) FROM n"),
                     {}});
        // Relies on the order of the batch: max(ID) finds the meeting inserted above, and each
        // number must belong to an employee already there. Row 3 gives B1000015, the fifteenth
        // person of the register.
        fill.append({QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, IsSend) ") +
                         numberedRows(b, kParticipants) +
                         QStringLiteral("SELECT (SELECT max(ID) FROM Meeting), 'B' || (1000000 + i * %1), 0, 0 FROM n")
                             .arg(kStride),
                     {}});
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        {
            QSqlQuery q(conn->database());
            // Statistics are gathered after the bulk fill so that the query planner knows the real
            // table sizes. SQLite's ANALYZE takes no list of tables, hence the two forms.
            q.exec(lite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Employee, Participants, Meeting"));
        }
        QString id;
        if (!dba->ReadSimpleResult(QStringLiteral("SELECT max(ID) FROM Meeting"), {}, id))
            return fail(dba->lastErrorText());
        meeting = id.toInt();
        service = std::make_unique<SmsMassService>(*dba);
        // The exact count matters: with fewer recipients the later timings would describe a
        // smaller meeting than the one stated.
        if (!service->recipients(meeting, SmsMassFilter::All, people) || people.size() != kParticipants)
            return fail(QStringLiteral("the recipients were not read"));
        return true;
    }

    // Every participant unsent again and the log empty.
    bool reset()
    {
        // Has to go back together with IsSend, so that claims start again at the first person. The
        // log is emptied only when the update succeeded.
        next = 0;
        return dba->ExecuteSql(QStringLiteral("UPDATE Participants SET IsSend = 0 WHERE MeetingId = ?"), {meeting}) &&
               dba->ExecuteSql(QStringLiteral("DELETE FROM SmsLog"));
    }

    void drop()
    {
        // The service was built on *dba, so it is destroyed before the base class drops the
        // database.
        service.reset();
        BenchDb::drop();
    }
};

void BM_ReadRecipients(benchmark::State &state, Backend b)
{
    MassDb *d = cachedDatabase<MassDb>(state, b);
    if (!d || !d->reset()) return;
    std::vector<double> ms;
    for (auto _ : state) {
        // Declared outside the timed lambda, so freeing the 20,000 persons is not part of the
        // measured call.
        QList<SmsPerson> out;
        bool ok = false;
        timedIteration(state, ms, [&] { ok = d->service->recipients(d->meeting, SmsMassFilter::All, out); });
        if (!ok || out.size() != kParticipants) {
            state.SkipWithError("the recipients were not read");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

void BM_RequestBookkeeping(benchmark::State &state, Backend b)
{
    MassDb *d = cachedDatabase<MassDb>(state, b);
    if (!d || !d->reset()) return;
    std::vector<double> ms;
    for (auto _ : state) {
        // Each iteration uses up two persons, so after 10,000 of them next is 20,000 and 20,002
        // exceeds the limit. Everyone is then made unsent again with the benchmark's clock paused.
        if (d->next + 2 > kParticipants) {
            state.PauseTiming();
            d->reset();
            state.ResumeTiming();
        }
        const QList<SmsPerson> two = d->people.mid(d->next, 2);
        d->next += 2;
        // Numbers and texts are prepared before the timed lambda, so only the database work is
        // measured. Both lists keep the order of two: entry n of each belongs to the same person.
        const QStringList numbers{two[0].mobile, two[1].mobile};
        const QStringList texts{SmsRecipients::personalText(kTemplate, two[0], QString()),
                                SmsRecipients::personalText(kTemplate, two[1], QString())};
        QList<SmsPerson> claimed;
        bool ok = false;
        timedIteration(state, ms, [&] {
            // The log rows are written only after the claim succeeded.
            ok = d->service->claim(d->meeting, two, claimed) &&
                 d->service->writeLog(SmsMassService::logName(), numbers, texts);
        });
        // A claim that returns true but yields fewer than two persons also ends the benchmark,
        // since that iteration would have done less work than one request.
        if (!ok || claimed.size() != 2) {
            state.SkipWithError("the request was not recorded");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

void BM_GridLoad(benchmark::State &state, Backend b)
{
    MassDb *d = cachedDatabase<MassDb>(state, b);
    if (!d) return;
    // Kept across the iterations, so from the second one on setRows() also replaces a model that
    // is already full, and that is timed too.
    SmsParticipantModel model;
    std::vector<double> ms;
    for (auto _ : state) {
        bool ok = false;
        timedIteration(state, ms, [&] {
            QList<SmsParticipantRow> rows;
            ok = d->service->participants(d->meeting, SmsMassFilter::All, rows);
            model.setRows(std::move(rows));
        });
        if (!ok || model.participantCount() != kParticipants) {
            state.SkipWithError("the grid was not loaded");
            return;
        }
    }
    recordMedian(state, std::move(ms));
}

// One whole run (one iteration): the time from the press to the ending, and the longest lateness of a
// 10 ms timer on the runner's thread from the first request to the end.
void BM_WholeRun(benchmark::State &state, Backend b)
{
    MassDb *d = cachedDatabase<MassDb>(state, b);
    if (!d || !d->reset()) return;
    fakegw::FakeGateway gw;
    gw.script("/sendManySms.do", fakegw::Script::reply("1"));
    // Declared before ctx and therefore destroyed after it: the directory with the port setting
    // exists as long as the context does.
    QTemporaryDir settingsDir;
    AppContext ctx;
    // The runner works through a session of its own on the same database, while d keeps the one
    // used for the reset.
    if (!ctx.conn.openLike(*d->conn)) {
        state.SkipWithError("cannot open a second session");
        return;
    }
    ctx.bindAccessor();
    ctx.isconnected = true;
    ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
    // The gateway's port is known only at run time, so it is written as a deploy setting into the
    // temporary directory.
    ctx.settings.WriteDeploySetting(settingsDir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gw.port()));
    ctx.settings.SmsSerialNumber = QStringLiteral("user1");
    ctx.settings.SmsPassword = QStringLiteral("pw");

    for (auto _ : state) {
        auto runner = std::make_unique<SmsMassRunner>(ctx);
        runner->setPauseMs(0);
        SmsMassSummary summary;
        QEventLoop loop;
        QObject::connect(runner.get(), &SmsMassRunner::finished, [&](const SmsMassSummary &s) {
            summary = s;
            loop.quit();
        });
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QElapsedTimer sinceTick;
        qint64 worst = 0;
        // restart() gives the milliseconds since the previous tick, and 10 of them are the
        // interval itself. A gap of 37 ms counts as 27 ms late; a tick that comes early gives a
        // negative value, which never replaces the starting 0.
        QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, sinceTick.restart() - 10); });

        const auto t0 = std::chrono::steady_clock::now();
        runner->startMeeting(d->meeting, SmsMassFilter::All, kTemplate);
        // The timer starts after startMeeting() has returned, so work done inside that call counts
        // in run_s but not in max_late_ms. Ticks arrive only through the event loop, so sinceTick
        // is running before the first one.
        tick.start();
        sinceTick.start();
        // A run may already have ended inside startMeeting(). Its quit() would then have come
        // before exec(), and the loop would wait forever.
        if (runner->running()) loop.exec();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        tick.stop();
        // The benchmarks are registered with manual time, so this value is the one reported for
        // the iteration.
        state.SetIterationTime(s);
        state.counters["run_s"] = s;
        state.counters["max_late_ms"] = double(worst);
        state.counters["requests"] = gw.requestCount();
        state.counters["accepted"] = summary.counts.accepted;
        // A run that stopped early or lost recipients would look fast, so anything short of all
        // 20,000 accepted is reported as an error.
        if (!summary.success || summary.counts.accepted != kParticipants) {
            state.SkipWithError(("the run did not send everyone: " + summary.text).toStdString().c_str());
            return;
        }
    }
}

// BENCHMARK_CAPTURE wants the case name before the argument, the reverse of this macro's order.
// The name becomes the suffix, as in BM_GridLoad/SQLite.
#define MASS_BENCH(fn, backend, name) BENCHMARK_CAPTURE(fn, name, backend)->Apply(manualMilliseconds)->MinTime(2.0)

MASS_BENCH(BM_ReadRecipients, Backend::SQLite, SQLite);
MASS_BENCH(BM_RequestBookkeeping, Backend::SQLite, SQLite);
MASS_BENCH(BM_GridLoad, Backend::SQLite, SQLite);
// Fixed at one iteration because reset() runs once, before the loop: a second pass would start
// from the state the first one left.
BENCHMARK_CAPTURE(BM_WholeRun, SQLite, Backend::SQLite)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
MASS_BENCH(BM_ReadRecipients, Backend::PostgreSQL, PostgreSQL);
MASS_BENCH(BM_RequestBookkeeping, Backend::PostgreSQL, PostgreSQL);
MASS_BENCH(BM_GridLoad, Backend::PostgreSQL, PostgreSQL);
BENCHMARK_CAPTURE(BM_WholeRun, PostgreSQL, Backend::PostgreSQL)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    return runBenchMain<MassDb>(argc, argv);
}
