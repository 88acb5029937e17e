// The ID-card sign-in desk: its own layout and texts, the list filled once before any start, typed
// numbers through the engine (the engine's lookup, or one plugged into the ports), the card poll across
// start, end, "录入人员" and "读卡打印签到", a card read at a tick printing badge and ticket directly, the
// no-printer notice and the person editor at the desk. Runs on SQLite, and on PostgreSQL when
// TALLYO_TEST_PG is set.

#include "desk/printing/pdf_tools.h"
#include "desk_fixture.h"

#include "app/app_context.h"
#include "app/rights.h"
#include "app/screen_factory.h"
#include "idcard/card_reader.h"
#include "printing/print_service.h"
#include "printing/report_template.h"
#include "records/entity_operator.h"
#include "signin/id_card_sign_form.h"
#include "signin/qr_code_sign_form.h"
#include "signin/signin_screens.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace signintest;

namespace {

// Finds a participant by the person's IdNo; records every code it is asked for and whether the card
// poll was on while it was asked.
struct IdNoLookup : LookupStrategy {
    QStringList asked;
    QList<bool> pollingAtFind;
    const TfrmIdCardSign *desk = nullptr;
    LookupStatus find(ParticipantStore &store, int meetingId, const QString &code, SignPerson &out) override
    {
        asked << code;
        if (desk) pollingAtFind << desk->pollWanted();
        if (!code.startsWith(QStringLiteral("1101"))) return LookupStatus::NotFound;
        return store.lookupEmpNo(meetingId, code.mid(4), out);
    }
};

// A reader that reports on port `port` (0: none) and hands out the queued cards, one per read.
struct FakeReader : idcard::CardReader {
    int port = 0;
    QStringList cards;
    int reads = 0;
    bool load() override { return port != 0; }
    int find() override { return port; }
    idcard::CardRead read(int, idcard::ReadKind) override
    {
        ++reads;
        idcard::CardRead r;
        if (cards.isEmpty()) return r;
        r.status = idcard::CardRead::Status::Ok;
        r.data.idCardNo = cards.takeFirst();
        return r;
    }
};

class IdCardDesk : public DeskTestBase {
protected:
    void SetUp() override
    {
        DeskTestBase::SetUp();
        if (setUpStopped()) return;
        ctx.settings.PlaySound = true;

        sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
        // Their IdNo is "1101" and the person number.
        sdb->addPerson(QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("01"),
                       QStringLiteral("13800000001"), QStringLiteral("A3"));
        sdb->addPerson(QStringLiteral("P002"), QStringLiteral("李四"), QStringLiteral("01"),
                       QStringLiteral("13900000002"));
        sdb->addPerson(QStringLiteral("X999"), QStringLiteral("外人"), QStringLiteral("01"),
                       QStringLiteral("13700000009"));
        meeting = sdb->addMeeting(QStringLiteral("年度会议"));
        for (const char *no : {"P001", "P002"}) sdb->addParticipant(meeting, QString::fromLatin1(no));
    }

    TfrmIdCardSign &makeDesk(LookupStrategy *lookup = nullptr)
    {
        SignDeskPorts ports = fakePorts();
        ports.personEditor = personEditor;
        ports.lookup = lookup;
        ports.cardReader = &reader;
        if (!printers) printers = std::make_unique<printing::PdfPrinters>(dir.path(), QStringList(), QString());
        ports.printers = printers.get();
        desk = std::make_unique<TfrmIdCardSign>(ctx, ports);
        return *desk;
    }

    void type(const QString &text, int key = Qt::Key_Return)
    {
        desk->ui().edtCode->setFocus();
        QTest::keyClicks(desk->ui().edtCode, text);
        if (key) QTest::keyClick(desk->ui().edtCode, Qt::Key(key));
    }

    QStringList labelTexts() const
    {
        QStringList out;
        for (const QLabel *l : desk->findChildren<QLabel *>()) out << l->text();
        return out;
    }

