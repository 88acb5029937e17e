// The mass-sending screen on a throw-away database (SQLite, and PostgreSQL when configured) against a
// scripted gateway: its messages, what it sends, the grid, the controls during a run, and a screen docked
// again during a run.

#include "gateway_settings.h"
#include "app/main_window.h"
#include "desk/meetings/meetings_fixture.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_mass_form.h"
#include "sms/sms_mass_model.h"
#include "sms/sms_mass_runner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

// script() and queue() both take this path; a queued answer is used up first, after which the
// scripted one serves every further request.
const QByteArray kManyPath = "/sendManySms.do";

// Delivers events until done() holds or the time is up; done() at the end.
template<class F>
bool waitFor(F done, int ms)
{
    // The clock is looked at only while done() is false, so a condition that already holds returns
    // at once. A predicate that is never true turns the call into a plain delay that keeps the
    // event loop alive.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met by the last batch of events counts even when the time
    // has just run out.
    return done();
}

// Each test gets its own gateway and directory beside the database behind m. The runner is reached
// through the context and not through a screen, so tests can watch a run after the screen that
// started it is gone.
class MassForm : public meettest::OnBackend {
protected:
    void SetUp() override
    {
        meettest::OnBackend::SetUp();
        // An ASSERT or skip in the base SetUp() leaves only that function, so this one has to stop
        // by itself before it uses m.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(gw.port(), 0);
        ASSERT_TRUE(dir.isValid());
        AppContext &ctx = m->ctx;
        smstest::aimAtFakeGateway(ctx, dir.path(), gw.port());
        // "1" is the answer counted as submitted. A test that needs another one calls script()
        // again for the same path, which takes the place of this reply.
        gw.script(kManyPath, Script::reply("1"));
        // Without pauses a run lasts only as long as its requests, which keeps the time limits
        // below ample.
        smsMassRunner(ctx).setPauseMs(0);
        // meetingWith() puts its persons in category 01, so it must exist first.
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), u("办公室")));
    }

    // A meeting still open, with n unsent participants P01.. with mobiles.
    int meetingWith(int n)
    {
        const int id = m->addMeeting(u("发布会"));
        // addMeeting() alone gives a meeting that counts as ended and is not listed; the far end
        // time brings it into the combo box. EXPECT is used here because ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(m->exec(QStringLiteral("UPDATE Meeting SET EndTime = ? WHERE ID = ?"),
                            {QStringLiteral("2999-01-01 00:00:00"), id}));
        for (int i = 1; i <= n; ++i) {
            // Padded to two digits: i = 3 gives P03. Numbering starts at P01 in each call, so a
            // test that adds persons of its own goes on after n.
            const QString emp = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            EXPECT_TRUE(m->addPerson(emp, u("人") + QString::number(i), QStringLiteral("01"), QString()));
            // Ten fixed digits plus i make the eleven of a mobile number: i = 3 gives 13800000003.
            // From i = 10 on there would be twelve digits, which is not accepted as a mobile, so n
            // has to stay below 10.
            EXPECT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = ? WHERE EmpNo = ?"),
                                {QStringLiteral("1380000000%1").arg(i), emp}));
            EXPECT_TRUE(m->addParticipant(id, emp));
        }
        return id;
    }

    // Runs the event loop until the run is over, for 20 seconds at most. The ASSERT at its end
    // leaves only this helper: the test is marked failed but carries on with its next line.
    void waitIdle()
    {
        QElapsedTimer t;
        t.start();
        SmsMassRunner &r = smsMassRunner(m->ctx);
        while (r.running() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more round, for events still queued when running() turned false.
        QCoreApplication::processEvents();
        ASSERT_FALSE(r.running());
    }

    static QString cell(const TfrmSmsMass &f, int row, int col)
    {
        return f.participants().index(row, col).data().toString();
    }

    fakegw::FakeGateway gw;
    QTemporaryDir dir;
};

