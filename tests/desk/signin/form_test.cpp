// The code sign-in desk as the operator drives it: meeting list, start and end, typed and paired-app
// codes, the person panel, list, totals and category panel, paging, the display filter, undo, the
// badge gate and "录入人员". Runs on SQLite, and on PostgreSQL when TALLYO_TEST_PG is set.

#include "desk_fixture.h"

#include "desk/support/fake_gateway.h"

#include "app/app_context.h"
#include "app/rights.h"
#include "records/entity_operator.h"
#include "signin/paired_code_listener.h"
#include "signin/qr_code_sign_form.h"
#include "signin/second_screen.h"
#include "signin/second_screen_window.h"

#include <QCloseEvent>
#include <QBuffer>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace signintest;

namespace {

// Drives the sign-in desk through its own widgets: tests click its buttons and type codes into its
// edit box, then compare labels, grid, message boxes and database rows. The fixture seeds one open
// meeting with three participants, and makeDesk builds the form on fake ports; single tests use
// the desk's own window, a local gateway or a TCP client instead. Settings are shared through ctx,
// so it matters whether a test changes them before or after the desk is built or started.
// Callbacks on the SMS fake act while a sign-in is still running.
QByteArray jpegBytes()
{
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// Rights with position pos (from 1) denied.
QString rightsDenying(int pos)
{
    // Positions count from 1, so rightsDenying(9) puts the 0 at index 8; pos must lie within
    // kAllRights.
    QString r = QString::fromLatin1(kAllRights);
    r[pos - 1] = QLatin1Char('0');
    return r;
}

// Holds the seeded data, the desk under test and the helpers that type into it and read its grid.
// type, cell and column go through desk, so they work only after a desk has been made.
class SignDesk : public DeskTestBase {
protected:
    void SetUp() override
    {
        DeskTestBase::SetUp();
        if (setUpStopped()) return;
        ctx.settings.PlaySound = true;
        ctx.settings.SmsNotice = true;
        ctx.settings.IsShowScreen = true;

        sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
        sdb->addDepartment(QStringLiteral("02"), QStringLiteral("工作人员"));
        sdb->addPerson(QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("01"),
                       QStringLiteral("13800000001"), QStringLiteral("A3"));
        sdb->addPerson(QStringLiteral("P002"), QStringLiteral("李四"), QStringLiteral("02"),
                       QStringLiteral("13900000002"));
        // P003 has a category without a department row, and X999 below is a person who takes no
        // part in the meeting.
        sdb->addPerson(QStringLiteral("P003"), QStringLiteral("王五"), QStringLiteral("99"),
                       QStringLiteral("15000000003"));
        sdb->addPerson(QStringLiteral("X999"), QStringLiteral("外人"), QStringLiteral("01"),
                       QStringLiteral("13700000009"));
        // An ended meeting that the desk must leave out of its list; the first test expects one
        // entry.
        sdb->addMeeting(QStringLiteral("已结束的会"), false);
        meeting = sdb->addMeeting(QStringLiteral("年度会议"));
        for (const char *no : {"P001", "P002", "P003"}) sdb->addParticipant(meeting, QString::fromLatin1(no));
    }

    // The desk with the fakes plugged in (the own participants' window when withScreen is false).
    TfrmQrCodeSign &makeDesk(bool fakeScreen = true, BadgeGate *gate = nullptr)
    {
        SignDeskPorts ports = fakePorts();
        ports.badgeGate = gate;
        // Without a port for the second screen the desk makes its own participants' window.
        if (!fakeScreen) ports.secondScreen = nullptr;
        // Taken over as it is now, so a test assigns personEditor before it calls makeDesk.
        ports.personEditor = personEditor;
        // The new desk is built before the old one is destroyed, and references returned earlier
        // become invalid then.
        desk = std::make_unique<TfrmQrCodeSign>(ctx, ports);
        return *desk;
    }

    // Goes through key events and Return like a keyboard scanner, so the form's own input handling
    // is part of each test.
    void type(const QString &code)
    {
        desk->ui().edtCode->setFocus();
        QTest::keyClicks(desk->ui().edtCode, code);
        QTest::keyClick(desk->ui().edtCode, Qt::Key_Return);
    }

    QString cell(int row, int col) const
    {
        const QModelIndex index = desk->ui().grid->model()->index(row, col);
        // A cell that does not exist gives a marker text, so it cannot pass for an empty one.
        return index.isValid() ? index.data().toString() : QStringLiteral("<none>");
    }

    // Reads the rows of the page now in the grid, not the whole list.
    QStringList column(int col) const
    {
        QStringList out;
        for (int r = 0; r < desk->ui().grid->model()->rowCount(); ++r) out << cell(r, col);
        return out;
    }

    PersonEditorRunner personEditor;  // "录入人员"
    std::unique_ptr<TfrmQrCodeSign> desk;
};

// Follows one desk through a whole session; each step builds on the rows signed before it.
TEST_P(SignDesk, TypedCodeSignsInAndFillsPanelListTotalsAndCategories)
{
    ctx.settings.deptotal = true;
    // With 01 and 02 from SetUp this makes five categories, which the panel is expected to lay out
    // in three parts split by blank lines.
    for (const char *id : {"03", "04", "05"})
        sdb->addDepartment(QString::fromLatin1(id), QStringLiteral("类别") + QString::fromLatin1(id));
    sdb->exec(QStringLiteral("UPDATE Employee SET Photo = ? WHERE EmpNo = ?"), {jpegBytes(), QStringLiteral("P001")});
    // Starts like a JPEG but cannot be decoded, for the step that expects the photo box to be
    // emptied.
    sdb->exec(QStringLiteral("UPDATE Employee SET Photo = ? WHERE EmpNo = ?"),
              {QByteArray("\xff\xd8 broken"), QStringLiteral("P002")});

    auto &d = makeDesk();
    ASSERT_EQ(d.ui().cbbMeeting->count(), 1);
    EXPECT_EQ(d.ui().cbbMeeting->currentText(), QStringLiteral("年度会议"));
    EXPECT_FALSE(d.ui().btnEnd->isEnabled());

    d.ui().btnStart->click();
    EXPECT_EQ(d.MeetingId(), meeting);
    EXPECT_EQ(ctx.settings.CurrentMeetingId, meeting);
    EXPECT_FALSE(d.ui().btnStart->isEnabled());
    EXPECT_TRUE(d.ui().btnEnd->isEnabled());
    // Start must be stored as well as shown: the flag in the Meeting row is 1 while the sign-in is
    // open and 0 again after the end.
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = ?"), {meeting}), QStringLiteral("1"));
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("3"));
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("0"));