    PersonEditorRunner personEditor;
    FakeReader reader;
    std::unique_ptr<printing::PdfPrinters> printers;
    std::unique_ptr<TfrmIdCardSign> desk;
};

// Its own box caption and button, no category panel (even with deptotal), the shared controls, and the
// list of meeting 0 shown once before any start (the code desk leaves the page boxes empty).
TEST_P(IdCardDesk, LayoutAndTextsDifferFromTheCodeDesk)
{
    ctx.settings.deptotal = true;
    auto &d = makeDesk();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("人员签到"));
    ASSERT_NE(d.ui().btnReadCard, nullptr);
    EXPECT_EQ(d.ui().btnReadCard->text(), QStringLiteral("读卡打印签到"));
    EXPECT_EQ(d.ui().btnReadCard->parentWidget(), &d);
    const QStringList labels = labelTexts();
    EXPECT_TRUE(labels.contains(QStringLiteral("身份证号：")));
    EXPECT_EQ(labels.count(QStringLiteral("编号：")), 1) << "only the person panel's";
    EXPECT_FALSE(labels.contains(QStringLiteral("人员分类签到人数统计")));
    EXPECT_EQ(d.ui().pnlCategory, nullptr);
    EXPECT_EQ(d.ui().btnStart->text(), QStringLiteral("开始签到"));
    EXPECT_EQ(d.ui().btnAddEmp->text(), QStringLiteral("录入人员"));
    EXPECT_EQ(d.ui().cbbMeeting->currentText(), QStringLiteral("年度会议"));
    EXPECT_EQ(d.MeetingId(), 0);
    EXPECT_EQ(d.ui().grid->model()->rowCount(), 0);
    EXPECT_EQ(d.ui().edtCurrentPage->text(), QStringLiteral("1"));
    EXPECT_FALSE(d.ui().edtAllPages->text().isEmpty());
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("0"));
    EXPECT_FALSE(d.pollWanted());
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();

    // The code desk keeps its caption and panel.
    SignDeskPorts codePorts;
    codePorts.feedback = &feedback;
    codePorts.sms = &sms;
    codePorts.secondScreen = &screen;
    TfrmQrCodeSign code(ctx, codePorts);
    EXPECT_NE(code.ui().pnlCategory, nullptr);
    EXPECT_TRUE(code.ui().edtAllPages->text().isEmpty());

    // The reader's status texts for the start (one set, the poller's).
    EXPECT_EQ(IdCardTexts::noReader(), QStringLiteral(" 没有找到读卡器！"));
    EXPECT_EQ(IdCardTexts::readerOnPort(1003), QStringLiteral(" 读卡器连接在USB 1003 上"));
    EXPECT_EQ(IdCardTexts::placeCard(), QStringLiteral("请放身份证......"));
    EXPECT_EQ(IdCardTexts::cardRead(), QStringLiteral("读卡成功！"));
}

// The read failures have the desk's own texts (a table gone stands for a server that cannot answer).
TEST_P(IdCardDesk, MeetingListReadFailureText)
{
    sdb->exec(QStringLiteral("ALTER TABLE Meeting RENAME TO Meeting_gone"));
    makeDesk();
    EXPECT_TRUE(msgs.texts().contains(QStringLiteral("读取活动信息失败，请稍候再试！")))
        << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
}

TEST_P(IdCardDesk, ParticipantListReadFailureText)
{
    sdb->exec(QStringLiteral("ALTER TABLE Participants RENAME TO Participants_gone"));
    makeDesk();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("从服务器读签到人员列表失败，稍后再试！")});
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
}

