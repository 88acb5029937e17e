// The meeting screen, its editor and its participant chooser, driven through their widgets on the
// embedded database. With TALLYO_SHOTS_DIR set, the tests also leave screenshots there.

#include "app/screen_factory.h"
#include "app/waiting_window.h"
#include "desk/support/shots.h"
#include "meetings/meeting_forms.h"
#include "meetings/meeting_models.h"
#include "meetings/meeting_screens.h"
#include "meetings_fixture.h"
#include "qr/qr_painter.h"
#include "qr/trans_qr_code_img_form.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using desktest::shot;

int rows(const QTableView *t)
{
    return t->model()->rowCount();
}

// What a cell shows.
QString text(const QTableView *t, int row, int col)
{
    return t->model()->index(row, col).data().toString();
}

// Collecting a whole column lets one comparison check the cell texts, their order and the number
// of rows together.
QStringList column(const QTableView *t, int col)
{
    QStringList out;
    for (int r = 0; r < rows(t); ++r) out << text(t, r, col);
    return out;
}

QStringList headers(const QTableView *t)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c) out << t->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Clicks in column 1, since column 0 carries the check box in the tables that have one and is
// handled by clickCheckBox(). A failed ASSERT leaves just this helper, so the calling test runs on
// after it.
void clickRow(QTableView *t, int row)
{
    const QModelIndex index = t->model()->index(row, 1);
    ASSERT_TRUE(index.isValid());
    // visualRect() is meaningful only for a cell inside the visible area, so the row is scrolled
    // into view first. Its result is in viewport coordinates, which is why the click goes to the
    // viewport and not to the table itself.
    t->scrollTo(index);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(index).center());
}

// Clicks the check box of a row as the operator does.
void clickCheckBox(QTableView *t, int row)
{
    const QModelIndex index = t->model()->index(row, 0);
    ASSERT_TRUE(index.isValid());
    t->scrollTo(index);
    // The style decides where the indicator sits inside the cell, so it is asked with an option
    // describing this cell. The features must name the check indicator, or the style reserves no
    // place for it and the click would miss the box.
    QStyleOptionViewItem opt;
    opt.initFrom(t->viewport());
    opt.rect = t->visualRect(index);
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = index.data().toString();
    const QRect box = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, t);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, box.center());
}

// Text of the waiting window seen by the next turn of the event loop ("" when none is shown then).
void watchWaitingWindow(QString &seen)
{
    // A marker that stays if the timer never fires. A test can thus tell three outcomes apart: the
    // event loop did not run, it ran with no visible waiting window, or it ran and the window
    // showed this text.
    seen = QStringLiteral("<no event loop turn>");
    // A zero timer fires as soon as events are processed, which for a blocking command happens
    // while the command itself runs. It writes through a reference, so the caller's string must
    // still exist at that moment.
    QTimer::singleShot(0, [&seen] {
        const auto *w = qobject_cast<const WaitingWindow *>(FProgressForm());
        seen = w && w->isVisible() ? w->text() : QString();
    });
}

