// The category list "分类管理" and its editor, driven through their widgets on the embedded database with
// the messages recorded: the list as read, the selection checks, an add appended unsorted, an edit
// refused and then saved, the delete's confirmation and waiting window, and a list that cannot be read.

#include "app/screen_factory.h"
#include "app/waiting_window.h"
#include "category_fixture.h"
#include "desk/support/shots.h"
#include "persons/category_forms.h"
#include "persons/category_model.h"
#include "persons/person_screens.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Reads the displayed text from the model behind the table, in model order.
QStringList column(const QTableView *t, int col)
{
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, col).data().toString();
    return out;
}

// Text of the waiting window seen by the next turn of the event loop ("" when none is shown then).
void watchWaitingWindow(QString &seen)
{
    // The marker stays if the event loop does not turn at all, which differs from a turn that
    // finds no waiting window. The variable is held by reference and must live until the timer has
    // fired.
    seen = QStringLiteral("<no event loop turn>");
    QTimer::singleShot(0, [&seen] {
        // qobject_cast passes a null pointer through, so the case without a window needs no check
        // of its own.
        const auto *w = qobject_cast<const WaitingWindow *>(FProgressForm());
        seen = w && w->isVisible() ? w->text() : QString();
    });
}

// Runs on SQLite alone. The categories are entered as 01, A-1, 03, so a list that followed
// insertion order would differ from one sorted by code. Person p1 belongs to 03 and p2 to 01,
// which gives the edit and delete tests one person to change and one to leave alone.
class CategoryDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(m.addCategory(QStringLiteral("01"), QStringLiteral("嘉宾")));
        ASSERT_TRUE(m.addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")));
        ASSERT_TRUE(m.addCategory(QStringLiteral("03"), QStringLiteral("记者")));
        ASSERT_TRUE(cattest::addPerson(m, QStringLiteral("p1"), QStringLiteral("03"), QStringLiteral("记者")));
        ASSERT_TRUE(cattest::addPerson(m, QStringLiteral("p2"), QStringLiteral("01"), QStringLiteral("嘉宾")));
    }

    // The list, shown (which reads the categories).
    std::unique_ptr<TfrmDep> openList()
    {
        auto dlg = std::make_unique<TfrmDep>(m.ctx);
        dlg->show();
        return dlg;
    }

    // Selects the row showing that code.
    void select(TfrmDep &dlg, const QString &code)
    {
        // indexOf() gives -1 for a code that is not shown; the check then names the missing code
        // instead of selecting nothing.
        const int row = column(dlg.ui().table, 0).indexOf(code);
        ASSERT_GE(row, 0) << code.toStdString();
        dlg.ui().table->selectRow(row);
    }

    RecordingMessenger::Call last() const { return m.msgs.last(); }

    meettest::MeetDb m{Backend::SQLite};
};

}  // namespace

TEST_F(CategoryDialog, IsTheRegisteredModalAndListsInCodeOrder)
{
    ScreenFactory screens;
    registerPersonScreens(screens);
    EXPECT_EQ(screens.kind(Command::PersonCategories), ScreenFactory::Kind::Modal);

    auto dlg = openList();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("分类管理"));
    const QTableView *t = dlg->ui().table;
    // The codes are sorted as text, where digits come before letters, so A-1 moves from second
    // place to last.
    EXPECT_EQ(column(t, 0), QStringList({"01", "03", "A-1"}));
    EXPECT_EQ(column(t, 1), QStringList({"嘉宾", "记者", "特邀嘉宾"}));
    EXPECT_EQ(t->columnWidth(0), 120);
    EXPECT_EQ(t->columnWidth(1), 200);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A list that was read successfully shows no message. The counts further down rely on starting
    // from zero.
    EXPECT_TRUE(m.msgs.empty());
    desktest::shot(dlg.get(), QStringLiteral("category-list"));

    // Edit and delete need a selected row.
    dlg->ui().editButton->click();
    EXPECT_EQ(last().text, QStringLiteral("对不起，请先选中需要修改的分类记录！"));
    EXPECT_EQ(last().caption, QStringLiteral("操作提示"));
    EXPECT_EQ(last().icon, MsgIcon::Information);
    // With no row selected, the delete stops at its hint. Two clicks give two messages; a question
    // before the check would make it three.
    dlg->ui().deleteButton->click();
    EXPECT_EQ(last().text, QStringLiteral("对不起，请先选中需要删除的分类编号记录！"));
    EXPECT_EQ(m.msgs.count(), 2) << "no confirmation without a row";
}