// With the engine's own lookup a typed mobile number signs its participant in; the poll is not touched.
TEST_P(IdCardDesk, TypedNumberSignsInThroughTheEngine)
{
    ctx.settings.IsShowScreen = true;
    auto &d = makeDesk();
    d.ui().btnStart->click();
    ASSERT_EQ(d.MeetingId(), meeting);
    EXPECT_EQ(ctx.settings.CurrentMeetingId, meeting);
    EXPECT_TRUE(d.pollWanted());
    // No reader: said at the start.
    EXPECT_EQ(d.ui().lblStatus->text(), IdCardTexts::noReader());

    type(QStringLiteral(" 13800000001 "));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(d.lastOutcome().source, CodeSource::Typed);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("签到成功！"));
    EXPECT_EQ(d.ui().personLabels[TfrmIdCardSign::FIdNo]->text(), QStringLiteral("1101P001"));
    EXPECT_EQ(d.ui().personLabels[TfrmIdCardSign::FGroupNo]->text(), QStringLiteral("A3"));
    EXPECT_EQ(d.ui().lblSigned->text(), QStringLiteral("1"));
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("P001")});
    EXPECT_EQ(sms.sent.size(), 0);

    // Again: already signed.
    type(QStringLiteral("13800000001"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::AlreadySigned);
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("已经签到，不要重复签到！"));
    EXPECT_TRUE(d.pollWanted());

    // The desk's own lookup takes an ID-card number as well.
    type(QStringLiteral("1101P002"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 1);
    // A number of nobody in the meeting shows no box at this desk.
    type(QStringLiteral("110199999999"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::NotFound);
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();
}

// A lookup plugged into the ports finds by IdNo; "读卡打印签到" signs the box's number in (blanks removed),
// with the poll off while it runs and on again after; an empty box only switches the poll on.
TEST_P(IdCardDesk, PluggedLookupAndReadButton)
{
    IdNoLookup lookup;
    auto &d = makeDesk(&lookup);
    lookup.desk = &d;
    d.ui().btnStart->click();

    type(QStringLiteral("1101P002"));
    EXPECT_EQ(lookup.asked, QStringList{QStringLiteral("1101P002")});
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 1);

    type(QStringLiteral("  1101P001 "), 0);
    d.ui().btnReadCard->click();
    EXPECT_EQ(lookup.asked.last(), QStringLiteral("1101P001"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(d.lastOutcome().source, CodeSource::IdCard);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    EXPECT_EQ(lookup.pollingAtFind.last(), false) << "the poll is off while the number signs in";
    EXPECT_TRUE(d.pollWanted());

    // A number of no participant: nothing signed, the poll back on.
    type(QStringLiteral("1101X999"), 0);
    d.ui().btnReadCard->click();
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::NotFound);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = 'X999'")),
              QStringLiteral("0"));
    EXPECT_EQ(lookup.pollingAtFind.last(), false);
    EXPECT_TRUE(d.pollWanted());

    // The landed lookup is not asked for ID numbers it does not know: the plugged one decides.
    type(QStringLiteral("P002"));
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::NotFound);
}

// Start on, end off with its text, "录入人员" off until the button (even with an empty box) or a start.
TEST_P(IdCardDesk, PollFollowsStartEndAddPersonAndTheButton)
{
    personEditor = [](AppContext &, QWidget *, const PersonEditorRequest &) { return false; };
    auto &d = makeDesk();
    d.ui().btnStart->click();
    EXPECT_TRUE(d.pollWanted());
    d.ui().btnAddEmp->click();
    EXPECT_FALSE(d.pollWanted());
    d.ui().btnReadCard->click();
    EXPECT_TRUE(d.pollWanted());

    d.ui().btnEnd->click();
    EXPECT_FALSE(d.pollWanted());
    EXPECT_EQ(d.ui().lblStatus->text(), QStringLiteral("已结束身份证自动签到！"));
    EXPECT_TRUE(d.ui().btnStart->isEnabled());
    EXPECT_FALSE(d.ui().btnEnd->isEnabled());

    d.ui().btnStart->click();
    EXPECT_TRUE(d.pollWanted());
    // Denied, the poll is off all the same (it goes off before the rights check).
    setRights(QStringLiteral("1011111111111111"));
    d.ui().btnAddEmp->click();
    EXPECT_FALSE(d.pollWanted());
}

// "录入人员" opens the editor in its desk mode for the started meeting; a save refreshes the list;
// position 2 denies before any editor opens.
TEST_P(IdCardDesk, AddPersonRunsTheEditorInDeskModeForTheMeeting)
{
    QList<PersonEditorRequest> requests;
    personEditor = [&](AppContext &c, QWidget *parent, const PersonEditorRequest &r) {
        requests << r;
        EXPECT_EQ(&c, &ctx);
        EXPECT_EQ(parent, desk.get());
        sdb->addPerson(QStringLiteral("N1"), QStringLiteral("现场"), QStringLiteral("01"), QString());
        sdb->exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime) VALUES (?, ?, 1, ?)"),
                  {r.meetingId, QStringLiteral("N1"), QDateTime::currentDateTime()});
        return true;
    };
    auto &d = makeDesk();
    d.ui().btnStart->click();
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("2"));
    msgs.clear();

    d.ui().btnAddEmp->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].mode, PersonEditorMode::AddAtDesk);
    EXPECT_EQ(static_cast<int>(requests[0].mode), 3);
    EXPECT_EQ(requests[0].meetingId, meeting);
    EXPECT_EQ(d.ui().lblTotal->text(), QStringLiteral("3"));
    EXPECT_EQ(d.ui().grid->model()->index(0, 0).data().toString(), QStringLiteral("N1"));
    EXPECT_TRUE(msgs.empty());

    setRights(QStringLiteral("1011111111111111"));
    d.ui().btnAddEmp->click();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(msgs.last().text, Rights::deniedText());
}