bool isChecked(const QTableView *t, int row)
{
    return t->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Sets the check through the model, without a mouse click, so it works for rows that are scrolled
// out of view.
void check(QTableView *t, int row)
{
    EXPECT_TRUE(t->model()->setData(t->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole)) << row;
}

// Finds the row by the person's number, so callers don't depend on the row order or on a filter. A
// number that matches no row checks nothing and reports no failure here; the caller's later
// expectations have to reveal it.
void check(QTableView *t, const QString &number)
{
    for (int r = 0; r < rows(t); ++r)
        if (t->model()->index(r, 0).data(PersonNumberRole).toString() == number) check(t, r);
}

// Each test gets its own fixture with two meetings, four people and one signed-in participant per
// meeting, and a visible screen on top. Tests set runEditor, runChooser or runUpload to drive a
// dialog from inside the button click that opens it, then check the recorded messages, the tables
// and the database. Many expectations count on exactly this data, so adding a row here changes
// them.
class Screen : public ::testing::Test {
protected:
    // The ASSERTs here are deliberate in effect: a fatal failure in SetUp() makes the test body be
    // skipped, so no test runs on half-built data.
    void SetUp() override
    {
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(m.addCategory(QStringLiteral("A"), QStringLiteral("嘉宾")));
        ASSERT_TRUE(m.addCategory(QStringLiteral("A-1"), QStringLiteral("工作人员")));
        // Number, name and category code. The last person has a space and a hyphen in the number,
        // which later becomes a file name, and the category "Z", which is not among the categories
        // added above and therefore shows as an empty category name. The code "A-1" contains a
        // hyphen itself, so it can't be recovered from a "code-name" text by cutting at the first
        // hyphen.
        const char *people[][3] = {{"20240001", "张三", "A"},
                                   {"20240002", "李四", "A-1"},
                                   {"20240003", "王五", "A-1"},
                                   {"A-1 b", "赵六", "Z"}};
        // The last argument stores the QR picture of the person's number; the export test compares
        // the size of an exported file with the same painter's output.
        for (const auto &p : people)
            ASSERT_TRUE(m.addPerson(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), QString::fromUtf8(p[2]),
                                    QStringLiteral("单位") + QString::fromUtf8(p[1]),
                                    QrPainter::jpeg(QString::fromUtf8(p[0]))));
        // Meeting 12 is open and appears in row 0; meeting 7 below is already closed and appears
        // in row 1. The tests click meetings by these row numbers.
        ASSERT_TRUE(m.exec(QStringLiteral("INSERT INTO Meeting (ID, Title, BeginTime, EndTime, Remark, IsClose) VALUES "
                                          "(12, '年会', '2024-05-01 09:00:00', '2024-05-01 17:30:00', '三楼', 0)")));
        ASSERT_TRUE(m.exec(QStringLiteral("INSERT INTO Meeting (ID, Title, BeginTime, EndTime, Remark, IsClose) VALUES "
                                          "(7, '旧会', '2023-01-02 08:00:00', '2023-01-02 10:00:00', '', 1)")));
        // The last argument marks the participant as signed in. Both rows together give the count
        // of 2 that the tests expect for IsSign = 1 before an undo.
        ASSERT_TRUE(m.addParticipant(12, QStringLiteral("20240001"), true));
        ASSERT_TRUE(m.addParticipant(7, QStringLiteral("20240002"), true));
        // Built after the data is in place, because the tests expect both meetings in the table
        // without asking for a reload.
        screen = std::make_unique<TfrmMeeting>(m.ctx);
        screen->resize(1200, 600);
        screen->show();
        // The helpers click at positions taken from the laid-out table, so the window has to be on
        // screen before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    RecordingMessenger::Call last() const { return m.msgs.last(); }

    // Declared before the screen so that it is destroyed after it: the screen is built on m.ctx
    // and must not outlive it.
    meettest::MeetDb m{Backend::SQLite};
    std::unique_ptr<TfrmMeeting> screen;
};

}  // namespace

TEST_F(Screen, RegisteredAsTheDockedMeetingScreenAndShowsTheMeetings)
{
    ScreenFactory f;
    registerMeetingScreens(f);
    ASSERT_EQ(f.kind(Command::Meetings), ScreenFactory::Kind::Docked);
    std::unique_ptr<QWidget> w(f.createDocked(Command::Meetings, m.ctx));
    ASSERT_TRUE(qobject_cast<TfrmMeeting *>(w.get()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("会议管理"));
    QStringList groups;
    for (const QGroupBox *g : w->findChildren<QGroupBox *>()) groups << g->title();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("活动信息"), QStringLiteral("参会人员列表")}));

    // From here on the checks use the fixture's screen, not the one the factory made.
    const QTableView *t = screen->ui().meetingTable;
    EXPECT_EQ(headers(t), (QStringList{"编号", "会议主题", "开始时间", "结束时间", "备注信息", "状态"}));
    EXPECT_EQ(headers(screen->ui().participantTable), (QStringList{"编号", "姓名", "所在单位"}));
    EXPECT_EQ(column(t, 0), (QStringList{"12", "7"}));
    EXPECT_EQ(column(t, 1), (QStringList{"年会", "旧会"}));
    EXPECT_EQ(column(t, 2), (QStringList{"2024-05-01 09:00:00", "2023-01-02 08:00:00"}));
    EXPECT_EQ(column(t, 3), (QStringList{"2024-05-01 17:30:00", "2023-01-02 10:00:00"}));
    EXPECT_EQ(column(t, 4), (QStringList{"三楼", ""}));
    EXPECT_EQ(column(t, 5), (QStringList{"正常", "关闭"}));
    EXPECT_FALSE(qvariant_cast<QIcon>(t->model()->index(1, 0).data(Qt::DecorationRole)).isNull());
    // Both meetings have a participant in the database, but none is listed until a meeting is
    // clicked.
    EXPECT_EQ(rows(screen->ui().participantTable), 0);
    EXPECT_TRUE(m.msgs.empty());
    shot(screen.get(), "01-opened");
}