    type(QStringLiteral("  P001  "));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("签到成功！"));
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FEmpNo]->text(), QStringLiteral("P001"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FName]->text(), QStringLiteral("张三"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FDepName]->text(), QStringLiteral("嘉宾"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FMobile]->text(), QStringLiteral("13800000001"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FGroupNo]->text(), QStringLiteral("A3"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FIdNo]->text(), QStringLiteral("1101P001"));
    EXPECT_FALSE(d.ui().photo->pixmap().isNull());
    EXPECT_TRUE(d.ui().photo->text().isEmpty());
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);

    // The newest sign-in heads the list, with its time; the totals and category counts follow.
    ASSERT_EQ(d.ui().grid->model()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), QStringLiteral("P001"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("嘉宾"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("张三"));
    // Compared with the stored time, so grid and database must agree to the letter.
    EXPECT_EQ(cell(0, 8), sdb->signTime(meeting, QStringLiteral("P001")));
    EXPECT_FALSE(cell(0, 8).isEmpty());
    EXPECT_TRUE(cell(1, 8).isEmpty());
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("3"));
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("1"));
    EXPECT_EQ(d.ui().lblNotSigned->text(), QStringLiteral("2"));
    EXPECT_EQ(d.ui().edtAllPages->text(), QStringLiteral("1"));
    EXPECT_EQ(d.ui().edtCurrentPage->text(), QStringLiteral("1"));
    // isVisibleTo looks at the flags from the panel up to the desk, so it gives an answer even
    // when the desk window itself is not shown.
    EXPECT_TRUE(d.ui().pnlCategory->isVisibleTo(&d));
    EXPECT_EQ(d.ui().pnlCategory->height(), 90);
    const QString cats = d.ui().lblCategory->text();
    EXPECT_EQ(cats.split(QStringLiteral("\n\n")).size(), 3) << cats.toStdString();
    // P001 is the one participant in this category and has signed: 1 expected, 1 signed, 0 open.
    // X999 has the same category but takes no part and must not be counted.
    EXPECT_TRUE(cats.contains(QStringLiteral("【嘉宾】") + QString(12, QLatin1Char(' ')) +
                              QStringLiteral("参会人数：  1  已签到人数：  1  未签到人数：  0")))
        << cats.toStdString();
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("P001")});
    ASSERT_EQ(sms.sent.size(), 1);
    EXPECT_EQ(sms.meetings, QList<int>{meeting});

    // By mobile number; an undecodable photo clears the box instead of keeping the previous person's.
    type(QStringLiteral("13900000002"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FName]->text(), QStringLiteral("李四"));
    EXPECT_TRUE(d.ui().photo->pixmap().isNull());
    EXPECT_EQ(d.ui().photo->text(), QStringLiteral("无照片"));
    // Both signed rows lead (within one second their order goes by EmpNo).
    QStringList leading{cell(0, 0), cell(1, 0)};
    leading.sort();
    EXPECT_EQ(leading, (QStringList{QStringLiteral("P001"), QStringLiteral("P002")}));
    EXPECT_FALSE(cell(1, 8).isEmpty());
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("2"));

    // A person without a category row signs in too.
    type(QStringLiteral("P003"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_TRUE(d.ui().personLabels[TfrmQrCodeSign::FDepName]->text().isEmpty());
    EXPECT_EQ(d.ui().lblNotSigned->text(), QStringLiteral("0"));

    // A second scan and a non-participant: status or message, the panel keeps the last person.
    type(QStringLiteral("P001"));
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("已经签到，不要重复签到！"));
    msgs.clear();
    type(QStringLiteral("X999"));
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！"));
    EXPECT_EQ(d.ui().personLabels[TfrmQrCodeSign::FEmpNo]->text(), QStringLiteral("P001"));
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    // One text each for P001, P002 and P003; the repeat and the non-participant add none.
    EXPECT_EQ(sms.sent.size(), 3);

    // End: buttons back, flag cleared; codes still sign in to the same meeting.
    d.ui().btnEnd->click();
    EXPECT_TRUE(d.ui().btnStart->isEnabled());
    EXPECT_FALSE(d.ui().btnEnd->isEnabled());
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = ?"), {meeting}), QStringLiteral("0"));
    EXPECT_EQ(d.MeetingId(), meeting);
}

