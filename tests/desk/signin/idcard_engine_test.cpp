// The sign-in road as the ID-card desk runs it: strangers get a sound and no box, greetings queue, the
// gate is asked for the badge or the ticket, and the end writes nothing.
#include "signin_fixture.h"

#include "signin/id_card_lookup.h"

using namespace signintest;

namespace {

// Holds the seeded meeting and the doubles that the engine is wired to. Each test builds its own
// engine with makeEngine, since the options go in at construction. That engine is a local of the
// test body, so it is destroyed before the store and the doubles it was handed.
class IdCardEngineTest : public SignTestBase {
protected:
    void SetUp() override
    {
        SignTestBase::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function, so it has
        // to be checked here before sdb is used.
        if (IsSkipped() || HasFatalFailure()) return;
        meeting = seedIdCardMeeting(*sdb);
    }

    // Wires feedback, gate, view and lookup first and starts the engine last, so the start already
    // runs with all four in place.
    std::unique_ptr<SignInEngine> makeEngine(SignInOptions o)
    {
        auto e = std::make_unique<SignInEngine>(*store, msgs, o);
        e->setFeedback(&feedback);
        e->setBadgeGate(&gate);
        e->setView(&view);
        e->setLookup(&lookup);
        // An ASSERT cannot be used in a function that returns a value. A failed start is therefore
        // recorded, and the engine is still returned.
        EXPECT_TRUE(e->start(meeting));
        return e;
    }

    static SignInOptions cardDesk()
    {
        SignInOptions o;
        o.desk = SignInOptions::Desk::IdCard;
        o.playSound = true;
        return o;
    }

    int meeting = 0;
    RecordingMessenger msgs;
    FakeFeedback feedback;
    FakeGate gate;
    RecordingView view;
    IdCardLookup lookup;
};
SIGNIN_BACKENDS(IdCardEngineTest);

using K = SignOutcome::Kind;

TEST_P(IdCardEngineTest, AStrangerGetsTheSoundAndNoBox)
{
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        SignInOptions o = cardDesk();
        o.playSound = sound;
        auto engine = makeEngine(o);
        // The doubles outlive the engine of each pass. Without this reset the three sounds of the
        // first pass would still be listed in the second, which expects none.
        feedback = FakeFeedback{};
        view.events.clear();
        for (const char *text : {"110101199001010099", "' OR '1'='1", "\";DROP TABLE Participants;--"}) {
            const SignOutcome out = engine->submit(QString::fromUtf8(text), CodeSource::IdCard);
            EXPECT_EQ(out.kind, K::NotFound);
            EXPECT_TRUE(out.message.isEmpty());
            EXPECT_EQ(out.sound, sound ? QStringLiteral("bschry.wav") : QString());
        }
        // The messenger is not reset between passes, so this covers the submits of both.
        EXPECT_TRUE(msgs.calls().isEmpty());
        EXPECT_EQ(feedback.played, sound ? QStringList(3, QStringLiteral("bschry.wav")) : QStringList());
        // The box is cleared each time; nothing else of the road ran.
        EXPECT_EQ(view.events.count(QStringLiteral("done")), 3);
        EXPECT_EQ(view.events.filter(QStringLiteral("found:")).size(), 0);
    }
    // The texts with quotes and SQL in them must be taken as plain values: the table still exists
    // with its two rows, and nobody is marked as signed in.
    EXPECT_EQ(sdb->count(QStringLiteral("Participants")), 2);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")).toInt(), 0);
}

TEST_P(IdCardEngineTest, TheCodeDeskStillShowsItsBox)
{
    // Only the desk differs from the test above. playSound is still true, yet this desk answers a
    // stranger with one message box and plays nothing.
    SignInOptions o = cardDesk();
    o.desk = SignInOptions::Desk::Code;
    auto engine = makeEngine(o);
    const SignOutcome out = engine->submit(QStringLiteral("110101199001010099"));
    EXPECT_EQ(out.kind, K::NotFound);
    EXPECT_EQ(out.message, SignTexts::notParticipant());
    EXPECT_TRUE(feedback.played.isEmpty());
    EXPECT_EQ(msgs.calls().size(), 1);
}

TEST_P(IdCardEngineTest, ACardNumberSignsInWithAQueuedGreeting)
{
    SignInOptions o = cardDesk();
    o.voiceWay = 1;
    o.voiceTemplate = QStringLiteral("欢迎{name}");
    auto engine = makeEngine(o);
    // Blanks around the number and a lower-case x still lead to E001. The upper-case spelling
    // further down reaches the same person and so comes back as AlreadySigned.
    const SignOutcome out = engine->submit(QStringLiteral(" 11010119900101002x "), CodeSource::IdCard);
    ASSERT_EQ(out.kind, K::Signed);
    EXPECT_EQ(out.person.empNo, QStringLiteral("E001"));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E001")), 1);
    // The {name} in the template is replaced by the person's name, so 欢迎{name} is spoken as 欢迎张三.
    EXPECT_EQ(feedback.spoken, QStringList{QStringLiteral("欢迎张三")});
    EXPECT_EQ(feedback.modes, QList<SpeakMode>{SpeakMode::Queue});
    // A mobile number typed at the desk signs in too; the second card of a person is refused.
    EXPECT_EQ(engine->submit(QStringLiteral("13800000002")).kind, K::Signed);
    EXPECT_EQ(engine->submit(QStringLiteral("11010119900101002X"), CodeSource::IdCard).kind, K::AlreadySigned);
    EXPECT_TRUE(msgs.calls().isEmpty());
}

TEST_P(IdCardEngineTest, TheGateIsAskedForTheBadgeOrTheTicket)
{
    struct Case {
        SignInOptions::Desk desk;
        bool printCard;
        bool autoPrint;
        bool asked;
    } cases[] = {
        {SignInOptions::Desk::IdCard, false, false, false},
        {SignInOptions::Desk::IdCard, true, false, true},
        {SignInOptions::Desk::IdCard, false, true, true},
        {SignInOptions::Desk::IdCard, true, true, true},
        // The code desk's gate is the badge dialog: the ticket setting does not open it.
        {SignInOptions::Desk::Code, false, true, false},
        {SignInOptions::Desk::Code, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.desk) << c.printCard << c.autoPrint);
        // Each case signs in E001 by the same mobile number. Without this reset the second case
        // would already get AlreadySigned.
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
        gate.asked.clear();
        SignInOptions o = cardDesk();
        o.desk = c.desk;
        o.printCard = c.printCard;
        o.autoPrint = c.autoPrint;
        auto engine = makeEngine(o);
        EXPECT_EQ(engine->submit(QStringLiteral("13800000001")).kind, K::Signed);
        // The list is compared whole, so with both settings on the gate must still be asked once,
        // not twice.
        EXPECT_EQ(gate.asked, c.asked ? QStringList{QStringLiteral("E001")} : QStringList());
    }
}

TEST_P(IdCardEngineTest, StopWritesNothing)
{
    auto engine = makeEngine(cardDesk());
    const QString before = sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = ?"), {meeting});
    EXPECT_EQ(before.toInt(), 1);
    engine->stop();
    EXPECT_FALSE(engine->started());
    // The meeting's number can still be read after the stop; only started() changes.
    EXPECT_EQ(engine->meetingId(), meeting);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = ?"), {meeting}).toInt(), 1);
    EXPECT_TRUE(msgs.calls().isEmpty());
}

}  // namespace