TEST_F(Screen, CommandsThatNeedAMeetingSayWhichOneIsMissing)
{
    struct Case {
        QPushButton *button;
        const char *text;
        const char *caption;
    } cases[] = {
        {screen->ui().editButton, "对不起，请先选中需要修改的记录！", "操作提示"},
        {screen->ui().deleteButton, "对不起，请先选中需要删除的记录！", "操作提示"},
        {screen->ui().closeButton, "对不起，请先选中需要操作的记录！", "操作提示"},
        {screen->ui().addressButton, "对不起，请先选中生成二维码地址的会议记录！", "操作提示"},
        {screen->ui().undoButton, "对不起，请先选中需要撤销的会议记录！", "操作提示"},
        {screen->ui().addParticipantsButton, "对不起，请先选中需要参加的活动记录！", "错误信息"},
    };
    // Shared by the editor and chooser hooks, so a final value of 0 proves that neither dialog was
    // opened by any of the commands.
    int editorRuns = 0;
    screen->runEditor = [&](Tfrm_EdtMeeting &) { ++editorRuns; };
    screen->runChooser = [&](TfrmParticipants &) { ++editorRuns; };
    for (const Case &c : cases) {
        m.msgs.clear();
        c.button->click();
        ASSERT_EQ(m.msgs.count(), 1) << c.text;
        EXPECT_EQ(last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(last().icon, MsgIcon::Error);
    }
    EXPECT_EQ(editorRuns, 0);
    // No command may have touched the data: only meeting 7 is closed and both sign-ins are still
    // there.
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Meeting WHERE IsClose = 1")), 1);
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")), 2);
}

TEST_F(Screen, EditorRefusesBlankAndDuplicateTitlesAndStaysOpen)
{
    // The editor gets a plain pointer to this list and looks up existing titles in it, so the list
    // is declared before the dialog and outlives it.
    auto list = MeetingService(m.ctx.dba).list();
    ASSERT_TRUE(list);
    Tfrm_EdtMeeting dlg(m.msgs);
    // The screen opens the editor with Mode 1 to add a meeting and Mode 0 to edit one.
    dlg.Mode = 1;
    dlg.MeetingList = list.get();
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("编辑会议信息"));
    EXPECT_EQ(dlg.ui().beginDateEdit->date(), QDate::currentDate());
    EXPECT_EQ(dlg.ui().beginDateEdit->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(dlg.ui().endTimeEdit->displayFormat(), QStringLiteral("HH:mm:ss"));

    // Covers a title of blanks, an exact duplicate, and a duplicate that shows up only after the
    // surrounding blanks are dropped: " 年会 " counts as "年会".
    struct Case {
        const char *typed;
        const char *message;  // nullptr: saved
        const char *caption;
    } cases[] = {
        {"   ", "会议主题不能为空，请重新输入！", "操作提示"},
        {"年会", "输入的会议主题已经存在，请重新输入！", "提示"},
        {" 年会 ", "输入的会议主题已经存在，请重新输入！", "提示"},
    };
    for (const Case &c : cases) {
        m.msgs.clear();
        dlg.ui().titleEdit->clear();
        dlg.ui().titleEdit->insert(QString::fromUtf8(c.typed));  // typed as an input method would
        dlg.ui().saveButton->click();
        ASSERT_EQ(m.msgs.count(), 1) << c.typed;
        EXPECT_EQ(last().text, QString::fromUtf8(c.message));
        EXPECT_EQ(last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(last().icon, MsgIcon::Information);
        EXPECT_TRUE(dlg.isVisible());
        // Execute tells the caller whether there is something to save, so it must stay false after
        // each refusal.
        EXPECT_FALSE(dlg.Execute);
    }

    // Over-long input cannot be typed.
    dlg.ui().titleEdit->clear();
    QTest::keyClicks(dlg.ui().titleEdit, QString(60, QLatin1Char('x')));
    EXPECT_EQ(dlg.ui().titleEdit->text().size(), 50);
    // The remark stops at 200 of the 210 characters. These 200 are left in the field and are
    // expected again in dlg.Remark after the save.
    QTest::keyClicks(dlg.ui().remarkEdit, QString(210, QLatin1Char('r')));
    EXPECT_EQ(dlg.ui().remarkEdit->text().size(), 200);

    m.msgs.clear();
    // The blanks around the title are removed, and the remaining "年会2" differs from the existing
    // "年会", so this title passes the duplicate check.
    dlg.ui().titleEdit->setText(QStringLiteral("  年会2 "));
    dlg.ui().beginDateEdit->setDate(QDate(2025, 3, 4));
    dlg.ui().beginTimeEdit->setTime(QTime(13, 5, 9));
    dlg.ui().endDateEdit->setDate(QDate(2025, 3, 1));  // before the begin: allowed
    dlg.ui().endTimeEdit->setTime(QTime(8, 0, 0));
    dlg.ui().saveButton->click();
    EXPECT_TRUE(m.msgs.empty());
    EXPECT_TRUE(dlg.Execute);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Title, QStringLiteral("年会2"));
    // Each moment is put together from its date field and its time field, with the seconds kept:
    // 2025-03-04 and 13:05:09 become one value.
    EXPECT_EQ(dlg.BeginTime, QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9)));
    EXPECT_EQ(dlg.EndTime, QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0)));
    EXPECT_EQ(dlg.Remark, QString(200, QLatin1Char('r')));
}

