// The sign-in road: outcomes, texts, sounds, SMS and rows; duplicates; injected failures; busy guard.
#include "signin_fixture.h"

#include <memory>
#include <stdexcept>

using namespace signintest;

namespace {

// Feeds codes to a sign-in engine working on a test database and checks each place a sign-in can
// leave a trace: the returned outcome, the Participants rows, message boxes, sounds, SMS, the
// second screen and the ordered view events. The fixture seeds the database, plugs recording fakes
// into the engine and starts it on one meeting. Tests then switch options or hang callbacks on the
// badge gate, the SMS fake or the messenger. Those callbacks run in the middle of a sign-in and so
// create races, lost rows and nested submissions.
class EngineTest : public SignTestBase {
protected:
    void SetUp() override
    {
        SignTestBase::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested again here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
        sdb->addDepartment(QStringLiteral("02"), QStringLiteral("媒体"));
        sdb->addPerson(QStringLiteral("E001"), QStringLiteral("张三"), QStringLiteral("01"),
                       QStringLiteral("13800000001"), QStringLiteral("A-1"));
        // The stored mobile has blanks around it; RoadTable expects the bare number to find it and
        // the SMS to get the text as stored.
        sdb->addPerson(QStringLiteral("E002"), QStringLiteral("李四"), QStringLiteral("02"),
                       QStringLiteral("  13800000002 "));
        sdb->addPerson(QStringLiteral("E003"), QStringLiteral("王五"), QStringLiteral("01"),
                       QStringLiteral("13800000003"));
        // This EmpNo equals the mobile of E005, so a scan of 13900000009 could mean either person;
        // the table expects the EmpNo match to win.
        sdb->addPerson(QStringLiteral("13900000009"), QStringLiteral("号码人"), QStringLiteral("01"),
                       QStringLiteral("13800000004"));
        sdb->addPerson(QStringLiteral("E005"), QStringLiteral("钱七"), QStringLiteral("01"),
                       QStringLiteral("13900000009"));
        sdb->addPerson(QStringLiteral("E006"), QStringLiteral("赵六"), QStringLiteral("99"),
                       QStringLiteral("13800000006"));
        // The letter makes the mobile unusable: the person signs in but no SMS goes out.
        sdb->addPerson(QStringLiteral("E007"), QStringLiteral("无号"), QStringLiteral("01"),
                       QStringLiteral("1380000000x"));
        sdb->addPerson(QStringLiteral("E009"), QStringLiteral("郑九"), QStringLiteral("01"),
                       QStringLiteral("13800000009"));
        meeting = sdb->addMeeting(QStringLiteral("年会"));
        other = sdb->addMeeting(QStringLiteral("另一个会"));
        for (const char *e : {"E001", "E002", "E003", "13900000009", "E005", "E006", "E007"})
            sdb->addParticipant(meeting, QString::fromLatin1(e));
        // E009 takes part in the other meeting, so at the started one the code must be answered as
        // not found.
        sdb->addParticipant(other, QStringLiteral("E009"));

        engine = makeEngine(*store, msgs);
        ASSERT_TRUE(engine->start(meeting));
    }

    // Attaches the fakes except the badge gate, which tests set themselves when they need it. The
    // engine gets bare addresses, so the fakes must outlive it; as fixture members declared before
    // engine they are destroyed after it.
    std::unique_ptr<SignInEngine> makeEngine(ParticipantStore &s, Messenger &m)
    {
        SignInOptions o;
        o.playSound = true;
        o.smsNotice = true;
        o.showScreen = true;
        auto e = std::make_unique<SignInEngine>(s, m, o);
        e->setFeedback(&feedback);
        e->setSmsNotifier(&sms);
        e->setSecondScreen(&screen);
        e->setView(&view);
        return e;
    }

    int signedCount()
    {
        return sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")).toInt();
    }

    // Returns rows and recordings to the unsigned start so one test can run many cases. Options,
    // the gate's record and callbacks such as sms.onSend stay as they are.
    void reset()
    {
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
        msgs.clear();
        // Assigned in place: the engine was given the address of this object, which must not
        // change.
        feedback = FakeFeedback{};
        sms.sent.clear();
        screen.shown.clear();
        view.events.clear();
        view.outcomes.clear();
    }