TEST_P(MassForm, EmptyInputsSendNothing)
{
    TfrmSmsMass f(m->ctx);
    EXPECT_EQ(f.ui().countLabel->text(), u("0个"));
    // The grid keeps a blank row when there is nobody to list, so the number of people is read
    // from the label and not from rowCount().
    EXPECT_EQ(f.participants().rowCount(), 1);  // one empty row

    // Both boxes are empty here and the numbers are complained about first; the text is looked at
    // only once there is a number.
    f.ui().customSend->click();
    EXPECT_EQ(m->msgs.last().text, u("群发手机号码不能为空，请先输入手机号码！"));
    EXPECT_EQ(m->msgs.last().caption, u("提示"));
    f.ui().numbersEdit->setPlainText(QStringLiteral(" 13800000001 "));
    // Blanks and line breaks alone count as no text.
    f.ui().customTextEdit->setPlainText(QStringLiteral("  \n "));
    f.ui().customSend->click();
    EXPECT_EQ(m->msgs.last().text, u("群发内容不能为空，请先输入发送内容！"));
    EXPECT_EQ(gw.requestCount(), 0);
}

TEST_P(MassForm, TypedNumbersAreSentAndSummed)
{
    TfrmSmsMass f(m->ctx);
    // Four lines, two recipients: "abc" is no number and the last line repeats the first. Both
    // remaining numbers fit into one request.
    f.ui().numbersEdit->setPlainText(QStringLiteral("13800000001\nabc\n13800000002\n13800000001"));
    f.ui().customTextEdit->setPlainText(u("会议通知"));
    f.ui().customSend->click();
    waitIdle();
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_EQ(m->msgs.last().caption, u("成功"));
    // The invalid and the repeated line appear in none of the four figures; only the two distinct
    // numbers are counted.
    EXPECT_EQ(f.ui().statusLabel->text(), u("已提交2条，失败0条，结果未知0条，待发送0条"));
    EXPECT_EQ(f.ui().progress->value(), 100);
    EXPECT_TRUE(f.ui().customSend->isEnabled());
}

TEST_P(MassForm, MeetingParticipantsAreListedSentAndNotSentTwice)
{
    const int id = meetingWith(3);
    TfrmSmsMass f(m->ctx);
    // Nothing is selected by hand: the new screen picks the only open meeting and lists its
    // participants itself.
    ASSERT_EQ(f.ui().meetingCombo->count(), 1);
    EXPECT_EQ(f.ui().meetingCombo->currentData().toInt(), id);
    ASSERT_EQ(f.participants().rowCount(), 3);
    EXPECT_EQ(f.ui().countLabel->text(), u("3个"));
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::Name), u("人1"));
    EXPECT_EQ(cell(f, 2, SmsParticipantModel::Mobile), QStringLiteral("13800000003"));
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::Sent), QStringLiteral("0"));

    f.ui().templateEdit->setPlainText(u("您好{Name}"));
    f.ui().meetingSend->click();
    waitIdle();
    // Three people make a request for P01 and P02 and another for P03.
    EXPECT_EQ(gw.requestCount(), 2);  // two a request
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(cell(f, r, SmsParticipantModel::Sent), u("已发送"));

    // All three are flagged as sent by now, so the second press finds nobody: the request count
    // stays at 2 and the user gets a hint instead of a success message.
    f.ui().meetingSend->click();
    waitIdle();
    EXPECT_EQ(gw.requestCount(), 2);
    EXPECT_EQ(m->msgs.last().text, u("没有可发送的手机号码，未发送短信！"));
    EXPECT_EQ(m->msgs.last().caption, u("提示"));
}