TEST_F(Screen, AddThenEditAMeetingThroughTheEditor)
{
    // The screen calls this hook in place of running the dialog and goes on when it returns. All
    // input, including the click on save, therefore has to happen inside it, and it has to be set
    // before the button is clicked.
    screen->runEditor = [&](Tfrm_EdtMeeting &dlg) {
        EXPECT_EQ(dlg.Mode, 1);
        dlg.show();
        QTest::keyClicks(dlg.ui().titleEdit, QStringLiteral("Board"));
        dlg.ui().remarkEdit->insert(QStringLiteral("第二会议室"));
        dlg.ui().beginDateEdit->setDate(QDate(2025, 1, 2));
        dlg.ui().beginTimeEdit->setTime(QTime(9, 0, 0));
        dlg.ui().endDateEdit->setDate(QDate(2025, 1, 2));
        dlg.ui().endTimeEdit->setTime(QTime(11, 30, 0));
        shot(&dlg, "02-editor-add");
        dlg.ui().saveButton->click();
    };
    screen->ui().addButton->click();
    EXPECT_TRUE(m.msgs.empty());
    // The helpers ask the table for its model on each call, so this pointer also shows the rows as
    // they are after later changes.
    const QTableView *t = screen->ui().meetingTable;
    ASSERT_EQ(rows(t), 3);
    // The new ID is chosen by the database, so the test asks just that it is above 12, the highest
    // one so far. The new meeting takes row 0 and moves "年会" to row 1 and "旧会" to row 2.
    EXPECT_GT(text(t, 0, 0).toInt(), 12);
    EXPECT_EQ(text(t, 0, 1), QStringLiteral("Board"));
    EXPECT_EQ(text(t, 0, 2), QStringLiteral("2025-01-02 09:00:00"));
    EXPECT_EQ(text(t, 0, 3), QStringLiteral("2025-01-02 11:30:00"));
    EXPECT_EQ(text(t, 0, 4), QStringLiteral("第二会议室"));
    EXPECT_EQ(text(t, 0, 5), QStringLiteral("正常"));
    shot(screen.get(), "03-added");

    // Edit "年会" (now the second row), keeping its title.
    clickRow(screen->ui().meetingTable, 1);
    screen->runEditor = [&](Tfrm_EdtMeeting &dlg) {
        dlg.show();
        EXPECT_EQ(dlg.Mode, 0);
        // The fields start with the values of the clicked meeting. The title is saved unchanged,
        // so the duplicate check must not count a meeting against itself.
        EXPECT_EQ(dlg.ui().titleEdit->text(), QStringLiteral("年会"));
        EXPECT_EQ(dlg.ui().beginTimeEdit->time(), QTime(9, 0, 0));
        EXPECT_EQ(dlg.ui().endDateEdit->date(), QDate(2024, 5, 1));
        EXPECT_EQ(dlg.ui().remarkEdit->text(), QStringLiteral("三楼"));
        dlg.ui().remarkEdit->setText(QStringLiteral("五楼"));
        dlg.ui().saveButton->click();
    };
    screen->ui().editButton->click();
    EXPECT_TRUE(m.msgs.empty());
    // Just the remark of the edited row differs; the row order and the other meetings are as
    // before.
    EXPECT_EQ(column(t, 4), (QStringList{"第二会议室", "五楼", ""}));
    EXPECT_EQ(column(t, 1), (QStringList{"Board", "年会", "旧会"}));

    // A cancelled editor changes nothing.
    clickRow(screen->ui().meetingTable, 1);
    screen->runEditor = [&](Tfrm_EdtMeeting &dlg) {
        dlg.show();
        dlg.ui().titleEdit->setText(QStringLiteral("changed"));
        dlg.ui().cancelButton->click();
        EXPECT_FALSE(dlg.Execute);
    };
    screen->ui().editButton->click();
    // Read from the database and not from the table, to show that cancelling wrote nothing.
    EXPECT_EQ(m.scalar(QStringLiteral("SELECT Title FROM Meeting WHERE ID = 12")), QStringLiteral("年会"));
    shot(screen.get(), "04-edited");
}