TEST_P(SignDesk, NoOpenMeetingLeavesStartWithoutEffect)
{
    // Moves the end of all meetings two days back, so none is left to offer.
    sdb->exec(QStringLiteral("UPDATE Meeting SET EndTime = ?"), {QDateTime::currentDateTime().addDays(-2)});
    auto &d = makeDesk();
    EXPECT_EQ(d.ui().cbbMeeting->count(), 0);
    d.ui().btnStart->click();
    EXPECT_TRUE(d.ui().btnStart->isEnabled());
    // Id 0 stands for no meeting; the click must neither start anything nor complain.
    EXPECT_EQ(d.MeetingId(), 0);
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(d.ui().grid->model()->rowCount(), 0);
}

// 101 rows at 50 a page make pages of 50, 50 and 1.
TEST_P(SignDesk, PageButtonsWalkThe101RowList)
{
    sdb->exec(QStringLiteral("DELETE FROM Participants"));
    for (int i = 1; i <= 101; ++i) {
        // Padding to three digits keeps text order equal to number order: 7 becomes N007 and sorts
        // before N010.
        const QString no = QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
        sdb->addPerson(no, QStringLiteral("人") + no, QStringLiteral("01"), QString());
        sdb->addParticipant(meeting, no);
    }
    auto &d = makeDesk();
    // The columns keep the widths they were given on the empty list through every page, and the
    // sign-in time fits its column.
    const QHeaderView *header = d.ui().grid->horizontalHeader();
    auto widths = [header] {
        QList<int> out;
        for (int c = 0; c < header->count(); ++c) out << header->sectionSize(c);
        return out;
    };
    // Taken before the start, while the grid is still empty; each page is compared with it.
    const QList<int> startWidths = widths();
    ASSERT_EQ(startWidths.size(), 10);
    EXPECT_GE(startWidths[8], d.ui().grid->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")));
    d.ui().btnStart->click();
    EXPECT_EQ(d.AllPages11(), 3);
    EXPECT_EQ(d.ui().edtAllPages->text(), QStringLiteral("3"));

    using M = SignPanel::PageMove;
    // The steps are chained, each starting on the page the last one left. Previous on page 1 and
    // Next on page 3 must stay where they are.
    const struct {
        M move;
        int page;
        int rows;
        QString first;
    } steps[] = {
        {M::Previous, 1, 50, QStringLiteral("N001")}, {M::Last, 3, 1, QStringLiteral("N101")},
        {M::Next, 3, 1, QStringLiteral("N101")},      {M::First, 1, 50, QStringLiteral("N001")},
        {M::Next, 2, 50, QStringLiteral("N051")},     {M::Previous, 1, 50, QStringLiteral("N001")},
    };
    for (const auto &s : steps) {
        // The enum value is the index of the button, so the order of both must match.
        d.ui().pageButtons[static_cast<int>(s.move)]->click();
        EXPECT_EQ(d.CurrentPage11(), s.page) << static_cast<int>(s.move);
        EXPECT_EQ(d.ui().edtCurrentPage->text(), QString::number(s.page));
        EXPECT_EQ(d.ui().grid->model()->rowCount(), s.rows);
        EXPECT_EQ(cell(0, 0), s.first);
        EXPECT_EQ(widths(), startWidths);
    }
}

// Choices 0, 1 and 2 show everyone, the signed and the unsigned.
TEST_P(SignDesk, DisplayFilterAndItsDenial)
{
    auto &d = makeDesk();
    EXPECT_TRUE(d.ui().showChoices[0]->isChecked());
    d.ui().btnStart->click();
    type(QStringLiteral("P002"));

    d.ui().showChoices[1]->click();
    EXPECT_EQ(d.filter(), SignFilter::SignedOnly);
    EXPECT_EQ(column(0), QStringList{QStringLiteral("P002")});
    d.ui().showChoices[2]->click();
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("P001"), QStringLiteral("P003")}));
    // Leaves the first choice before the denial, so going back to the previous choice differs from
    // going back to the default.
    d.ui().showChoices[1]->click();

    // Without position 9 the choice goes back to the one before and the list stays.
    setRights(rightsDenying(9));
    msgs.clear();
    d.ui().showChoices[2]->click();
    EXPECT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，您的操作账号权限不足，请联系系统管理员！"));
    EXPECT_TRUE(msgs.last().caption.isEmpty());
    EXPECT_TRUE(d.ui().showChoices[1]->isChecked());
    EXPECT_FALSE(d.ui().showChoices[2]->isChecked());
    EXPECT_EQ(d.filter(), SignFilter::SignedOnly);
    EXPECT_EQ(column(0), QStringList{QStringLiteral("P002")});
}