TEST_P(MassForm, ControlsAreDisabledDuringARunAndAScreenDockedAgainAttaches)
{
    meetingWith(2);
    // Takes the place of the reply from SetUp(): the answer is kept back until release(), which
    // freezes the run in the middle of a request.
    gw.script(kManyPath, Script::hold(Script::reply("1")));
    auto f = std::make_unique<TfrmSmsMass>(m->ctx);
    f->ui().templateEdit->setPlainText(u("您好{Name}"));
    f->ui().meetingSend->click();
    ASSERT_TRUE(gw.waitForRequests(1));
    // The stop button is the exception: it is enabled exactly while the others are not.
    const auto disabled = [](const TfrmSmsMass &s) {
        return !s.ui().customSend->isEnabled() && !s.ui().meetingSend->isEnabled() &&
               !s.ui().meetingCombo->isEnabled() && !s.ui().filterCombo->isEnabled() &&
               !s.ui().numbersEdit->isEnabled() && s.ui().stopButton->isEnabled();
    };
    EXPECT_TRUE(disabled(*f));

    // Closed and docked again while the request is held: the new screen shows the same run.
    f.reset();
    // The run outlives the screen that started it. No events are delivered between this
    // constructor and the check, so the new screen must take over the running state while it is
    // being built.
    TfrmSmsMass again(m->ctx);
    EXPECT_TRUE(disabled(again));
    EXPECT_TRUE(smsMassRunner(m->ctx).running());

    QElapsedTimer t;
    // A request that has arrived need not be held yet, and release() needs a held one to let go.
    t.start();
    while (gw.heldCount() == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(gw.release());
    waitIdle();
    // The first screen is gone, so the result has to be reported without it.
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_TRUE(again.ui().meetingSend->isEnabled());
    EXPECT_TRUE(again.ui().customSend->isEnabled());
    EXPECT_FALSE(again.ui().stopButton->isEnabled());
    EXPECT_EQ(cell(again, 0, SmsParticipantModel::Sent), u("已发送"));
}

TEST_P(MassForm, AMeetingChosenListsAllAndAFilterNarrows)
{
    const int id = meetingWith(3);
    // With P02 signed in, the three participants split into one for the first filter and two for
    // the second, so the two filters cannot be mistaken for each other.
    ASSERT_TRUE(
        m->exec(QStringLiteral("UPDATE Participants SET IsSign = 1 WHERE MeetingId = ? AND EmpNo = 'P02'"), {id}));
    const int other = m->addMeeting(u("第二个会议"));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Meeting SET EndTime = ? WHERE ID = ?"),
                        {QStringLiteral("2999-01-01 00:00:00"), other}));
    // P01 and P02 now belong to both meetings, which lets the counts at the end show that the sent
    // flag is kept per meeting.
    ASSERT_TRUE(m->addParticipant(other, QStringLiteral("P01")));
    ASSERT_TRUE(m->addParticipant(other, QStringLiteral("P02"), true));
    ASSERT_TRUE(m->addMeeting(u("已结束的会议")));  // ended: not listed

    TfrmSmsMass f(m->ctx);
    ASSERT_EQ(f.ui().meetingCombo->count(), 2);
    EXPECT_EQ(f.ui().meetingCombo->itemData(0).toInt(), other);  // newest first
    // Newest first puts the older meeting, the one with three participants, at index 1.
    f.ui().meetingCombo->setCurrentIndex(1);
    f.ui().filterCombo->setCurrentIndex(1);  // 已签到
    EXPECT_EQ(f.ui().countLabel->text(), u("1个"));
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::EmpNo), QStringLiteral("P02"));
    f.ui().filterCombo->setCurrentIndex(2);  // 未签到
    EXPECT_EQ(f.ui().countLabel->text(), u("2个"));

    // Another meeting under "已签到" lists all its participants, and a press sends to all of them.
    f.ui().filterCombo->setCurrentIndex(1);
    f.ui().meetingCombo->setCurrentIndex(0);
    EXPECT_EQ(f.ui().countLabel->text(), u("2个"));
    f.ui().templateEdit->setPlainText(u("您好{Name}"));
    f.ui().meetingSend->click();
    waitIdle();
    // Two participants fill exactly one request.
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {other}),
              2);
    // The same two people are still unsent in the first meeting.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {id}),
              0);
}

// A press sends to the participants the grid shows: when listing another meeting failed, the grid still
// shows the last one loaded, and that one is sent to, not the meeting the list now names.
TEST_P(MassForm, APressSendsToTheMeetingTheGridShows)
{
    // The meeting created second is newer, so it is at index 0 and shown at the start; this one is
    // at index 1. P03 is only in the shown meeting and has a mobile of its own, so the number on
    // the wire tells which meeting was sent to.
    const int first = meetingWith(2);
    const int shown = m->addMeeting(u("第二个会议"));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Meeting SET EndTime = ? WHERE ID = ?"),
                        {QStringLiteral("2999-01-01 00:00:00"), shown}));
    ASSERT_TRUE(m->addPerson(QStringLiteral("P03"), u("人3"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = '13900000003' WHERE EmpNo = 'P03'")));
    ASSERT_TRUE(m->addParticipant(shown, QStringLiteral("P03")));

    TfrmSmsMass f(m->ctx);
    ASSERT_EQ(f.ui().meetingCombo->currentData().toInt(), shown);
    ASSERT_EQ(cell(f, 0, SmsParticipantModel::EmpNo), QStringLiteral("P03"));
    // Renaming the table makes the next listing fail while the connection stays usable.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Participants RENAME TO Participants_away")));
    f.ui().meetingCombo->setCurrentIndex(1);
    EXPECT_EQ(m->msgs.last().text, u("对不起，读取参会人员资料失败，请稍后再试！"));
    // Put back before the press, because the run reads and updates this table.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Participants_away RENAME TO Participants")));
    // List and grid now disagree on purpose: the list names the first meeting, the grid still
    // holds P03.
    ASSERT_EQ(f.ui().meetingCombo->currentData().toInt(), first);
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::EmpNo), QStringLiteral("P03"));

    f.ui().templateEdit->setPlainText(u("您好{Name}"));
    f.ui().meetingSend->click();
    waitIdle();
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_TRUE(gw.requests().first().query.contains("13900000003"));
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {shown}),
              1);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {first}),
              0);
}