TEST_F(Screen, CloseAndReopenFlipTheStateAndTheCaptionFollowsTheNextClick)
{
    QTableView *t = screen->ui().meetingTable;
    clickRow(t, 0);
    EXPECT_EQ(screen->ui().closeButton->text(), QStringLiteral("关闭"));

    // Scripts the answer to the next question only. The second click below has no scripted answer
    // and goes through as confirmed, which the other tests rely on for their questions too.
    m.msgs.script(MsgButton::Cancel);
    screen->ui().closeButton->click();
    EXPECT_EQ(last().text, QStringLiteral("您确定关闭此会议吗？"));
    EXPECT_EQ(text(t, 0, 5), QStringLiteral("正常"));

    m.msgs.clear();
    screen->ui().closeButton->click();
    // The question comes first and the result second, so calls()[0] is the question and last() is
    // the outcome.
    ASSERT_EQ(m.msgs.count(), 2);
    EXPECT_EQ(m.msgs.calls()[0].icon, MsgIcon::Question);
    EXPECT_EQ(last().text, QStringLiteral("关闭会议成功！"));
    EXPECT_EQ(last().caption, QStringLiteral("提示"));
    EXPECT_EQ(last().icon, MsgIcon::Information);
    EXPECT_EQ(text(t, 0, 5), QStringLiteral("关闭"));
    EXPECT_TRUE(screen->meetingModel().isClosed(0));
    EXPECT_EQ(m.scalar(QStringLiteral("SELECT IsClose FROM Meeting WHERE ID = 12")).toInt(), 1);
    // The caption still reads "关闭" although the meeting is now closed: it is set when a row is
    // clicked, not when the state changes. The next click on the row turns it into "打开".
    EXPECT_EQ(screen->ui().closeButton->text(), QStringLiteral("关闭"));
    shot(screen.get(), "05-closed");

    clickRow(t, 0);
    EXPECT_EQ(screen->ui().closeButton->text(), QStringLiteral("打开"));
    m.msgs.clear();
    screen->ui().closeButton->click();
    EXPECT_EQ(m.msgs.calls()[0].text, QStringLiteral("您确定打开此会议吗？"));
    EXPECT_EQ(last().text, QStringLiteral("打开会议成功！"));
    EXPECT_EQ(text(t, 0, 5), QStringLiteral("正常"));
    EXPECT_EQ(m.scalar(QStringLiteral("SELECT IsClose FROM Meeting WHERE ID = 12")).toInt(), 0);
    shot(screen.get(), "06-reopened");
}

TEST_F(Screen, AddressOfMeetingTwelveGoesToTheClipboard)
{
    // Set after the screen was built, so the address must be made from the context's values at the
    // time of the click.
    m.ctx.s_NodeAddress = QStringLiteral("host");
    m.ctx.s_DatabaseId = QStringLiteral("db");
    // Emptied first so that text left by an earlier run can't satisfy the check.
    QGuiApplication::clipboard()->clear();
    clickRow(screen->ui().meetingTable, 0);
    screen->ui().addressButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("http://host/mobile/postmobile.asq?dataid=db&meetingid=12"));
    EXPECT_EQ(last().text, QStringLiteral("自动生成和复制成功！"));
    EXPECT_EQ(last().caption, QString());
    EXPECT_EQ(last().icon, MsgIcon::NoIcon);
}

TEST_F(Screen, UndoAndDeleteActOnTheSelectedMeetingAfterConfirmation)
{
    clickRow(screen->ui().meetingTable, 0);
    m.msgs.script(MsgButton::Cancel);
    screen->ui().undoButton->click();
    // The cancelled question leaves both sign-ins in place.
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")), 2);

    m.msgs.clear();
    screen->ui().undoButton->click();
    ASSERT_EQ(m.msgs.count(), 2);
    EXPECT_EQ(m.msgs.calls()[0].text, QStringLiteral("确定撤销该会议所有的签到信息吗？"));
    EXPECT_EQ(last().text, QStringLiteral("撤销成功！"));
    EXPECT_EQ(last().icon, MsgIcon::NoIcon);
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1 AND MeetingId = 12")), 0);
    // The undo is limited to the selected meeting: of the two sign-ins, the one for meeting 7
    // remains.
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1 AND MeetingId = 7")), 1);

    m.msgs.clear();
    m.msgs.script(MsgButton::Cancel);
    screen->ui().deleteButton->click();
    // With the question cancelled no result message follows, so the question itself is the last
    // one recorded.
    EXPECT_EQ(last().text, QStringLiteral("确定删除该会议信息吗？"));
    EXPECT_EQ(rows(screen->ui().meetingTable), 2);

    screen->ui().deleteButton->click();
    EXPECT_EQ(column(screen->ui().meetingTable, 0), QStringList{"7"});
    EXPECT_EQ(screen->meetings()->Count(), 1);
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Meeting WHERE ID = 12")), 0);
    // Deleting a meeting removes its row in Meeting, while its row in Participants stays in the
    // database.
    EXPECT_EQ(m.participantCount(12), 1);
    // The deleted meeting is no longer the one participants are added to.
    EXPECT_TRUE(screen->MeetingId().isEmpty());
    EXPECT_EQ(rows(screen->ui().participantTable), 0);
    m.msgs.clear();
    screen->ui().addParticipantsButton->click();
    EXPECT_EQ(last().text, QStringLiteral("对不起，请先选中需要参加的活动记录！"));
    shot(screen.get(), "07-deleted");
}