TEST_P(SignDesk, RightsHideFilterAndTotals)
{
    const struct {
        // The last case is a string of one character: positions 9 and 11 lie beyond its end and
        // count as allowed.
        QString rights;
        bool filterShown, totalsShown;
    } cases[] = {
        {QString::fromLatin1(kAllRights), true, true},
        {rightsDenying(9), false, true},
        {rightsDenying(11), true, false},
        {QStringLiteral("1"), true, true},
    };
    for (const auto &c : cases) {
        // Set before makeDesk, since this test is about what a new desk shows; the denial test
        // above changes the rights while a desk is open.
        setRights(c.rights);
        auto &d = makeDesk();
        EXPECT_EQ(d.ui().rgShow->isVisibleTo(&d), c.filterShown) << c.rights.toStdString();
        EXPECT_EQ(d.ui().gbTotals->isVisibleTo(&d), c.totalsShown) << c.rights.toStdString();
    }
}

TEST_P(SignDesk, UndoOfTheSelectedRow)
{
    auto &d = makeDesk();
    d.ui().btnStart->click();
    type(QStringLiteral("P001"));
    ASSERT_EQ(cell(0, 0), QStringLiteral("P001"));

    msgs.clear();
    // Nothing is selected yet, although P001 has just been signed in and heads the list.
    d.ui().btnUndo->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，请先选择需要撤销签到的签到人员！"));

    d.ui().grid->selectRow(0);
    d.ui().btnUndo->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("撤销签到成功！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 0);
    EXPECT_TRUE(sdb->signTime(meeting, QStringLiteral("P001")).isEmpty());
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("0"));

    // The undone row may have moved in the refreshed list, so it is looked up before it is
    // selected again.
    const int row = static_cast<int>(column(0).indexOf(QStringLiteral("P001")));
    ASSERT_GE(row, 0);
    d.ui().grid->selectRow(row);
    d.ui().btnUndo->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，该参会人员还未签到不能撤销！"));

    type(QStringLiteral("P001"));
    // Denied after the sign-in, so the mark that must survive is there to be undone.
    setRights(rightsDenying(2));
    d.ui().grid->selectRow(0);
    d.ui().btnUndo->click();
    EXPECT_EQ(msgs.last().text, Rights::deniedText());
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
}

