// One sign-in from the code to "签到成功！": lookup, already-signed check, conditional mark, and the
// list page and totals refresh the desk makes after it. No SMS, sounds and the second screen are
// fakes, no per-category totals. 100,000 persons, a meeting of 20,000 participants; every iteration
// signs the next unsigned participant (all are reset, outside the timed part, when the meeting runs
// out). The counter "median_ms" is the median of the single sign-ins.
//
// Embedded SQLite file always; PostgreSQL when TALLYO_TEST_PG holds a libpq conninfo string (a schema
// of its own, dropped at the end).

#include "../desk/bench_support.h"
#include "signin/id_card_lookup.h"
#include "signin/participant_store.h"
#include "signin/signin_engine.h"

#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

constexpr int kPersons = 100000;
constexpr int kCategories = 10;
constexpr int kParticipants = 20000;
constexpr int kStride = kPersons / kParticipants;

// Person i (1-based): number "B" + (1000000 + i), mobile "13" + (900000000 + i).
QString personNumber(int i)
{
    return QStringLiteral("B%1").arg(1000000 + i);
}
QString personMobile(int i)
{
    return QStringLiteral("13%1").arg(900000000 + i);
}
// Its resident ID number, stored with an upper-case final X and typed here with a lower-case one.
QString personIdNo(int i)
{
    return QStringLiteral("110101") + QString::number(19000000 + i) + QStringLiteral("000x");
}

enum class Code { Number, Mobile, IdNo };

struct QuietFeedback : Feedback {
    int plays = 0;
    void play(const QString &) override { ++plays; }
    void speak(const QString &, SpeakMode) override {}
    void beep() override {}
};

struct QuietScreen : SecondScreen {
    QString last;
    void showPerson(const SignPerson &p) override { last = p.empNo; }
};

// The desk's refresh after a sign-in: the first list page and the totals.
struct RefreshingView : SignInView {
    ParticipantStore *store = nullptr;
    int meeting = 0;
    bool ok = true;
    ParticipantPage page;
    SignTotals totals;
    void refreshList() override
    {
        ok = store->page(meeting, SignFilter::All, 1, page) && store->totals(meeting, totals) && ok;
    }
};

struct Desk : BenchDb {
    std::unique_ptr<ParticipantStore> store;
    std::unique_ptr<SignInEngine> engine;
    // The ID-card desk's engine: ID numbers through its own lookup.
    std::unique_ptr<SignInEngine> idEngine;
    IdCardLookup idLookup;
    QuietMessenger messenger;
    QuietFeedback feedback;
    QuietScreen screen;
    RefreshingView view;
    int meeting = 0;
    int next = 0;  // next participant to sign (0-based)

    bool build(Backend b)
    {
        if (!open(b, QStringLiteral("desk.db"), QStringLiteral("road_"))) return false;

        const bool lite = b == Backend::SQLite;
        QList<SqlStatement> fill;
        for (int c = 0; c < kCategories; ++c)
            fill.append({QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
                         {QStringLiteral("C%1").arg(c), QStringLiteral("类别%1").arg(c)}});
        fill.append({QStringLiteral("INSERT INTO Meeting (Title, BeginTime, EndTime) VALUES (?, ?, ?)"),
                     {QStringLiteral("年会"), QDateTime::currentDateTime().addDays(-1),
                      QDateTime::currentDateTime().addDays(1)}});
        fill.append(
            {QStringLiteral("INSERT INTO Employee (EmpNo, DepId, Name, Mobile, Company, Job, GroupNo, IdNo) ") +
                 numberedRows(b, kPersons) +
                 QStringLiteral(
                     "SELECT 'B' || (1000000 + i), 'C' || (i % %1), '姓名' || i, '13' || (900000000 + i), "
                     "'单位' || (i % 97), '职务', 'G' || (i % 500), '110101' || (19000000 + i) || '000X' FROM n")
                     .arg(kCategories),
             {}});
        fill.append({QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, IsSend) ") +
                         numberedRows(b, kParticipants) +
                         QStringLiteral("SELECT (SELECT max(ID) FROM Meeting), 'B' || (1000000 + i * %1), 0, 0 FROM n")
                             .arg(kStride),
                     {}});
        if (!dba->ExecuteBatchSql(fill)) return fail(dba->lastErrorText());
        {
            QSqlQuery q(conn->database());
            q.exec(lite ? QStringLiteral("ANALYZE")
                        : QStringLiteral("ANALYZE Employee, Participants, Department, Meeting"));
        }
        QString id;
        if (!dba->ReadSimpleResult(QStringLiteral("SELECT max(ID) FROM Meeting"), {}, id))
            return fail(dba->lastErrorText());
        meeting = id.toInt();