// Follows meeting 12 from one participant to three and back to one: the chooser adds two people
// and skips one already present, a second run finds nobody new, a delete with no checks changes
// nothing, and the last delete removes two.
TEST_F(Screen, ParticipantsAreAddedThroughTheChooserAndRemovedByTheirChecks)
{
    clickRow(screen->ui().meetingTable, 0);
    EXPECT_EQ(screen->MeetingId(), QStringLiteral("12"));
    EXPECT_EQ(column(screen->ui().participantTable, 0), QStringList{"20240001"});

    screen->runChooser = [&](TfrmParticipants &dlg) {
        EXPECT_EQ(dlg.MeetingId, QStringLiteral("12"));
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("信息列表"));
        QComboBox *box = dlg.ui().categoryBox;
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        // The entry for everyone comes first, followed by one "code-name" entry per category.
        EXPECT_EQ(items, (QStringList{"所有人员", "A-嘉宾", "A-1-工作人员"}));
        EXPECT_EQ(headers(dlg.ui().personTable), (QStringList{"编号", "姓名", "所在类别", "手机号码", "所在单位"}));
        EXPECT_EQ(column(dlg.ui().personTable, 0), (QStringList{"20240001", "20240002", "20240003", "A-1 b"}));
        // The last person's code "Z" belongs to no category, so the name is empty, yet the person
        // is still listed.
        EXPECT_EQ(column(dlg.ui().personTable, 2), (QStringList{"嘉宾", "工作人员", "工作人员", ""}));
        EXPECT_EQ(dlg.ui().countLabel->text(), QStringLiteral("0个"));

        box->setCurrentIndex(2);  // code "A-1"
        EXPECT_EQ(column(dlg.ui().personTable, 0), (QStringList{"20240002", "20240003"}));
        // Acts on the filtered rows, so 2 people are counted and not all 4.
        dlg.ui().checkAllButton->click();
        EXPECT_EQ(dlg.ui().countLabel->text(), QStringLiteral("2个"));
        clickCheckBox(dlg.ui().personTable, 0);
        EXPECT_FALSE(isChecked(dlg.ui().personTable, 0));
        // Clicking a single box changes the check but not the count label, which still says 2 with
        // one row checked. The invert below refreshes it: unchecked and checked become checked and
        // unchecked, which makes 1.
        EXPECT_EQ(dlg.ui().countLabel->text(), QStringLiteral("2个"));
        dlg.ui().invertButton->click();
        EXPECT_EQ(dlg.ui().countLabel->text(), QStringLiteral("1个"));
        dlg.ui().invertButton->click();  // 20240003 checked again, 20240002 not

        // The filter change brings back all four rows. The wanted people are checked again by
        // number, so the test doesn't depend on whether checks outlive a change of category.
        box->setCurrentIndex(0);
        check(dlg.ui().personTable, QStringLiteral("20240001"));  // already a participant
        check(dlg.ui().personTable, QStringLiteral("20240003"));
        check(dlg.ui().personTable, QStringLiteral("A-1 b"));
        shot(&dlg, "08-chooser");
        QString waiting;
        // Has to be armed before the click, because the whole adding job runs inside click() and
        // the waiting window is gone when it returns.
        watchWaitingWindow(waiting);
        dlg.ui().confirmButton->click();
        EXPECT_EQ(waiting, QStringLiteral("正在添加参会人员，请稍候..."));
        EXPECT_EQ(FProgressForm(), nullptr);
        EXPECT_TRUE(dlg.execute);
        EXPECT_FALSE(dlg.isVisible());
    };
    screen->ui().addParticipantsButton->click();
    EXPECT_EQ(last().text, QStringLiteral("添加完成！"));
    EXPECT_EQ(last().caption, QStringLiteral("提示"));
    // One participant was there and two are new. 20240001 was checked as well but does not appear
    // twice, and 20240002, left unchecked, is absent.
    EXPECT_EQ(column(screen->ui().participantTable, 0), (QStringList{"20240001", "20240003", "A-1 b"}));
    EXPECT_EQ(column(screen->ui().participantTable, 1), (QStringList{"张三", "王五", "赵六"}));
    EXPECT_EQ(column(screen->ui().participantTable, 2), (QStringList{"单位张三", "单位王五", "单位赵六"}));
    shot(screen.get(), "09-participants-added");

    // Only existing participants checked.
    screen->runChooser = [&](TfrmParticipants &dlg) {
        dlg.show();
        check(dlg.ui().personTable, QStringLiteral("20240003"));
        dlg.ui().confirmButton->click();
        // With nobody new to add, execute stays false and the screen reports that all checked
        // people are present.
        EXPECT_FALSE(dlg.execute);
    };
    screen->ui().addParticipantsButton->click();
    EXPECT_EQ(last().text, QStringLiteral("勾选的所有人员已添加！"));
    EXPECT_EQ(m.participantCount(12), 3);

    // Nothing checked: nothing sent, and success is reported.
    m.msgs.clear();
    screen->ui().deleteParticipantsButton->click();
    EXPECT_EQ(last().text, QStringLiteral("删除成功！"));
    EXPECT_EQ(last().icon, MsgIcon::Information);
    EXPECT_EQ(m.participantCount(12), 3);

    // Check all followed by invert ends with no row checked, which exercises both buttons and
    // leaves a known state for the two checks below.
    screen->ui().checkAllButton->click();
    screen->ui().invertButton->click();
    check(screen->ui().participantTable, QStringLiteral("20240001"));
    check(screen->ui().participantTable, QStringLiteral("A-1 b"));
    screen->ui().deleteParticipantsButton->click();
    EXPECT_EQ(last().text, QStringLiteral("删除成功！"));
    EXPECT_EQ(column(screen->ui().participantTable, 0), QStringList{"20240003"});
    EXPECT_EQ(m.participantCount(12), 1);
    shot(screen.get(), "10-participants-removed");
}