// "录入人员" runs the person editor at the desk for the desk's meeting, and the list and totals show the
// person it added and signed in.
TEST_P(SignDesk, AddPersonRunsTheEditorForTheDesksMeeting)
{
    QList<PersonEditorRequest> requests;
    // While false, the editor acts as if it were closed without saving.
    bool saves = true;
    // Replaces the dialog: it records the request, checks that it is run by this desk with the
    // shared context, and writes the rows a save would leave. Its return value tells the desk
    // whether anything was saved.
    personEditor = [&](AppContext &c, QWidget *parent, const PersonEditorRequest &r) {
        requests << r;
        EXPECT_EQ(&c, &ctx);
        EXPECT_EQ(parent, desk.get());
        if (!saves) return false;
        // What the editor writes in mode 3: the person, signed in to the meeting it was given.
        const QString no = QStringLiteral("N%1").arg(requests.size());
        sdb->addPerson(no, QStringLiteral("现场") + no, QStringLiteral("01"), QString());
        sdb->exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime) VALUES (?, ?, 1, ?)"),
                  {r.meetingId, no, QDateTime::currentDateTime()});
        return true;
    };
    auto &d = makeDesk();
    d.ui().btnStart->click();
    ASSERT_EQ(d.MeetingId(), meeting);
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("3"));
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("0"));
    msgs.clear();

    d.ui().btnAddEmp->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].mode, PersonEditorMode::AddAtDesk);
    EXPECT_EQ(requests[0].meetingId, meeting);
    EXPECT_TRUE(requests[0].empNo.isEmpty());
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("4"));
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("1"));
    // Signed just now, N1 is the newest and leads the list.
    EXPECT_EQ(cell(0, 0), QStringLiteral("N1"));
    EXPECT_TRUE(msgs.empty());

    // After "结束签到" the desk keeps its meeting; an editor closed without a save leaves the list as it was.
    d.ui().btnEnd->click();
    saves = false;
    // Added behind the desk's back: a reread would make the total 5, so the 4 below proves that
    // the list was not read again.
    sdb->addParticipant(meeting, QStringLiteral("X999"));
    d.ui().btnAddEmp->click();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].meetingId, meeting);
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("4"));

    // Position 2 denies before any editor opens.
    setRights(rightsDenying(2));
    d.ui().btnAddEmp->click();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(msgs.last().text, Rights::deniedText());
    EXPECT_TRUE(msgs.last().caption.isEmpty());
}

// A desk that never started a sign-in passes no meeting.
TEST_P(SignDesk, AddPersonBeforeAnyStartPassesNoMeeting)
{
    QList<PersonEditorRequest> requests;
    personEditor = [&](AppContext &, QWidget *, const PersonEditorRequest &r) {
        requests << r;
        return false;
    };
    auto &d = makeDesk();
    d.ui().btnAddEmp->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].meetingId, 0);
}

// With PrintCard on, a plugged-in badge gate decides each sign-in; the desk says nothing about it at
// the start. (The desk's own gate, the badge dialog, is tested in badge_gate_test.cpp.)
TEST_P(SignDesk, PrintCardAsksThePluggedGate)
{
    ctx.settings.PrintCard = true;
    FakeGate gate;
    gate.answer = false;
    auto &g = makeDesk(true, &gate);
    g.ui().btnStart->click();
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();
    // P002 is refused and P001 accepted by the same desk, so the gate's answer is asked for afresh
    // at each scan.
    type(QStringLiteral("P002"));
    EXPECT_EQ(gate.asked, QStringList{QStringLiteral("P002")});
    EXPECT_EQ(g.lastOutcome().kind, SignOutcome::Kind::BadgeDeclined);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 0);
    gate.answer = true;
    type(QStringLiteral("P001"));
    EXPECT_EQ(g.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
}

// The window is made at the first start, closed at the end and used again at the next start; it is
// destroyed with the desk.
TEST_P(SignDesk, OneParticipantsWindowReusedAndClosed)
{
    auto &d = makeDesk(false);
    SecondScreenWindow *own = d.secondScreenWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->window(), nullptr);

    d.ui().btnStart->click();
    ASSERT_TRUE(own->isOpen());
    // QPointer turns null when the window is destroyed, which lets the test tell a closed window
    // from a deleted one.
    const QPointer<TfrmFloat> first = own->window();
    type(QStringLiteral("P001"));
    EXPECT_EQ(first->ui().lblName->text(), QStringLiteral("张三"));
    EXPECT_EQ(first->ui().lblEmpNo->text(), QStringLiteral("P001"));

    d.ui().btnEnd->click();
    EXPECT_FALSE(own->isOpen());
    // After the end the window is not written to.
    type(QStringLiteral("P002"));
    // P002 was typed after the end, so the closed window must still name 张三.
    EXPECT_EQ(first->ui().lblName->text(), QStringLiteral("张三"));

    d.ui().btnStart->click();
    EXPECT_TRUE(own->isOpen());
    EXPECT_EQ(own->window(), first.data());

    desk.reset();
    EXPECT_TRUE(first.isNull());

    // With IsShowScreen off no window is made.
    ctx.settings.IsShowScreen = false;
    auto &off = makeDesk(false);
    off.ui().btnStart->click();
    EXPECT_EQ(off.secondScreenWindow()->window(), nullptr);
}

