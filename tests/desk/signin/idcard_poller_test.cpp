// The card poll: the reader's set-up texts, ticks that read a card and sign it in, and when the poll is
// on or off (around each card, "录入人员", the end, and a card that waits behind another sign-in).
#include "signin_fixture.h"

#include "idcard/card_reader.h"
#include "signin/card_poller.h"
#include "signin/id_card_lookup.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace signintest;

namespace {

// A scripted reader: a test sets what load and find answer and queues the cards, and each read
// takes one entry from the front. The counters and readPorts show afterwards which calls the
// poller made and on which port.
struct FakeReader : idcard::CardReader {
    bool loads = true;
    int port = 1003;
    int loadCalls = 0;
    int findCalls = 0;
    QList<int> readPorts;
    std::deque<idcard::CardRead> cards;  // one per read; none left: the open fails
    std::function<void()> onRead;

    bool load() override
    {
        ++loadCalls;
        return loads;
    }
    int find() override
    {
        ++findCalls;
        return port;
    }
    idcard::CardRead read(int p, idcard::ReadKind kind) override
    {
        // The kind does not change the answer; the check only makes sure that the poller asks for
        // the photo with each card.
        EXPECT_EQ(kind, idcard::ReadKind::WithPhoto);
        readPorts << p;
        if (onRead) onRead();
        if (cards.empty()) return {idcard::CardRead::Status::OpenFailed, {}};
        idcard::CardRead r = cards.front();
        cards.pop_front();
        return r;
    }
    // The name is the same for each card, because the tests tell people apart by the number alone.
    void put(const QString &number)
    {
        idcard::CardRead r;
        r.status = idcard::CardRead::Status::Ok;
        r.data.name = QStringLiteral("某人");
        r.data.idCardNo = number;
        cards.push_back(r);
    }
    void putFailure(idcard::CardRead::Status s) { cards.push_back({s, {}}); }
};

// Passes every outcome on to the poller, as the desk's view does.
struct ForwardingView : RecordingView {
    CardPoller *poller = nullptr;
    // Records the outcome first and then hands it to the poller, which uses it to switch the poll
    // back on after a card. The pointer is null until SetUp has built the poller, hence the check.
    void signFinished(const SignOutcome &o) override
    {
        RecordingView::signFinished(o);
        if (poller) poller->outcomeArrived(o);
    }
};

// Runs a real engine and a real poller over the fake reader. A tick reads a card, emits its number
// and submits it to the engine; the engine reports the outcome to the view, which passes it back
// to the poller. The poller's own signals are collected in status and box. The poller is declared
// after the reader and the engine it works on, so it is destroyed before them.
class PollerTest : public SignTestBase {
protected:
    void SetUp() override
    {
        SignTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meeting = seedIdCardMeeting(*sdb);

        SignInOptions o;
        o.desk = SignInOptions::Desk::IdCard;
        o.playSound = true;
        // With autoPrint on, a sign-in at this desk asks the gate. Tests use gate.onAsk to run
        // code while a sign-in is still in progress.
        o.autoPrint = true;
        engine = std::make_unique<SignInEngine>(*store, msgs, o);
        engine->setFeedback(&feedback);
        engine->setBadgeGate(&gate);
        engine->setView(&view);
        engine->setLookup(&lookup);
        ASSERT_TRUE(engine->start(meeting));
        poller = std::make_unique<CardPoller>(reader, *engine, &feedback);
        // The engine got the view before the poller existed, so the link back can only be closed
        // here.
        view.poller = poller.get();
        QObject::connect(poller.get(), &CardPoller::statusText, [this](const QString &t) { status << t; });
        QObject::connect(poller.get(), &CardPoller::cardNumber, [this](const QString &t) { box << t; });
    }

    // Counts over all meetings, not just the seeded one.
    int signedCount()
    {
        return sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")).toInt();
    }