TEST_F(Screen, ExportWritesIntoWximageInHomeAndNamesIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The export folder lies under the home directory, so HOME is pointed at a temporary directory
    // and put back at the end. The screen already exists by now, so the folder must be worked out
    // at the time of the export.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));

    // No meeting clicked yet: the read fails.
    screen->ui().exportButton->click();
    EXPECT_EQ(last().text, QStringLiteral("从服务器读取人员二维码失败，请检查应用服务器是否正常，稍后再试！"));
    EXPECT_EQ(last().icon, MsgIcon::Error);

    // Gives meeting 12 a second participant whose number contains a space and a hyphen, to show
    // that the file name keeps them unchanged.
    ASSERT_TRUE(m.addParticipant(12, QStringLiteral("A-1 b")));
    clickRow(screen->ui().meetingTable, 0);
    QString waiting;
    watchWaitingWindow(waiting);
    screen->ui().exportButton->click();
    EXPECT_EQ(waiting, QStringLiteral("正在导出二维码...请稍候..."));
    EXPECT_EQ(FProgressForm(), nullptr);
    const QString folder = QDir(home.path()).filePath(QStringLiteral("wximage"));
    EXPECT_EQ(last().text, QStringLiteral("导出人员二维码成功！在") + folder + QStringLiteral("文件夹里面。"));
    EXPECT_EQ(last().caption, QStringLiteral("提示"));
    EXPECT_EQ(last().icon, MsgIcon::Information);
    // One file per participant of the clicked meeting; 20240002, who belongs to meeting 7, gets
    // none.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"20240001.jpg", "A-1 b.jpg"}));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("A-1 b.jpg"))).size(),
              QrPainter::jpeg(QStringLiteral("A-1 b")).size());

    // The upload dialog opens on the folder the export just wrote.
    int uploadRuns = 0;
    QString uploadFolder;
    screen->runUpload = [&](TfrmTransQrCodeImg &dlg) {
        ++uploadRuns;
        uploadFolder = dlg.ui().localFolderEdit->text();
    };
    // The upload button must add no message of its own, so the count is compared and the earlier
    // export message may stay recorded.
    const int before = m.msgs.count();
    screen->ui().uploadButton->click();
    EXPECT_EQ(uploadRuns, 1);
    EXPECT_EQ(uploadFolder, folder);
    EXPECT_EQ(m.msgs.count(), before);
    qputenv("HOME", oldHome);
}