TEST_F(CategoryDialog, AddRefusesABadCodeInTheOpenEditorThenAppendsTheNewCategoryUnsorted)
{
    auto dlg = openList();
    bool stayedOpen = false;
    // The list calls this function with the editor it has prepared, inside the click on the add
    // button. When click() returns, all steps in here are done, so their effects can be checked at
    // once.
    dlg->runEditor = [&](TfrmEditDep &ed) {
        ed.show();
        EXPECT_EQ(ed.windowTitle(), QStringLiteral("类别记录编辑"));
        EXPECT_EQ(ed.mode, 1);
        EXPECT_EQ(ed.ui().nameEdit->maxLength(), 32);
        ed.ui().codeEdit->setText(QStringLiteral("北京市区"));
        ed.ui().saveButton->click();
        // After a refusal the editor must still be visible and Execute false, so the operator can
        // correct the code and save again, as the next lines do.
        stayedOpen = ed.isVisible() && !ed.Execute;
        // The blanks around the code are dropped: " 00 " is stored as "00".
        ed.ui().codeEdit->setText(QStringLiteral(" 00 "));
        // The quotes must arrive in the table unchanged, which shows that the name is handled as a
        // value and not as part of the statement.
        ed.ui().nameEdit->setText(QStringLiteral("' OR '1'='1"));
        ed.ui().saveButton->click();
    };
    dlg->ui().addButton->click();

    EXPECT_TRUE(stayedOpen);
    // The one message is the refusal; the successful save is silent.
    ASSERT_EQ(m.msgs.count(), 1);
    EXPECT_EQ(m.msgs.calls().at(0).text, QStringLiteral("必须输入合适的分类编号（两位字符），请重新输入！"));
    // "00" would sort first, but the open list puts it last, at row 3. The rows read from the
    // table below come in code order.
    EXPECT_EQ(column(dlg->ui().table, 0), QStringList({"01", "03", "A-1", "00"}));
    EXPECT_EQ(dlg->model().code(3), QStringLiteral("00"));
    EXPECT_EQ(cattest::categoryRows(m), QStringList({"00=' OR '1'='1", "01=嘉宾", "03=记者", "A-1=特邀嘉宾"}));

    // "取消" saves nothing.
    dlg->runEditor = [](TfrmEditDep &ed) {
        ed.show();
        ed.ui().codeEdit->setText(QStringLiteral("09"));
        ed.ui().cancelButton->click();
    };
    dlg->ui().addButton->click();
    EXPECT_EQ(dlg->model().rowCount(), 4);
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = '09'")), 0);
}

TEST_F(CategoryDialog, EditShowsTheRowMovesItsPersonsAndShowsAConflictWhenTheRowIsGone)
{
    auto dlg = openList();
    select(*dlg, QStringLiteral("03"));
    dlg->runEditor = [](TfrmEditDep &ed) {
        ed.show();
        EXPECT_EQ(ed.mode, 2);
        // The editor keeps the code it was opened with beside the edited one. Here OldDepartId is
        // 03, and after saving DepartId is 05, so the row can still be found when its code
        // changes.
        EXPECT_EQ(ed.OldDepartId, QStringLiteral("03"));
        EXPECT_EQ(ed.ui().codeEdit->text(), QStringLiteral("03"));
        EXPECT_EQ(ed.ui().nameEdit->text(), QStringLiteral("记者"));
        desktest::shot(&ed, QStringLiteral("category-editor"));
        ed.ui().codeEdit->setText(QStringLiteral("05"));
        ed.ui().nameEdit->setText(QStringLiteral("媒体"));
        ed.ui().saveButton->click();
        EXPECT_TRUE(ed.Execute);
        EXPECT_EQ(ed.DepartId, QStringLiteral("05"));
    };
    dlg->ui().editButton->click();
    EXPECT_TRUE(m.msgs.empty());
    EXPECT_EQ(column(dlg->ui().table, 0), QStringList({"01", "05", "A-1"})) << "the row stays where it was";
    EXPECT_EQ(column(dlg->ui().table, 1), QStringList({"嘉宾", "媒体", "特邀嘉宾"}));
    // p1 follows its category from 03 to 05, but the text 记者 in its own row stays, although the
    // category is now called 媒体. p2 is untouched.
    EXPECT_EQ(cattest::personRows(m), QStringList({"p1:05:记者", "p2:01:嘉宾"}));

    // Another operator deletes the category while the editor is open.
    select(*dlg, QStringLiteral("01"));
    bool stayedOpen = false;
    dlg->runEditor = [&](TfrmEditDep &ed) {
        ed.show();
        // The row is deleted after the editor has been filled, so the save is the first step that
        // can notice it.
        ASSERT_TRUE(m.exec(QStringLiteral("DELETE FROM Department WHERE DepId = '01'")));
        ed.ui().nameEdit->setText(QStringLiteral("贵宾"));
        ed.ui().saveButton->click();
        stayedOpen = ed.isVisible();
        ed.ui().cancelButton->click();
    };
    dlg->ui().editButton->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(last().text, QStringLiteral("对不起，正在编辑的记录被其他操作员删除，无法保存！"));
    EXPECT_EQ(last().caption, QStringLiteral("冲突提示"));
    EXPECT_EQ(last().icon, MsgIcon::Error);
    // The refused save changes nothing on screen: the list still shows 嘉宾, although its row is
    // gone from the table.
    EXPECT_EQ(column(dlg->ui().table, 1), QStringList({"嘉宾", "媒体", "特邀嘉宾"}));
}