    int meeting = 0;
    int other = 0;
    RecordingMessenger msgs;
    FakeFeedback feedback;
    FakeSms sms;
    FakeGate gate;
    FakeScreen screen;
    RecordingView view;
    std::unique_ptr<SignInEngine> engine;
};
SIGNIN_BACKENDS(EngineTest);

using K = SignOutcome::Kind;

// Each case starts from unsigned rows and must leave the traces of its kind. Signed marks one row
// and reaches sound, screen and view; NotFound shows one box; Ignored, for blank input, reports
// just the finished event.
TEST_P(EngineTest, RoadTable)
{
    // Control characters at the ends of a code are dropped like blanks, so E001 between two of
    // them still signs in, while the same kind of character inside the code makes it match nobody.
    // The literals are split because a hex escape would swallow the digits or letters A to F that
    // follow it.
    struct Case {
        QString code;
        K kind;
        const char *empNo;  // person signed (and shown), nullptr: none
        const char *smsTo;  // mobile the confirmation goes to, nullptr: no SMS
    } cases[] = {
        {QStringLiteral("E001"), K::Signed, "E001", "13800000001"},
        {QStringLiteral("  E001  "), K::Signed, "E001", "13800000001"},
        {QStringLiteral("13800000001"), K::Signed, "E001", "13800000001"},
        {QStringLiteral("13800000002"), K::Signed, "E002", "  13800000002 "},
        {QStringLiteral("13900000009"), K::Signed, "13900000009", "13800000004"},
        {QStringLiteral("E006"), K::Signed, "E006", "13800000006"},
        {QStringLiteral("E007"), K::Signed, "E007", nullptr},
        {QStringLiteral("E009"), K::NotFound, nullptr, nullptr},
        {QStringLiteral("' OR '1'='1"), K::NotFound, nullptr, nullptr},
        {QStringLiteral("\"; DROP TABLE Participants;--"), K::NotFound, nullptr, nullptr},
        {QStringLiteral("E0\x01\x02"
                        "01"),
         K::NotFound, nullptr, nullptr},
        {QStringLiteral("\x01"
                        "E001\x1f"),
         K::Signed, "E001", "13800000001"},
        {QStringLiteral("E0") + QChar(0) + QStringLiteral("01"), K::NotFound, nullptr, nullptr},
        {QString(10240, QLatin1Char('E')), K::NotFound, nullptr, nullptr},
        {QStringLiteral(""), K::Ignored, nullptr, nullptr},
        {QStringLiteral(" \t "), K::Ignored, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.left(40).toStdString());
        reset();
        const SignOutcome o = engine->submit(c.code);
        EXPECT_EQ(o.kind, c.kind);
        // The outcome carries the code as it was submitted, blanks and control characters
        // included.
        EXPECT_EQ(o.code, c.code);
        if (c.kind == K::Signed) {
            EXPECT_EQ(o.person.empNo, QLatin1String(c.empNo));
            EXPECT_EQ(o.status, QStringLiteral("签到成功！"));
            EXPECT_EQ(sdb->isSign(meeting, QLatin1String(c.empNo)), 1);
            EXPECT_EQ(signedCount(), 1);
            EXPECT_EQ(feedback.played, QStringList{QStringLiteral("qdcg.wav")});
            EXPECT_EQ(screen.shown, QStringList{QLatin1String(c.empNo)});
            EXPECT_TRUE(msgs.empty());
            // Order matters: the person is shown first, the list is refreshed before the status
            // text appears, and done comes before finished.
            EXPECT_EQ(view.events, (QStringList{QStringLiteral("found:") + QLatin1String(c.empNo), "refresh",
                                                "status:签到成功！", "done", "finished:" + c.code}));
        } else {
            EXPECT_TRUE(o.person.empNo.isEmpty());
            EXPECT_EQ(signedCount(), 0);
            EXPECT_TRUE(feedback.played.isEmpty());
            EXPECT_TRUE(screen.shown.isEmpty());
        }
        if (c.kind == K::NotFound) {
            ASSERT_EQ(msgs.count(), 1);
            EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！"));
            EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
            EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
            EXPECT_EQ(view.events, (QStringList{"done", "finished:" + c.code}));
        }
        if (c.kind == K::Ignored) {
            EXPECT_TRUE(msgs.empty());
            EXPECT_EQ(view.events, (QStringList{"finished:" + c.code}));
        }
        if (c.smsTo) {
            ASSERT_EQ(sms.sent.size(), 1);
            EXPECT_EQ(sms.sent[0].mobile, QString::fromUtf8(c.smsTo));
            EXPECT_EQ(sms.meetings[0], meeting);
        } else {
            EXPECT_TRUE(sms.sent.isEmpty());
        }
    }
    // The totals equal what SetUp inserted, 7 + 1 participants and 8 people, so the codes written
    // as SQL were handled as plain text and removed nothing.
    EXPECT_EQ(sdb->count(QStringLiteral("Participants")), 8);
    EXPECT_EQ(sdb->count(QStringLiteral("Employee")), 8);
}

// playSound is the master switch: with it off, voiceWay 1 stays silent too. With it on, voiceWay 0
// plays the tone and voiceWay 1 speaks the template instead.
TEST_P(EngineTest, SoundAndVoiceFollowTheOptions)
{
    const struct {
        bool playSound;
        int voiceWay;
        QStringList played;
        QStringList spoken;
    } cases[] = {
        {false, 0, {}, {}},
        {false, 1, {}, {}},
        {true, 0, {"qdcg.wav"}, {}},
        {true, 1, {}, {"欢迎张三，张三请入座"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.voiceWay + (c.playSound ? 10 : 0));
        reset();
        SignInOptions o = engine->options();
        o.playSound = c.playSound;
        o.voiceWay = c.voiceWay;
        // Two spellings of the placeholder show that its case does not matter: both become 张三.
        o.voiceTemplate = QStringLiteral("欢迎{Name}，{NAME}请入座");
        engine->setOptions(o);
        EXPECT_EQ(engine->submit(QStringLiteral("E001")).kind, K::Signed);
        EXPECT_EQ(feedback.played, c.played);
        EXPECT_EQ(feedback.spoken, c.spoken);
        for (SpeakMode m : feedback.modes) EXPECT_EQ(m, SpeakMode::Purge);
        // Not a participant: never a sound.
        feedback = FakeFeedback{};
        engine->submit(QStringLiteral("E009"));
        EXPECT_TRUE(feedback.played.isEmpty());
        EXPECT_TRUE(feedback.spoken.isEmpty());
    }
}

// The already-signed check must come before the badge gate, the SMS and the screen: after two
// scans each of these has been reached once, and the second scan adds just its own sound.
TEST_P(EngineTest, SecondScanIsAlreadySignedAndKeepsTheTime)
{
    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    ASSERT_EQ(engine->submit(QStringLiteral("E001")).kind, K::Signed);
    // A fixed time in the past replaces the real one, so a second scan that wrote SignTime again
    // would be seen even within the same second.
    sdb->exec(QStringLiteral("UPDATE Participants SET SignTime = ? WHERE EmpNo = ?"),
              {QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), QStringLiteral("E001")});
    // The repeat uses the mobile number where the first scan used the EmpNo, so the duplicate has
    // to be recognised by person rather than by code text.
    const SignOutcome again = engine->submit(QStringLiteral("13800000001"));
    EXPECT_EQ(again.kind, K::AlreadySigned);
    EXPECT_EQ(again.status, QStringLiteral("已经签到，不要重复签到！"));
    EXPECT_EQ(again.person.name, QStringLiteral("张三"));
    EXPECT_EQ(feedback.played, (QStringList{"qdcg.wav", "yjqd.wav"}));
    EXPECT_EQ(sdb->signTime(meeting, QStringLiteral("E001")), QStringLiteral("2021-03-04 05:06:07"));
    EXPECT_EQ(sms.sent.size(), 1);
    EXPECT_EQ(gate.asked, QStringList{QStringLiteral("E001")});
    EXPECT_EQ(screen.shown.size(), 1);
    EXPECT_TRUE(msgs.empty());
}

// With printCard on, the gate is asked after the person is found and before anything is written. A
// refusal therefore leaves found and an empty status in the view, but no mark, sound, SMS or box.
TEST_P(EngineTest, BadgeGateDeclinesSilently)
{
    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    gate.answer = false;
    const SignOutcome r = engine->submit(QStringLiteral("E001"));
    EXPECT_EQ(r.kind, K::BadgeDeclined);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E001")), 0);
    EXPECT_TRUE(msgs.empty());
    EXPECT_TRUE(feedback.played.isEmpty());
    EXPECT_TRUE(sms.sent.isEmpty());
    EXPECT_EQ(view.events, (QStringList{"found:E001", "status:", "done", "finished:E001"}));
    // Without PrintCard the gate is not asked.
    o.printCard = false;
    engine->setOptions(o);
    // gate.answer is still false here, so a signed result proves the gate was left out.
    EXPECT_EQ(engine->submit(QStringLiteral("E001")).kind, K::Signed);
    EXPECT_EQ(gate.asked.size(), 1);
}

// Desk A signs E003 from inside this desk's gate call, that is, after this desk has found the
// person and before it writes its mark. The mark must then notice that the row is already signed,
// report AlreadySigned and send no second SMS.
TEST_P(EngineTest, OtherDeskSigningFirstMakesThisOneAlreadySigned)
{
    auto conn2 = sdb->db.reopen();
    ASSERT_TRUE(conn2->isOpen());
    DBAccessor dba2(conn2.get());
    ParticipantStore store2(dba2);
    RecordingMessenger msgs2;
    // Desk A takes the options before printCard is turned on below and has no gate attached, so
    // its submit runs straight through.
    SignInEngine deskA(store2, msgs2, engine->options());
    FakeSms smsA;
    deskA.setSmsNotifier(&smsA);
    deskA.start(meeting);

    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    SignOutcome a;
    gate.onAsk = [&](const SignPerson &p) { a = deskA.submit(p.empNo); };
    const SignOutcome b = engine->submit(QStringLiteral("E003"));
    EXPECT_EQ(a.kind, K::Signed);
    EXPECT_EQ(b.kind, K::AlreadySigned);
    EXPECT_EQ(b.status, QStringLiteral("已经签到，不要重复签到！"));
    EXPECT_EQ(feedback.played, QStringList{QStringLiteral("yjqd.wav")});
    EXPECT_EQ(smsA.sent.size() + sms.sent.size(), 1);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E003")), 1);
}

// The already-signed read fails after the lookup: nothing is written and the road says so.
struct LookupThenDrop : LookupStrategy {
    DbConnection *conn = nullptr;
    LookupStatus find(ParticipantStore &s, int m, const QString &code, SignPerson &out) override
    {
        // The real lookup runs first, so its status and person are good; what comes after it meets
        // the closed connection.
        const LookupStatus st = s.lookup(m, code, out);
        conn->close();
        return st;
    }
};

TEST_P(EngineTest, FailedCheckIsSignFailedAndWritesNothing)
{
    LookupThenDrop drop;
    drop.conn = &sdb->db.conn();
    engine->setLookup(&drop);
    const SignOutcome r = engine->submit(QStringLiteral("E001"));
    EXPECT_EQ(r.kind, K::SignFailed);
    EXPECT_EQ(r.status, QStringLiteral("签到失败，请重新签到！"));
    EXPECT_EQ(feedback.played, QStringList{QStringLiteral("qdsb.wav")});
    EXPECT_TRUE(sms.sent.isEmpty());
    EXPECT_TRUE(msgs.empty());
    auto look = sdb->db.reopen();
    DBAccessor dba(look.get());
    QString n;
    ASSERT_TRUE(dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1"), {}, n));
    EXPECT_EQ(n, QStringLiteral("0"));
}

// A lookup that fails in the database is a failed sign-in, not "not a participant"; a code holding a
// NUL matches no one and is answered without a read, so even a closed connection gives the same answer.
TEST_P(EngineTest, FailedLookupIsSignFailedAndANulCodeReadsNothing)
{
    const QString nulCode = QStringLiteral("E0") + QChar(0) + QStringLiteral("01");
    SignPerson p;
    EXPECT_EQ(store->lookup(meeting, nulCode, p), LookupStatus::NotFound);
    EXPECT_EQ(store->lookupEmpNo(meeting, nulCode, p), LookupStatus::NotFound);
    EXPECT_TRUE(store->lastError().isEmpty()) << store->lastError().toStdString();

    // From here the code with the NUL can give NotFound only if it is answered without the
    // database. The other codes must not be taken for absent people, not even NOBODY, who is
    // absent.
    sdb->db.conn().close();
    const struct {
        QString code;
        K kind;
    } cases[] = {
        {nulCode, K::NotFound},
        {QStringLiteral("E001"), K::SignFailed},
        {QStringLiteral("13800000001"), K::SignFailed},
        {QStringLiteral("NOBODY"), K::SignFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Cleared by hand, since reset() would write to the database.
        msgs.clear();
        feedback = FakeFeedback{};
        view.events.clear();
        const SignOutcome o = engine->submit(c.code);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_TRUE(o.person.empNo.isEmpty());
        EXPECT_TRUE(sms.sent.isEmpty());
        EXPECT_TRUE(screen.shown.isEmpty());
        if (c.kind == K::NotFound) {
            EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！")});
            EXPECT_TRUE(feedback.played.isEmpty());
            EXPECT_EQ(view.events, (QStringList{"done", "finished:" + c.code}));
        } else {
            EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
            EXPECT_EQ(o.status, QStringLiteral("签到失败，请重新签到！"));
            EXPECT_EQ(feedback.played, QStringList{QStringLiteral("qdsb.wav")});
            EXPECT_EQ(view.events, (QStringList{"status:签到失败，请重新签到！", "done", "finished:" + c.code}));
        }
    }
    // Without PlaySound the failure is silent but still shown.
    SignInOptions quiet = engine->options();
    quiet.playSound = false;
    engine->setOptions(quiet);
    feedback = FakeFeedback{};
    const SignOutcome o = engine->submit(QStringLiteral("E001"));
    EXPECT_EQ(o.kind, K::SignFailed);
    EXPECT_TRUE(o.sound.isEmpty());
    EXPECT_TRUE(feedback.played.isEmpty());
}

// The gate callback deletes the participant after the lookup has succeeded. The mark then finds no
// row to change, which has to count as a failed sign-in and not as a success.
TEST_P(EngineTest, RowGoneBeforeTheMarkIsSignFailed)
{
    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    gate.onAsk = [&](const SignPerson &p) {
        sdb->exec(QStringLiteral("DELETE FROM Participants WHERE MeetingId = ? AND EmpNo = ?"), {meeting, p.empNo});
    };
    const SignOutcome r = engine->submit(QStringLiteral("E002"));
    EXPECT_EQ(r.kind, K::SignFailed);
    EXPECT_EQ(r.status, QStringLiteral("签到失败，请重新签到！"));
    EXPECT_EQ(feedback.played, QStringList{QStringLiteral("qdsb.wav")});
    EXPECT_TRUE(sms.sent.isEmpty());
    EXPECT_TRUE(screen.shown.isEmpty());
}

// A gateway error must not undo the sign-in; it ends in one error box. A thrown exception and a
// returned error report must look the same to the operator.
TEST_P(EngineTest, GatewayFailureKeepsTheSignInAndHidesTheQuery)
{
    // The first two texts carry a URL whose query must go; the third has no URL at all, so
    // password= has to be recognised by itself.
    const struct {
        bool throws;
        const char *text;
    } cases[] = {
        {true, "Connection refused: http://gw.example:8800/sendSms.do?username=u1&password=s3cret&mobile=1"},
        {false, "timed out: https://gw.example/sendSms.do?password=s3cret"},
        {true, "socket closed password=s3cret"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        sms.onSend = [&](const SignPerson &) -> SmsSendReport {
            if (c.throws) throw std::runtime_error(c.text);
            return SmsSendReport{true, QString::fromUtf8(c.text)};
        };
        const SignOutcome r = engine->submit(QStringLiteral("E001"));
        EXPECT_EQ(r.kind, K::Signed);
        EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("E001")), 1);
        ASSERT_EQ(msgs.count(), 1);
        const QString shown = msgs.last().text;
        EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
        EXPECT_EQ(shown, r.smsError);
        EXPECT_FALSE(shown.contains(QStringLiteral("password="), Qt::CaseInsensitive)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('?'))) << shown.toStdString();
        EXPECT_FALSE(shown.isEmpty());
        // The box is still cleared after the failure.
        EXPECT_EQ(view.events.mid(view.events.size() - 2), (QStringList{"done", "finished:E001"}));
    }
}

// Codes that arrive while a sign-in waits run afterwards, in order, never nested.
TEST_P(EngineTest, CodesArrivingDuringASignInAreQueued)
{
    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    QList<K> inside;
    // Inside the badge gate, the not-a-participant box and the SMS wait.
    gate.onAsk = [&](const SignPerson &p) {
        // The queue grows while codes run: E009 and E002 wait first, E009's box adds E003 behind
        // E002, and E002's SMS adds E006 behind E003. That gives E001, E009, E002, E003, E006.
        if (p.empNo == QLatin1String("E001")) {
            inside << engine->submit(QStringLiteral("E009")).kind;  // box comes later
            inside << engine->submit(QStringLiteral("E002"), CodeSource::PairedApp).kind;
        }
    };
    bool boxSeen = false;
    msgs.setOnCall([&](const RecordingMessenger::Call &) {
        if (!boxSeen) inside << engine->submit(QStringLiteral("E003")).kind;
        boxSeen = true;
    });
    sms.onSend = [&](const SignPerson &p) {
        if (p.empNo == QLatin1String("E002")) inside << engine->submit(QStringLiteral("E006")).kind;
        return SmsSendReport{};
    };
    const SignOutcome first = engine->submit(QStringLiteral("E001"));
    EXPECT_EQ(first.kind, K::Signed);
    EXPECT_EQ(inside, (QList<K>{K::Queued, K::Queued, K::Queued, K::Queued}));
    QStringList order;
    QList<K> kinds;
    for (const SignOutcome &x : view.outcomes) {
        order << x.code;
        kinds << x.kind;
    }
    EXPECT_EQ(order, (QStringList{"E001", "E009", "E002", "E003", "E006"}));
    EXPECT_EQ(kinds, (QList<K>{K::Signed, K::NotFound, K::Signed, K::Signed, K::Signed}));
    // A depth of 1 rules out nesting, and the empty queue right after submit returns shows that
    // the outer call worked off the waiting codes itself.
    EXPECT_EQ(engine->maxDepth(), 1);
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(engine->queuedCount(), 0);
    EXPECT_EQ(signedCount(), 4);
}

// Paired-app codes and typed codes meet different limits: with capacity 2 the third paired code is
// refused, yet two typed codes still find room before the third is refused.
TEST_P(EngineTest, FullQueueRefusesPairedCodesFirst)
{
    SignInOptions o = engine->options();
    o.printCard = true;
    engine->setOptions(o);
    engine->setBadgeGate(&gate);
    engine->setQueueCapacity(2);
    QList<K> paired, typed;
    gate.onAsk = [&](const SignPerson &p) {
        // Queued codes can reach this gate as well; without the check they would submit again from
        // their own runs.
        if (p.empNo != QLatin1String("E001")) return;
        for (int i = 0; i < 3; ++i) paired << engine->submit(QStringLiteral("E002"), CodeSource::PairedApp).kind;
        for (int i = 0; i < 3; ++i) typed << engine->submit(QStringLiteral("E003")).kind;
    };
    engine->submit(QStringLiteral("E001"));
    EXPECT_EQ(paired, (QList<K>{K::Queued, K::Queued, K::Refused}));
    EXPECT_EQ(typed, (QList<K>{K::Queued, K::Queued, K::Refused}));
    EXPECT_EQ(feedback.beeps, 2);  // one for each refusal
    EXPECT_EQ(view.outcomes.size(), 5);
    EXPECT_EQ(engine->maxDepth(), 1);
    EXPECT_FALSE(engine->busy());
}

// With the connection closed neither change can be stored. start must keep the old meeting id
// instead of switching to a meeting that was not opened, and each failure shows its own box.
TEST_P(EngineTest, StartAndEndFailuresShowTheirMessages)
{
    sdb->db.conn().close();
    EXPECT_FALSE(engine->start(other));
    EXPECT_EQ(engine->meetingId(), meeting);
    EXPECT_FALSE(engine->end());
    EXPECT_EQ(msgs.texts(), (QStringList{"对不起，开启会议失败，请稍后再试！", "对不起，接收会议事情，请稍后再试！"}));
    for (const auto &c : msgs.calls()) {
        EXPECT_TRUE(c.caption.isEmpty());
        EXPECT_EQ(c.buttons, MsgButtons(MsgButton::Ok));
    }
}

}  // namespace