TEST_F(Screen, FailedWritesShowTheirMessagesAndKeepTheLists)
{
    // Serves both the add and the edit case. The title is new, so the editor accepts it and the
    // failure comes from the database.
    screen->runEditor = [](Tfrm_EdtMeeting &dlg) {
        dlg.show();
        dlg.ui().titleEdit->setText(QStringLiteral("新标题"));
        dlg.ui().saveButton->click();
    };
    // Neither person takes part in meeting 12 yet, so an insert is really attempted. The write
    // happens during the click on confirm, which is why execute can be checked right after it.
    screen->runChooser = [](TfrmParticipants &dlg) {
        dlg.show();
        check(dlg.ui().personTable, QStringLiteral("20240002"));
        check(dlg.ui().personTable, QStringLiteral("20240003"));
        dlg.ui().confirmButton->click();
        EXPECT_FALSE(dlg.execute);
    };
    struct Case {
        const char *refused;  // "<INSERT|UPDATE|DELETE> ON <table>"
        QPushButton *button;
        bool checkParticipant;
        const char *text;
        const char *caption;
        MsgIcon icon;
    } cases[] = {
        {"INSERT ON Meeting", screen->ui().addButton, false,
         "对不起，将会议记录写入数据库时发生异常，未能正确写入，请稍后重试！", "错误", MsgIcon::Error},
        {"UPDATE ON Meeting", screen->ui().editButton, false,
         "对不起，将会议记录更新到数据库时发生异常，未能正确写入，请稍后重试！", "错误", MsgIcon::Error},
        {"DELETE ON Meeting", screen->ui().deleteButton, false, "对不起，从数据库删除失败，本次操作无效！", "错误信息",
         MsgIcon::Error},
        {"UPDATE ON Meeting", screen->ui().closeButton, false, "对不起，关闭会议失败，请稍后再试！", "提示",
         MsgIcon::Information},
        {"UPDATE ON Participants", screen->ui().undoButton, false, "对不起，撤销失败，请稍后再试！", "",
         MsgIcon::NoIcon},
        {"DELETE ON Participants", screen->ui().deleteParticipantsButton, true, "删除失败，请稍后再试！", "提示",
         MsgIcon::Error},
        {"INSERT ON Participants", screen->ui().addParticipantsButton, false, "添加失败，请稍后再试！", "提示",
         MsgIcon::Error},
    };
    // Titles and states in one string, "年会|旧会正常|关闭" at the start, so one comparison per round
    // shows that the meeting list kept both.
    const QString before = column(screen->ui().meetingTable, 1).join(QLatin1Char('|')) +
                           column(screen->ui().meetingTable, 5).join(QLatin1Char('|'));
    for (const Case &c : cases) {
        // The trigger makes just the named kind of statement on one table fail, while reads and
        // other writes go on working. SQLite runs it per affected row, so a statement that touches
        // no row would not be refused.
        ASSERT_TRUE(m.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(QLatin1String(c.refused))));
        clickRow(screen->ui().meetingTable, 0);
        ASSERT_EQ(rows(screen->ui().participantTable), 1);
        // Without a check the delete sends nothing and reports success, so the refusal would never
        // be reached.
        if (c.checkParticipant) check(screen->ui().participantTable, 0);
        // Cleared after the row click, so that the last message belongs to the button under test.
        m.msgs.clear();
        c.button->click();
        EXPECT_EQ(last().text, QString::fromUtf8(c.text)) << c.refused;
        EXPECT_EQ(last().caption, QString::fromUtf8(c.caption)) << c.refused;
        EXPECT_EQ(last().icon, c.icon) << c.refused;
        EXPECT_EQ(column(screen->ui().meetingTable, 1).join(QLatin1Char('|')) +
                      column(screen->ui().meetingTable, 5).join(QLatin1Char('|')),
                  before)
            << c.refused;
        EXPECT_EQ(column(screen->ui().participantTable, 0), QStringList{"20240001"}) << c.refused;
        // Each round creates a trigger of the same name, so the old one has to go first; it would
        // also refuse statements in later rounds.
        ASSERT_TRUE(m.exec(QStringLiteral("DROP TRIGGER refuse")));
    }
    // The totals are those of SetUp(): none of the refused commands left a partial change.
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Meeting")), 2);
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign = 1")), 2);
    EXPECT_EQ(m.participantCount(12), 1);
}

TEST_F(Screen, FailedReadsShowTheirMessages)
{
    // No meeting clicked: the participant delete has no meeting to act on.
    screen->ui().deleteParticipantsButton->click();
    // The same button reports success when a meeting is selected and nobody is checked; with no
    // meeting selected it is an error.
    EXPECT_EQ(last().text, QStringLiteral("删除失败，请稍后再试！"));
    EXPECT_EQ(last().icon, MsgIcon::Error);

    // Renaming the table makes each query that uses Department fail while the connection and the
    // other tables stay usable.
    ASSERT_TRUE(m.exec(QStringLiteral("ALTER TABLE Department RENAME TO Department_gone")));
    clickRow(screen->ui().meetingTable, 0);
    screen->runChooser = [](TfrmParticipants &dlg) { dlg.show(); };
    m.msgs.clear();
    screen->ui().addParticipantsButton->click();
    // The messages are compared in order: the list of people is read first, and its failure
    // doesn't stop the read of the categories from being tried and reported.
    EXPECT_EQ(m.msgs.texts(),
              (QStringList{"从服务器读取参加活动人员列表失败，稍后再试！", "读取人员分类失败，请稍候再试！"}));
    for (const auto &c : m.msgs.calls()) {
        EXPECT_EQ(c.caption, QStringLiteral("提示"));
        EXPECT_EQ(c.icon, MsgIcon::Information);
    }

    ASSERT_TRUE(m.exec(QStringLiteral("ALTER TABLE Participants RENAME TO Participants_gone")));
    m.msgs.clear();
    clickRow(screen->ui().meetingTable, 1);
    EXPECT_EQ(last().text, QStringLiteral("对不起，从数据库读取参会人员信息失败，请稍后再试！"));
    EXPECT_EQ(last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(last().icon, MsgIcon::Error);
    // After a failed read the list is empty, so participants of the meeting clicked before can't
    // be taken for those of this one.
    EXPECT_EQ(rows(screen->ui().participantTable), 0);
}