TEST_P(MassForm, ClearingTheSendFlagsOfOneMeeting)
{
    // Without a meeting nothing is written and nothing is said.
    {
        // There is no meeting in the database yet. The inner block destroys this screen, so the
        // one below is built after the meetings exist.
        TfrmSmsMass f(m->ctx);
        f.ui().clearButton->click();
        EXPECT_EQ(m->msgs.count(), 0);
    }
    const int id = meetingWith(2);
    // Left with its default end time, this meeting is not listed, so the screen works on the other
    // one.
    const int other = m->addMeeting(u("另一个会议"));
    ASSERT_TRUE(m->addParticipant(other, QStringLiteral("P01")));
    // Flags both meetings, so that clearing more than the chosen one would show in the second
    // count below.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Participants SET IsSend = 1")));

    TfrmSmsMass f(m->ctx);
    ASSERT_EQ(cell(f, 0, SmsParticipantModel::Sent), u("已发送"));
    f.ui().clearButton->click();
    EXPECT_EQ(m->msgs.last().text, u("本次会议的短信发送记录已清空，可以重新开始发送短信！"));
    EXPECT_EQ(m->msgs.last().caption, QString());
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {id}),
              0);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {other}),
              1);
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::Sent), QStringLiteral("0"));  // reloaded
    EXPECT_EQ(cell(f, 1, SmsParticipantModel::Sent), QStringLiteral("0"));

    // A failing write says so.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Participants RENAME TO Participants_gone")));
    // The table is out of reach under its new name, so the update fails.
    f.ui().clearButton->click();
    EXPECT_EQ(m->msgs.last().text, u("对不起，清空发送记录失败，请重试！"));
}

TEST_P(MassForm, NumbersImportedFromATextFile)
{
    TfrmSmsMass f(m->ctx);
    QString chosen;
    // Stands in for the file dialog. It captures by reference, so each later assignment to chosen
    // decides what the next import gets; an empty path means cancelled.
    const_cast<TfrmSmsMass &>(f).chooseNumberFile = [&](QWidget *) { return chosen; };
    // Returns the full path. The file is closed when the lambda ends, so its bytes are on disk
    // before the screen opens it.
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };

    // The import replaces this text; it is not added to it.
    f.ui().numbersEdit->setPlainText(QStringLiteral("typed"));
    // Neither the byte order mark nor the carriage returns may reach the box, and the final line
    // break must not leave an empty third line.
    chosen = put(u("号码.txt"), "\xEF\xBB\xBF" + u("13800000001\r\n13800000002\r\n").toUtf8());
    emit f.ui().importLabel->linkActivated(QStringLiteral("import"));
    EXPECT_EQ(f.ui().numbersEdit->toPlainText(), QStringLiteral("13800000001\n13800000002"));
    EXPECT_EQ(m->msgs.count(), 0);

    // Cancelled, too big or unreadable: the box keeps what it had.
    chosen.clear();
    emit f.ui().importLabel->linkActivated(QStringLiteral("import"));
    EXPECT_EQ(m->msgs.count(), 0);
    // One file is a single byte over the limit, the other was never created; both give the same
    // message with the path in it.
    for (const QString &bad :
         {put(u("big.txt"), QByteArray(SmsRecipients::MaxFileBytes + 1, '1')), dir.filePath(u("missing.txt"))}) {
        chosen = bad;
        emit f.ui().importLabel->linkActivated(QStringLiteral("import"));
        EXPECT_EQ(m->msgs.last().text, u("无法读取文件：") + bad);
        EXPECT_EQ(m->msgs.last().caption, u("提示"));
        EXPECT_EQ(f.ui().numbersEdit->toPlainText(), QStringLiteral("13800000001\n13800000002"));
    }

    f.ui().customTextEdit->setPlainText(u("通知"));
    f.ui().customSend->click();
    waitIdle();
    ASSERT_EQ(gw.requestCount(), 1);
    // Query and body are searched together, and the comma is accepted raw or percent-encoded, so
    // the check does not depend on how the parameters travel. It also shows that the failed
    // imports left the first list in use.
    const QByteArray sent = gw.requests().first().query + gw.requests().first().body;
    EXPECT_TRUE(sent.contains("13800000001%2C13800000002") || sent.contains("13800000001,13800000002")) << sent.data();
}