TEST_P(SignDesk, PairedAppListensOnlyWithPasswordAndSignsIn)
{
    ctx.settings.TetheringPassword.clear();
    // Port 0 lets the system choose a free port, which is read back through port() further down.
    ASSERT_TRUE(ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("PairPort"), QStringLiteral("0")));
    {
        auto &d = makeDesk();
        d.ui().btnStart->click();
        // Either answer is right: no listener made at all, or one that does not listen.
        EXPECT_TRUE(d.pairedListener() == nullptr || !d.pairedListener()->isListening());
    }

    const QString password = QStringLiteral("配对-secret");
    ctx.settings.TetheringPassword = password;
    auto &d = makeDesk();
    // A password alone opens nothing; the listener comes with the start.
    EXPECT_EQ(d.pairedListener(), nullptr);
    d.ui().btnStart->click();
    ASSERT_NE(d.pairedListener(), nullptr);
    ASSERT_TRUE(d.pairedListener()->isListening());
    const quint16 port = d.pairedListener()->port();
    ASSERT_NE(port, 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 5000));
    // The greeting is HELLO, a blank and a challenge. mid(6) below cuts off HELLO and the blank,
    // and the rest goes into authAnswer together with the password.
    const QByteArray hello = client.readLine().trimmed();
    ASSERT_TRUE(hello.startsWith("HELLO ")) << hello.toStdString();
    client.write("AUTH " + PairedCodeListener::authAnswer(password, hello.mid(6)) + "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 5000));
    EXPECT_EQ(client.readLine(), QByteArray("OK\n"));

    // The code travels as Base64 of its UTF-8 bytes, blanks included, and must still find P002 by
    // mobile.
    client.write("DATA " + QStringLiteral("  13900000002 ").toUtf8().toBase64() + "\n");
    // Waits on the outcome, since the socket data arrives through the event loop; no Return key is
    // involved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.lastOutcome().kind == SignOutcome::Kind::Signed; }, 5000));
    EXPECT_EQ(d.lastOutcome().source, CodeSource::PairedApp);
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("签到成功！"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("P002"));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 1);

    // Once the password is emptied, the next start stops the listener.
    d.ui().btnEnd->click();
    ctx.settings.TetheringPassword.clear();
    d.ui().btnStart->click();
    EXPECT_FALSE(d.pairedListener()->isListening());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // Passes when the connection is refused. Should it be accepted, for example because something
    // else took the port, no line may arrive within half a second.
    EXPECT_FALSE(late.waitForConnected(1000) && QTest::qWaitFor([&] { return late.canReadLine(); }, 500));
}

// Takes the desk's own SMS road instead of the SMS fake: the ports below name only feedback and
// second screen, and the request goes to a gateway on this machine.
TEST_P(SignDesk, ConfirmationGoesThroughTheGatewayAndItsFailureKeepsTheSignIn)
{
    fakegw::FakeGateway gateway;
    ASSERT_NE(gateway.port(), 0);
    // The ampersand and the blank have to be encoded in a query, so later checks look for the raw
    // and the encoded form.
    const QString password = QStringLiteral("p&w d");
    ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
    ctx.settings.SmsSerialNumber = QStringLiteral("acct");
    ctx.settings.SmsPassword = password;
    ctx.settings.SmsTemplate = QStringLiteral("{name}您好，编号{EMPNO}，座位{SeatNo}");
    ASSERT_TRUE(
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gateway.port())));
    // P001 takes part in both meetings, so marking IsSend by person alone would show up in the
    // other meeting's row.
    const int other = sdb->addMeeting(QStringLiteral("另一个会"));
    sdb->addParticipant(other, QStringLiteral("P001"));

    SignDeskPorts ports;
    ports.feedback = &feedback;
    ports.secondScreen = &screen;
    desk = std::make_unique<TfrmQrCodeSign>(ctx, ports);
    // Two meetings are open now; the right one is chosen by its id and not by its place in the
    // list.
    desk->ui().cbbMeeting->setCurrentIndex(desk->ui().cbbMeeting->findData(meeting));
    desk->ui().btnStart->click();
    ASSERT_EQ(desk->MeetingId(), meeting);

    // Set before the code is typed, because the request goes out during the sign-in. A reply of 1
    // counts as sent.
    gateway.script("/sendSms.do", fakegw::Script::reply("1"));
    type(QStringLiteral("P001"));
    EXPECT_EQ(gateway.requestCount(), 1);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT Content FROM SmsLog WHERE CardId = ?"), {QStringLiteral("P001")}),
              QStringLiteral("张三您好，编号P001，座位A3"));
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSend FROM Participants WHERE MeetingId = ? AND EmpNo = ?"),
                          {meeting, QStringLiteral("P001")}),
              QStringLiteral("1"));
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSend FROM Participants WHERE MeetingId = ? AND EmpNo = ?"),
                          {other, QStringLiteral("P001")}),
              QStringLiteral("0"));

    // A transport failure: one error box naming no query or password; the sign-in stays, the box is
    // cleared and nothing is logged.
    for (const fakegw::Script &failure : {fakegw::Script::reply("oops", 500), fakegw::Script::close()}) {
        // Each failure needs a person who has not signed in: P002 gets the status 500 and P003 the
        // closed connection.
        const QString code =
            failure.action == fakegw::Script::Action::Close ? QStringLiteral("P003") : QStringLiteral("P002");
        gateway.script("/sendSms.do", failure);
        msgs.clear();
        type(code);
        EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed) << code.toStdString();
        EXPECT_FALSE(desk->lastOutcome().smsError.isEmpty());
        ASSERT_EQ(msgs.count(), 1) << msgs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
        for (const QString &secret : {QStringLiteral("password="), QStringLiteral("?"), QStringLiteral("p&w"),
                                      QStringLiteral("p%26w"), QStringLiteral("acct")})
            EXPECT_FALSE(msgs.last().text.contains(secret)) << msgs.last().text.toStdString();
        EXPECT_EQ(sdb->isSign(meeting, code), 1);
        EXPECT_TRUE(desk->ui().edtCode->text().isEmpty());
        EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM SmsLog WHERE CardId = ?"), {code}),
                  QStringLiteral("0"));
    }
}