// The same delete is tried three times on one selection: cancelled, failed in the database, and
// carried out. The first two must leave everything in place for the third to have something to
// remove.
TEST_F(CategoryDialog, DeleteAsksThenRemovesBehindTheWaitingWindow)
{
    const int meeting = m.addMeeting(QStringLiteral("年会"));
    // p1 takes part in a meeting, so the delete has to reach the Participants table as well as the
    // category and the person.
    ASSERT_TRUE(m.addParticipant(meeting, QStringLiteral("p1")));
    auto dlg = openList();
    select(*dlg, QStringLiteral("03"));

    // Scripts Cancel as the answer to the first question. The later clicks script nothing, and
    // their delete goes ahead.
    m.msgs.script(MsgButton::Cancel);
    dlg->ui().deleteButton->click();
    EXPECT_EQ(last().text, QStringLiteral("是否确认删除当前选中的分类记录及该分类下所有的人员信息吗？"));
    EXPECT_EQ(last().caption, QStringLiteral("删除确认"));
    EXPECT_EQ(last().icon, MsgIcon::Question);
    EXPECT_EQ(last().buttons, MsgButton::Ok | MsgButton::Cancel);
    EXPECT_EQ(dlg->model().rowCount(), 3);
    EXPECT_EQ(cattest::personRows(m).size(), 2);

    // A failure inside the database keeps the row on screen and in the tables.
    ASSERT_TRUE(cattest::addTrigger(m, QStringLiteral("refuse_delete"), QStringLiteral("DELETE"),
                                    QStringLiteral("Participants")));
    // The trigger refuses deletes from Participants, so the category delete fails as a whole, and
    // the participant, like the row on screen, is still there.
    dlg->ui().deleteButton->click();
    EXPECT_EQ(last().text, QStringLiteral("删除该分类失败，请稍候再试！"));
    EXPECT_EQ(last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg->model().rowCount(), 3);
    EXPECT_EQ(m.participantCount(meeting), 1);

    ASSERT_TRUE(m.exec(QStringLiteral("DROP TRIGGER refuse_delete")));
    QString waiting;
    // Must be set up before the click: click() returns when the delete is over, and by then the
    // window has gone. The text is caught because the event loop turns while the window is up.
    watchWaitingWindow(waiting);
    dlg->ui().deleteButton->click();
    EXPECT_EQ(waiting, QStringLiteral("正在删除分类及其人员，请稍候……"));
    EXPECT_EQ(FProgressForm(), nullptr) << "the waiting window goes when the delete is done";
    EXPECT_EQ(last().text, QStringLiteral("删除人员分类成功！"));
    EXPECT_EQ(last().caption, QStringLiteral("提示"));
    EXPECT_EQ(last().icon, MsgIcon::Information);
    EXPECT_EQ(column(dlg->ui().table, 0), QStringList({"01", "A-1"}));
    // No row takes over the selection, so a second click on delete would not hit a neighbouring
    // category unasked.
    EXPECT_TRUE(dlg->ui().table->selectionModel()->selectedRows().isEmpty());
    // Deleting category 03 removes p1 with its participation, while p2 in category 01 stays.
    EXPECT_EQ(cattest::personRows(m), QStringList({"p2:01:嘉宾"}));
    EXPECT_EQ(m.participantCount(meeting), 0);
}

TEST_F(CategoryDialog, AListThatCannotBeReadIsEmptyWithItsMessage)
{
    // The table is renamed before the list opens, because the categories are read when the dialog
    // is shown.
    ASSERT_TRUE(m.exec(QStringLiteral("ALTER TABLE Department RENAME TO DepartmentAway")));
    auto dlg = openList();
    EXPECT_EQ(dlg->model().rowCount(), 0);
    // One failed read gives one message, and the dialog still opens with an empty table.
    ASSERT_EQ(m.msgs.count(), 1);
    EXPECT_EQ(last().text, QStringLiteral("对不起，从服务器读分类列表失败，请稍后再试！"));
    EXPECT_EQ(last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(last().icon, MsgIcon::Error);
}