TEST_P(MassForm, RowsTurnSentAsEachRequestIsRecorded)
{
    meetingWith(3);
    // The first request, P01 and P02, takes this queued reply; the second, P03, falls to the held
    // one.
    gw.queue(kManyPath, Script::reply("1"));
    gw.script(kManyPath, Script::hold(Script::reply("1")));
    TfrmSmsMass f(m->ctx);
    f.ui().templateEdit->setPlainText(u("您好{Name}"));
    f.ui().meetingSend->click();
    // Requests go one after another, so once the second is held the first has been dealt with and
    // its rows must have changed.
    ASSERT_TRUE(waitFor([&] { return gw.heldCount() == 1; }, 5000));
    EXPECT_EQ(cell(f, 0, SmsParticipantModel::Sent), u("已发送"));
    EXPECT_EQ(cell(f, 1, SmsParticipantModel::Sent), u("已发送"));
    EXPECT_EQ(cell(f, 2, SmsParticipantModel::Sent), QStringLiteral("0"));
    ASSERT_TRUE(gw.release());
    waitIdle();
    EXPECT_EQ(cell(f, 2, SmsParticipantModel::Sent), u("已发送"));
}

// The main window's close during a held request: refused while the answer is out, the run stopped, then
// the window closes by itself once the answer is recorded.
TEST_P(MassForm, MainWindowCloseWaitsForTheRequestInFlight)
{
    // Four people need two requests, so there is one left over for the stop to prevent.
    const int id = meetingWith(4);
    gw.script(kManyPath, Script::hold(Script::reply("1")));
    // The window builds its docked screens through this registration, so it has to be made before
    // dock().
    m->ctx.screens.registerDocked(Command::SmsMass, [](AppContext &ctx) -> QWidget * { return new TfrmSmsMass(ctx); });
    TfrmMain main(m->ctx);
    auto *f = qobject_cast<TfrmSmsMass *>(main.dock(Command::SmsMass));
    ASSERT_NE(f, nullptr);
    main.show();
    f->ui().templateEdit->setPlainText(u("您好{Name}"));
    f->ui().meetingSend->click();
    ASSERT_TRUE(waitFor([&] { return gw.heldCount() == 1; }, 5000));

    // The close question is asked inside close(), so its answer must be ready beforehand.
    m->msgs.script(MsgButton::Ok);  // "是否确认退出…"
    const int asked = m->msgs.count();
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(smsMassRunner(m->ctx).requestInFlight());
    // The predicate never holds: 250 ms of events go by, in which the window must not close while
    // the answer is still held back.
    waitFor([] { return false; }, 250);
    EXPECT_TRUE(main.isVisible());

    ASSERT_TRUE(gw.release());
    // Nobody calls close() again; the window goes from the event loop once the run has ended.
    EXPECT_TRUE(waitFor([&] { return !main.isVisible(); }, 5000));
    EXPECT_FALSE(smsMassRunner(m->ctx).running());
    EXPECT_EQ(gw.requestCount(), 1);        // stopped after the answer: the second request never went
    EXPECT_EQ(m->msgs.count(), asked + 1);  // only the question; no box while closing
    // The answer was recorded before the desk closed.
    ASSERT_TRUE(desktest::connectContext(m->ctx, m->db));
    // One log row for each of the two people in the single request that went out.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM SmsLog")), 2);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"), {id}),
              2);
}

// GoogleTest runs TEST_P cases only when the suite is instantiated.
MEET_ON_BACKENDS(MassForm);

}  // namespace