// SmsNotice on without a gateway: the start says once that no texts go out, and the sign-ins go on
// without a box. With a gateway that refuses, every sign-in still reports the refusal.
TEST_P(SignDesk, WithoutAGatewayTheStartSaysSoOnceAndSignInsGoOn)
{
    const QString notice = QStringLiteral("未设置短信网关地址，签到时不发送短信。");
    ctx.settings.SmsTemplate = QStringLiteral("{Name}您好");
    SignDeskPorts ports;
    ports.feedback = &feedback;
    ports.secondScreen = &screen;
    desk = std::make_unique<TfrmQrCodeSign>(ctx, ports);
    desk->ui().cbbMeeting->setCurrentIndex(desk->ui().cbbMeeting->findData(meeting));

    // Both values expect the same notice, so a host of blanks counts as no host.
    for (const QString &host : {QString(), QStringLiteral("  ")}) {
        SCOPED_TRACE(host.toStdString());
        // Changed on a desk that already exists, so the new value must be picked up at the start
        // and not only in the constructor.
        ctx.settings.SmsGatewayHost = host;
        // Clears the marks of the previous pass, or the codes would come back as already signed.
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
        msgs.clear();
        desk->ui().btnStart->click();
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().text, notice);
        EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
        // The last code is the mobile of P003, so both ways of finding a person are covered.
        for (const char *code : {"P001", "P002", "15000000003"}) {
            type(QString::fromLatin1(code));
            EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed) << code;
            EXPECT_TRUE(desk->lastOutcome().smsError.isEmpty()) << code;
            EXPECT_EQ(desk->ui().lblStatus->text(), QStringLiteral("签到成功！"));
        }
        // Still the one notice from the start; three sign-ins have added no box.
        EXPECT_EQ(msgs.count(), 1) << msgs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(desk->ui().lblSigned->text(), QStringLiteral("3"));
        EXPECT_EQ(sdb->count(QStringLiteral("SmsLog")), 0);
        desk->ui().btnEnd->click();
    }

    // SmsNotice off: nothing to say.
    ctx.settings.SmsNotice = false;
    msgs.clear();
    desk->ui().btnStart->click();
    EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    desk->ui().btnEnd->click();

    // A gateway that is set but refuses: no notice at the start, the refusal after every sign-in.
    fakegw::FakeGateway gateway;
    ASSERT_NE(gateway.port(), 0);
    // A reply of 0 counts as refused, in contrast to the 1 of the test before.
    gateway.script("/sendSms.do", fakegw::Script::reply("0"));
    ASSERT_TRUE(
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gateway.port())));
    ctx.settings.SmsNotice = true;
    ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
    sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL"));
    msgs.clear();
    desk->ui().btnStart->click();
    EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    int boxes = 0;
    for (const char *code : {"P001", "P002", "15000000003"}) {
        type(QString::fromLatin1(code));
        EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed) << code;
        // Raised before each comparison, so 1, 2 and 3 boxes are expected in turn.
        ASSERT_EQ(msgs.count(), ++boxes) << code;
        EXPECT_EQ(msgs.last().text, QStringLiteral("发送短信失败！"));
        EXPECT_EQ(msgs.last().caption, QStringLiteral("错误"));
    }
    EXPECT_EQ(gateway.requestCount(), 3);
    EXPECT_EQ(sdb->count(QStringLiteral("SmsLog")), 0);
}