// A card read at a tick signs its participant in through the desk's direct printing (badge, then
// the ticket with AutoPrint, no dialog), with the poll off during the sign-in and on after; "结束签到"
// then stops without a write.
TEST_P(IdCardDesk, CardReadAtATickSignsInAndPrints)
{
    printing::writeMissingTemplates(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    printers = std::make_unique<printing::PdfPrinters>(QDir(dir.path()).filePath(QStringLiteral("out")),
                                                       QStringList{QStringLiteral("Badge"), QStringLiteral("Ticket")},
                                                       QStringLiteral("Badge"));
    ctx.settings.PrintCard = true;
    ctx.settings.AutoPrint = true;
    ctx.settings.cardprinter = 0;
    ctx.settings.printType = 1;
    reader.port = 1002;
    IdNoLookup lookup;
    auto &d = makeDesk(&lookup);
    lookup.desk = &d;
    d.ui().btnStart->click();
    EXPECT_EQ(d.ui().lblStatus->text(), IdCardTexts::readerOnPort(1002));
    EXPECT_EQ(feedback.beeps, 1);
    EXPECT_TRUE(d.pollWanted());
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();

    // A tick without a card asks the reader and signs nothing in.
    d.poller().tick();
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(d.ui().lblStatus->text(), IdCardTexts::placeCard());
    EXPECT_TRUE(lookup.asked.isEmpty());

    reader.cards << QStringLiteral("1101P001");
    d.poller().tick();
    EXPECT_EQ(lookup.asked, QStringList{QStringLiteral("1101P001")});
    EXPECT_EQ(lookup.pollingAtFind, QList<bool>{false});
    EXPECT_TRUE(d.pollWanted());
    EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(d.lastOutcome().source, CodeSource::IdCard);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
    EXPECT_EQ(d.ui().personLabels[TfrmIdCardSign::FName]->text(), QStringLiteral("张三"));
    EXPECT_TRUE(d.ui().edtCode->text().isEmpty());
    QStringList printed;
    for (const QString &f : printers->files()) {
        printed << QFileInfo(f).completeBaseName().section(QLatin1Char('-'), 0, 0);
        EXPECT_EQ(pdf_tools::pageCount(f), 1) << f.toStdString();
    }
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Badge"), QStringLiteral("Ticket")}));
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();

    // "结束签到": the meeting's flag stays as the start left it, the poll is off for good.
    const QString flag = sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = %1").arg(meeting));
    ASSERT_EQ(flag, QStringLiteral("1"));
    d.ui().btnEnd->click();
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT IsSign FROM Meeting WHERE ID = %1").arg(meeting)), flag);
    EXPECT_FALSE(d.pollWanted());
    EXPECT_EQ(d.ui().lblStatus->text(), IdCardTexts::ended());
    reader.cards << QStringLiteral("1101P002");
    d.poller().tick();
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 0);
}

// With badge or ticket printing on and no printer at all, the start says so once; the sign-ins go on.
TEST_P(IdCardDesk, NoPrinterNoticeAtTheStart)
{
    struct Case {
        bool printCard, autoPrint;
        int notices;
    } cases[] = {{true, false, 1}, {false, true, 1}, {false, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.printCard << c.autoPrint);
        msgs.clear();
        ctx.settings.PrintCard = c.printCard;
        ctx.settings.AutoPrint = c.autoPrint;
        auto &d = makeDesk();
        d.ui().btnStart->click();
        ASSERT_EQ(d.MeetingId(), meeting);
        EXPECT_EQ(msgs.texts().count(QStringLiteral("没有找到可用的打印机，签到时不打印胸卡和小票。")), c.notices);
        if (c.notices) {
            EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
        }
        const int before = msgs.texts().size();
        type(QStringLiteral("1101P001"));
        EXPECT_EQ(d.lastOutcome().kind, SignOutcome::Kind::Signed);
        EXPECT_EQ(msgs.texts().size(), before) << "not said again at a sign-in";
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 0"));
        d.ui().btnEnd->click();
    }
}

SIGNIN_BACKENDS(IdCardDesk);

// "会议签到" docks the ID-card desk with SignWay 1 and the code desk with SignWay 0.
TEST(IdCardDeskScreens, RegisteredUnderTheirCommands)
{
    ScreenFactory screens;
    registerSignInScreens(screens);
    EXPECT_EQ(screens.kind(Command::SignInIdCard), ScreenFactory::Kind::Docked);
    EXPECT_EQ(screens.kind(Command::SignInCode), ScreenFactory::Kind::Docked);
}

}  // namespace