        store = std::make_unique<ParticipantStore>(*dba);
        SignInOptions o;
        o.playSound = true;
        o.showScreen = true;
        engine = std::make_unique<SignInEngine>(*store, messenger, o);
        engine->setFeedback(&feedback);
        engine->setSecondScreen(&screen);
        view.store = store.get();
        view.meeting = meeting;
        engine->setView(&view);
        if (!engine->start(meeting)) return fail(QStringLiteral("cannot start the meeting"));

        SignInOptions idOptions = o;
        idOptions.desk = SignInOptions::Desk::IdCard;
        idEngine = std::make_unique<SignInEngine>(*store, messenger, idOptions);
        idEngine->setFeedback(&feedback);
        idEngine->setSecondScreen(&screen);
        idEngine->setView(&view);
        idEngine->setLookup(&idLookup);
        if (!idEngine->start(meeting)) return fail(QStringLiteral("cannot start the meeting at the ID-card desk"));
        return true;
    }

    // The code of the next unsigned participant; resets the meeting when every one is signed.
    QString nextCode(Code kind)
    {
        if (next >= kParticipants) {
            dba->ExecuteSql(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL WHERE MeetingId = ?"),
                            {meeting});
            next = 0;
        }
        const int person = (next++ + 1) * kStride;
        switch (kind) {
        case Code::Mobile:
            return personMobile(person);
        case Code::IdNo:
            return personIdNo(person);
        case Code::Number:
            break;
        }
        return personNumber(person);
    }

    void drop()
    {
        idEngine.reset();
        engine.reset();
        store.reset();
        BenchDb::drop();
    }
};

void signInRoad(benchmark::State &state, Backend b, Code kind)
{
    Desk *d = cachedDatabase<Desk>(state, b);
    if (!d) return;
    std::vector<double> ms;
    for (auto _ : state) {
        const QString code = d->nextCode(kind);
        SignInEngine &engine = kind == Code::IdNo ? *d->idEngine : *d->engine;
        const SignOutcome o = timedIteration(state, ms, [&] { return engine.submit(code); });
        if (o.kind != SignOutcome::Kind::Signed || o.status != SignTexts::signedIn() || !d->view.ok ||
            d->view.page.rows.isEmpty() || !d->view.page.rows.first().isSigned) {
            state.SkipWithError("the code was not signed in");
            return;
        }
    }
    if (ms.empty()) return;
    recordMedian(state, std::move(ms));
    state.counters["signed"] = d->view.totals.signedIn;
}

void BM_SignInByNumber(benchmark::State &s, Backend b)
{
    signInRoad(s, b, Code::Number);
}
void BM_SignInByMobile(benchmark::State &s, Backend b)
{
    signInRoad(s, b, Code::Mobile);
}
void BM_SignInByIdNo(benchmark::State &s, Backend b)
{
    signInRoad(s, b, Code::IdNo);
}

BENCHMARK_CAPTURE(BM_SignInByNumber, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SignInByMobile, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SignInByIdNo, SQLite, Backend::SQLite)->Apply(manualMilliseconds)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SignInByNumber, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SignInByMobile, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SignInByIdNo, PostgreSQL, Backend::PostgreSQL)->Apply(manualMilliseconds)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    return runBenchMain<Desk>(argc, argv);
}