// A scanner keeps typing while a sign-in waits for the SMS gateway: every code runs afterwards, in
// order, and none is glued to the one before it.
TEST_P(SignDesk, CodesScannedDuringTheSmsWaitRunAfterwardsInOrder)
{
    auto &d = makeDesk();
    d.ui().btnStart->click();
    QStringList finished;
    QObject::connect(&d, &TfrmQrCodeSign::codeFinished, [&](const SignOutcome &o) {
        finished << o.code + QLatin1Char('=') + QString::number(static_cast<int>(o.kind));
    });
    // Types two more codes, each with Return, into the edit box while P001 waits for its text.
    // Only P001 does so, or the queued codes would scan more in their turn.
    sms.onSend = [&](const SignPerson &p) {
        if (p.empNo == QLatin1String("P001")) {
            for (const QString &code : {QStringLiteral("P002"), QStringLiteral("15000000003")}) {
                QTest::keyClicks(d.ui().edtCode, code);
                QTest::keyClick(d.ui().edtCode, Qt::Key_Return);
            }
        }
        return SmsSendReport{};
    };
    type(QStringLiteral("P001"));
    const int ok = static_cast<int>(SignOutcome::Kind::Signed);
    // Each code stands on its own; glued input would read P00215000000003.
    EXPECT_EQ(finished, (QStringList{QStringLiteral("P001=%1").arg(ok), QStringLiteral("P002=%1").arg(ok),
                                     QStringLiteral("15000000003=%1").arg(ok)}));
    EXPECT_EQ(d.engine().maxDepth(), 1);
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("3"));
}

// The delete request arrives in the middle of a sign-in. The desk has to finish the code, keep
// outcome and status, and go only afterwards.
TEST_P(SignDesk, DeskFreedDuringASignInGoesWhenItIsDone)
{
    auto &d = makeDesk();
    d.ui().btnStart->click();
    QPointer<TfrmQrCodeSign> alive(&d);
    bool aliveAfterWait = false;
    sms.onSend = [&](const SignPerson &) {
        // The main window docks another desk while the SMS wait pumps events.
        alive->deleteLater();
        // Runs events for 50 ms, as a real wait does; the desk has to outlive this loop although
        // its deletion has been requested.
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        aliveAfterWait = !alive.isNull();
        return SmsSendReport{};
    };
    TfrmQrCodeSign *own = desk.release();  // from here on the desk frees itself
    // type() cannot be used here: it goes through desk, which release() has just emptied.
    QTest::keyClicks(own->ui().edtCode, QStringLiteral("P001"));
    QTest::keyClick(own->ui().edtCode, Qt::Key_Return);
    EXPECT_TRUE(aliveAfterWait);
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(alive->lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(alive->ui().lblStatus->text(), QStringLiteral("签到成功！"));
    // The deletion needs the event loop, so the test pumps it for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
}

TEST_P(SignDesk, CloseIsRefusedOnlyWhileASignInRuns)
{
    auto &d = makeDesk();
    d.ui().btnStart->click();
    // Starts as true, so the test fails if the callback is never run.
    bool acceptedDuringSend = true;
    sms.onSend = [&](const SignPerson &) {
        // A QCloseEvent counts as accepted from the start; the desk has to ignore it to stay open.
        QCloseEvent ask;
        QCoreApplication::sendEvent(&d, &ask);
        acceptedDuringSend = ask.isAccepted();
        return SmsSendReport{};
    };
    type(QStringLiteral("P001"));
    ASSERT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_FALSE(acceptedDuringSend);

    QCloseEvent after;
    QCoreApplication::sendEvent(&d, &after);
    EXPECT_TRUE(after.isAccepted());
}

// Renaming a table makes the statements on it fail while the connection stays open.
TEST_P(SignDesk, ReadFailuresShowTheirStepsMessage)
{
    // The meeting list.
    sdb->exec(QStringLiteral("ALTER TABLE Meeting RENAME TO Meeting_gone"));
    {
        auto &d = makeDesk();
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("读取活动信息失败，请稍后再试！")});
        EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
        EXPECT_EQ(d.ui().cbbMeeting->count(), 0);
    }
    // Put back before the next desk is built, which has to find its meeting again.
    sdb->exec(QStringLiteral("ALTER TABLE Meeting_gone RENAME TO Meeting"));

    // The participant list: the grid and the page boxes are emptied, the totals stay.
    msgs.clear();
    auto &d = makeDesk();
    d.ui().btnStart->click();
    type(QStringLiteral("P001"));
    // Makes sure there are rows to lose before the read is made to fail.
    ASSERT_EQ(d.ui().grid->model()->rowCount(), 3);
    sdb->exec(QStringLiteral("ALTER TABLE Participants RENAME TO Participants_gone"));
    msgs.clear();
    // Changing the filter is what triggers a new read of the list.
    d.ui().showChoices[1]->click();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("从服务器读取人员列表失败，请稍后再试！")});
    EXPECT_EQ(d.ui().grid->model()->rowCount(), 0);
    EXPECT_TRUE(d.ui().edtAllPages->text().isEmpty());
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("1"));
    sdb->exec(QStringLiteral("ALTER TABLE Participants_gone RENAME TO Participants"));
}

SIGNIN_BACKENDS(SignDesk);

}  // namespace