    int meeting = 0;
    RecordingMessenger msgs;
    FakeFeedback feedback;
    FakeGate gate;
    ForwardingView view;
    IdCardLookup lookup;
    FakeReader reader;
    std::unique_ptr<SignInEngine> engine;
    std::unique_ptr<CardPoller> poller;
    QStringList status;
    QStringList box;
};
SIGNIN_BACKENDS(PollerTest);

TEST_P(PollerTest, StartSetsTheReaderUp)
{
    // Only a positive port is kept: -5 becomes 0 and is reported like no reader at all. Port 2
    // beeps without any text, while 1003 beeps and names the USB port. If the library does not
    // load, the port is 0 although the fake would answer 1003.
    struct Case {
        bool loads;
        int port;
        int keptPort;
        int beeps;
        QStringList status;
    } cases[] = {
        {true, 0, 0, 0, {IdCardTexts::noReader()}},
        {true, 2, 2, 1, {}},
        {true, 1003, 1003, 1, {QStringLiteral(" 读卡器连接在USB 1003 上")}},
        {true, -5, 0, 0, {IdCardTexts::noReader()}},
        {false, 1003, 0, 0, {IdCardTexts::noReader()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.loads << " " << c.port);
        // Assigned over the old value, because the poller was built on this very object. It also
        // sets the call counters back to zero.
        reader = FakeReader{};
        reader.loads = c.loads;
        reader.port = c.port;
        feedback = FakeFeedback{};
        status.clear();
        // The same poller is started again for each case without a stop in between, so each start
        // has to redo the whole set-up.
        EXPECT_EQ(poller->start(), c.keptPort);
        EXPECT_EQ(poller->port(), c.keptPort);
        EXPECT_EQ(feedback.beeps, c.beeps);
        EXPECT_EQ(status, c.status);
        // The poll runs even when no reader was found or the library did not load.
        EXPECT_TRUE(poller->polling());
        EXPECT_EQ(poller->timer().interval(), 1000);
        EXPECT_EQ(reader.findCalls, c.loads ? 1 : 0);
        // A tick reads on the kept port; without the library it only asks for the card.
        status.clear();
        poller->tick();
        EXPECT_EQ(status, QStringList{IdCardTexts::placeCard()});
        // A kept port of 0 does not prevent the read: the first case expects exactly one read, on
        // port 0.
        EXPECT_EQ(reader.readPorts, c.loads ? QList<int>{c.keptPort} : QList<int>{});
        EXPECT_TRUE(poller->polling());
    }
    EXPECT_EQ(signedCount(), 0);
}

TEST_P(PollerTest, TicksReadCardsAndTheirOutcomesSwitchThePollBackOn)
{
    poller->start();
    QList<bool> pollingAtGate;
    // Notes at each gate request whether the poll was on; the list is checked after the loop.
    gate.onAsk = [&](const SignPerson &) { pollingAtGate << poller->polling(); };
    using S = idcard::CardRead::Status;
    // The rows depend on their order: the first read of 11010119900101002X signs E001 in, and only
    // because of that does the second one give AlreadySigned. A card with an empty number is
    // announced as read but starts no sign-in.
    struct Tick {
        const char *card;  // nullptr: the failure below
        S failure;
        SignOutcome::Kind kind;  // of the sign-in; Ignored: none ran
        QStringList status;
        QStringList sounds;
    } ticks[] = {
        {nullptr, S::OpenFailed, SignOutcome::Kind::Ignored, {IdCardTexts::placeCard()}, {}},
        {nullptr, S::ReadFailed, SignOutcome::Kind::Ignored, {IdCardTexts::placeCard()}, {}},
        {"110101199001010099",
         S::Ok,
         SignOutcome::Kind::NotFound,
         {IdCardTexts::placeCard(), IdCardTexts::cardRead()},
         {QStringLiteral("bschry.wav")}},
        {"", S::Ok, SignOutcome::Kind::Ignored, {IdCardTexts::placeCard(), IdCardTexts::cardRead()}, {}},
        {"' OR '1'='1",
         S::Ok,
         SignOutcome::Kind::NotFound,
         {IdCardTexts::placeCard(), IdCardTexts::cardRead()},
         {QStringLiteral("bschry.wav")}},
        {"11010119900101002X",
         S::Ok,
         SignOutcome::Kind::Signed,
         {IdCardTexts::placeCard(), IdCardTexts::cardRead(), SignTexts::signedIn()},
         {QStringLiteral("qdcg.wav")}},
        {"11010119900101002X",
         S::Ok,
         SignOutcome::Kind::AlreadySigned,
         {IdCardTexts::placeCard(), IdCardTexts::cardRead(), SignTexts::alreadySigned()},
         {QStringLiteral("yjqd.wav")}},
    };
    for (const Tick &t : ticks) {
        SCOPED_TRACE(t.card ? t.card : "(failure)");
        if (t.card)
            reader.put(QString::fromUtf8(t.card));
        else
            reader.putFailure(t.failure);
        status.clear();
        box.clear();
        view.outcomes.clear();
        feedback.played.clear();
        poller->tick();
        // The number is emitted as it was read, even when it is empty or belongs to nobody. A
        // failed read emits nothing, which differs from a list holding one empty text.
        EXPECT_EQ(box, t.card ? QStringList{QString::fromUtf8(t.card)} : QStringList());
        if (t.kind == SignOutcome::Kind::Ignored) {
            EXPECT_TRUE(view.outcomes.isEmpty());
        } else {
            ASSERT_EQ(view.outcomes.size(), 1);
            EXPECT_EQ(view.outcomes.first().kind, t.kind);
            EXPECT_EQ(view.outcomes.first().source, CodeSource::IdCard);
        }
        // The engine's status texts reach the view, the poll's its own signal: both, in order.
        QStringList seen = status;
        // The prefix "status:" is 7 characters long, so mid(7) leaves the text itself. An event of
        // just that length carries an empty text and is left out.
        for (const QString &e : view.events)
            if (e.startsWith(QStringLiteral("status:")) && e.size() > 7) seen << e.mid(7);
        view.events.clear();
        EXPECT_EQ(seen, t.status);
        EXPECT_EQ(feedback.played, t.sounds);
        // The poll must be on again after each tick, also after those that brought no outcome.
        EXPECT_TRUE(poller->polling());
    }
    // The gate (badge and ticket) ran once, with the poll off.
    EXPECT_EQ(pollingAtGate, QList<bool>{false});
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E001")), 1);
    EXPECT_EQ(signedCount(), 1);
    EXPECT_TRUE(msgs.calls().isEmpty());
}

TEST_P(PollerTest, NoTickReadsDuringASignIn)
{
    poller->start();
    reader.put(QStringLiteral("11010119900101002X"));
    // A typed sign-in holds the gate; the timer fires meanwhile.
    gate.onAsk = [&](const SignPerson &) { poller->tick(); };
    EXPECT_EQ(engine->submit(QStringLiteral("13800000002")).kind, SignOutcome::Kind::Signed);
    EXPECT_TRUE(reader.readPorts.isEmpty());
    EXPECT_TRUE(poller->polling());
    // The next tick reads the card.
    gate.onAsk = nullptr;
    poller->tick();
    EXPECT_EQ(reader.readPorts.size(), 1);
    EXPECT_EQ(signedCount(), 2);
}

TEST_P(PollerTest, ACardBehindAnotherSignInWaitsWithThePollOff)
{
    poller->start();
    // Starts as true, so that a hook that never ran makes the check below fail.
    bool pollingWhileQueued = true;
    gate.onAsk = [&](const SignPerson &p) {
        // The gate is asked a second time, for E001, when the waiting card gets its turn. Without
        // this check that call would submit the card again.
        if (p.empNo != QStringLiteral("E002")) return;
        // "读卡打印签到" pressed while the typed sign-in waits for its gate.
        poller->readAndSign(QStringLiteral("11010119900101002x"));
        pollingWhileQueued = poller->polling();
    };
    EXPECT_EQ(engine->submit(QStringLiteral("13800000002")).kind, SignOutcome::Kind::Signed);
    EXPECT_FALSE(pollingWhileQueued);
    // Both sign-ins are finished when submit returns: the typed one came first, and the card that
    // waited behind it came last.
    ASSERT_EQ(view.outcomes.size(), 2);
    EXPECT_EQ(view.outcomes.last().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(view.outcomes.last().source, CodeSource::IdCard);
    // The poll was off while the card waited; the card's own outcome switched it on again.
    EXPECT_TRUE(poller->polling());
    EXPECT_EQ(signedCount(), 2);
}

TEST_P(PollerTest, AddingAPersonHoldsThePollUntilTheButtonOrANewStart)
{
    poller->start();
    poller->suspend();
    EXPECT_FALSE(poller->polling());
    // A typed number signs in and leaves the poll as it is.
    EXPECT_EQ(engine->submit(QStringLiteral("13800000002")).kind, SignOutcome::Kind::Signed);
    // The view passes this outcome to the poller as well, but one from a typed number does not
    // lift the suspension.
    EXPECT_FALSE(poller->polling());
    // The button with an empty box only switches the poll on.
    poller->readAndSign(QStringLiteral("  "));
    EXPECT_TRUE(poller->polling());
    // Still only the typed sign-in: the blank text was not submitted.
    EXPECT_EQ(view.outcomes.size(), 1);
    poller->suspend();
    poller->start();
    EXPECT_TRUE(poller->polling());
}

TEST_P(PollerTest, TheEndStopsThePollAndWritesNothing)
{
    poller->start();
    status.clear();
    bool endedInside = false;
    gate.onAsk = [&](const SignPerson &) {
        // "结束签到" while the card's sign-in prints: its outcome must not start the poll again.
        poller->stop();
        endedInside = true;
    };
    reader.put(QStringLiteral("11010119900101002X"));
    poller->tick();
    EXPECT_TRUE(endedInside);
    // The card's outcome reaches the poller after stop has run, so the poller has to remember that
    // it was ended.
    EXPECT_FALSE(poller->polling());
    EXPECT_FALSE(poller->active());
    // Stopping the poller ends the engine's sign-in as well.
    EXPECT_FALSE(engine->started());
    EXPECT_TRUE(status.contains(IdCardTexts::ended()));
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = ?"), {meeting}).toInt(), 1);
    // Without a sign-in running, a tick does nothing and the button does not start the poll.
    poller->tick();
    poller->readAndSign(QString());
    // The one read is the one made before the end.
    EXPECT_EQ(reader.readPorts.size(), 1);
    EXPECT_FALSE(poller->polling());
}

TEST_P(PollerTest, TheTimerTicksEverySecond)
{
    reader.put(QStringLiteral("11010119900101002X"));
    poller->start();
    QSignalSpy spy(poller.get(), &CardPoller::cardNumber);
    // The wait runs the event loop, so the timer itself fires here, with no call to tick. The
    // interval is 1000 ms, and the limit of 3000 ms leaves room for a slow machine.
    EXPECT_TRUE(spy.wait(3000));
    // The number is emitted in the middle of a tick, but the wait returns only once control is
    // back in the event loop. By then the same tick has also finished the sign-in.
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E001")), 1);
    EXPECT_TRUE(poller->polling());
}

}  // namespace
