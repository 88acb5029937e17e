// The person list "人员信息" driven through its widgets: the tree, deleting, the card search and the
// badge, the editor and field dialog ports, and the read failures. Data-bound cases run on SQLite and
// PostgreSQL.

#include "app/screen_factory.h"
#include "desk/support/shots.h"
#include "person_list_fixture.h"
#include "persons/person_screens.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace personlisttest;

namespace {

// Two categories (one code holding "-"), four persons (one whose category row is missing), two
// meetings sharing some of them.
class PersonListForm : public ListOnBackend {
protected:
    // The tests' expected numbers all come from these rows: four persons and six participations,
    // four in the first meeting and two in the second. A failed ASSERT here ends the setup, and
    // GoogleTest then leaves out the test body.
    void SetUp() override
    {
        ListOnBackend::SetUp();
        // A skip or a fatal failure in the base's SetUp returns only from that function, so it has
        // to be checked here before m is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), QStringLiteral("嘉宾")));
        // The tree shows a category as code, "-", name, so "A-1-特邀嘉宾" cannot be split at its first
        // "-". The tests therefore read the code from the node's data and not from its text.
        ASSERT_TRUE(m->addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")));
        ASSERT_TRUE(addPerson(QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("01"),
                              QStringLiteral("11010119900101002X")));
        // P002 has no ID-card number, but its seat number is P001's ID-card number, so a card
        // search has two persons to find.
        ASSERT_TRUE(addPerson(QStringLiteral("P002"), QStringLiteral("李四"), QStringLiteral("A-1"), QString(),
                              QStringLiteral("11010119900101002X")));
        ASSERT_TRUE(addPerson(QStringLiteral("P003"), QStringLiteral("王五"), QStringLiteral("A-1")));
        // "ZZ" is the code of neither category, so P004 shows up under the first node but under no
        // category node.
        ASSERT_TRUE(addPerson(QStringLiteral("P004"), QStringLiteral("赵六"), QStringLiteral("ZZ")));
        meeting = m->addMeeting(QStringLiteral("年会"));
        other = m->addMeeting(QStringLiteral("旧会"), true);
        ASSERT_GT(meeting, 0);
        ASSERT_GT(other, 0);
        for (const char *p : {"P001", "P002", "P003", "P004"})
            ASSERT_TRUE(m->addParticipant(meeting, QLatin1String(p)));
        for (const char *p : {"P001", "P003"}) ASSERT_TRUE(m->addParticipant(other, QLatin1String(p), true));
    }

    // Reads the table itself, so a delete is checked in the database and not by what the grid
    // happens to show. A failed query is recorded as a failure and gives an empty list.
    QStringList remainingPersons()
    {
        QStringList out;
        QSqlQuery q(m->ctx.conn.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT EmpNo FROM Employee ORDER BY EmpNo")));
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    // Gives each row as "meeting/person", for example "1/P002" for person P002 in meeting 1. The
    // ORDER BY makes the list comparable as a whole on either database.
    QStringList remainingParticipations()
    {
        QStringList out;
        QSqlQuery q(m->ctx.conn.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT MeetingId, EmpNo FROM Participants ORDER BY MeetingId, EmpNo")));
        while (q.next()) out << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
        return out;
    }

    // Builds an expected entry in the form remainingParticipations() returns. The meeting id is
    // whatever addMeeting() gave, so the tests don't write it as a fixed number.
    QString at(int meetingId, const char *empNo) const
    {
        return QString::number(meetingId) + QLatin1Char('/') + QLatin1String(empNo);
    }

    int meeting = 0;
    int other = 0;
};

}  // namespace

TEST_P(PersonListForm, OpensWithTheTreeTheGridAndTheTotals)
{
    TfrmEmpList &s = open();
    EXPECT_EQ(s.windowTitle(), QStringLiteral("人员信息"));
    const QTreeWidget *tree = s.ui().categoryTree;
    EXPECT_EQ(tree->width(), 174);
    // ASSERT and not EXPECT, because the lines below take nodes by position: the "all" node first,
    // then the two categories.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QStringList nodes, codes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        nodes << tree->topLevelItem(i)->text(0);
        codes << tree->topLevelItem(i)->data(0, Qt::UserRole).toString();
    }
    EXPECT_EQ(nodes, (QStringList{"所有分类", "01-嘉宾", "A-1-特邀嘉宾"}));
    EXPECT_EQ(codes, (QStringList{"", "01", "A-1"}));
    // A node without data and a node holding an empty string both give "" in the codes above. Only
    // isValid() shows that the first node stores no code at all.
    EXPECT_FALSE(tree->topLevelItem(0)->data(0, Qt::UserRole).isValid());

    QStringList items;
    for (int i = 0; i < s.ui().searchItemBox->count(); ++i) items << s.ui().searchItemBox->itemText(i);
    EXPECT_EQ(items, (QStringList{"编号", "所属类别", "学员姓名", "手机号码", "加入时间"}));
    EXPECT_EQ(s.ui().searchItemBox->currentIndex(), 0);

    const QTableView *t = s.ui().personTable;
    // Deleting several separate rows at once depends on this mode, and the buttons act on whole
    // persons, hence the row selection below.
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(t->columnWidth(3), 90);
    EXPECT_EQ(t->columnWidth(8), 200);
    EXPECT_EQ(t->columnWidth(11), 115);
    // A person whose category row is missing is listed with an empty category.
    EXPECT_EQ(shownNumbers(s), (QStringList{"P001", "P002", "P003", "P004"}));
    EXPECT_EQ(cell(s, 1, 1), QStringLiteral("特邀嘉宾"));
    EXPECT_EQ(cell(s, 3, 1), QString());
    EXPECT_EQ(cell(s, 0, 11), QStringLiteral("2024-03-05 10:00:00"));
    EXPECT_EQ(total(), QStringLiteral("合计：4个"));
    // The four persons fit on one page, so the page count and the current page are both 1.
    EXPECT_EQ(s.ui().allPagesEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(s.ui().currentPageEdit->text(), QStringLiteral("1"));
    EXPECT_TRUE(m->msgs.empty());
    // The backend's name is part of the shot's name, so the runs on the two databases don't share
    // one.
    desktest::shot(&s, QStringLiteral("person-list-%1").arg(QLatin1String(testdb::backendName(GetParam()))));
}

TEST_P(PersonListForm, ACategoryNodeFiltersByItsCodeAndTheFirstNodeListsEveryone)
{
    TfrmEmpList &s = open();
    // Positions count the "all" node as 0, so 2 is "A-1" and 1 is "01".
    clickNode(s, 2);
    EXPECT_EQ(shownNumbers(s), (QStringList{"P002", "P003"}));
    EXPECT_EQ(total(), QStringLiteral("合计：2个"));

    // A search replaces the category: it searches all persons.
    s.ui().searchEdit->setText(QStringLiteral("P00"));
    // The search item is still the first one, the person number, and "P00" is a part of all four
    // numbers. If the category stayed in force, only P002 and P003 would be listed.
    s.ui().searchButton->click();
    EXPECT_EQ(shownNumbers(s).size(), 4);
    // And a category after a search shows the whole category.
    clickNode(s, 1);
    EXPECT_EQ(shownNumbers(s), (QStringList{"P001"}));
    clickNode(s, 0);
    EXPECT_EQ(shownNumbers(s).size(), 4);
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(PersonListForm, DeletesExactlyTheSelectedRowsAndTheirParticipations)
{
    TfrmEmpList &s = open();
    // Rows 1 and 3, not the span between them.
    selectRows(s, {0, 2});
    // No answer is scripted, and the delete goes ahead: the recorder's unscripted reply counts as
    // consent. The next test scripts a Cancel to get the other path.
    s.ui().deleteButton->click();
    ASSERT_EQ(texts(), (QStringList{"您确定删除选中的人员资料吗？", "删除人员信息资料成功！"}));
    EXPECT_EQ(m->msgs.calls().at(0).icon, MsgIcon::Question);
    EXPECT_EQ(m->msgs.calls().at(0).caption, QStringLiteral("提示"));
    EXPECT_EQ(remainingPersons(), (QStringList{"P002", "P004"}));
    // P001 and P003 were the only participants of the second meeting, so none of its rows are
    // left. The first meeting keeps its other two.
    EXPECT_EQ(remainingParticipations(), (QStringList{at(meeting, "P002"), at(meeting, "P004")}));
    EXPECT_EQ(shownNumbers(s), (QStringList{"P002", "P004"}));
    EXPECT_EQ(total(), QStringLiteral("合计：2个"));
}

TEST_P(PersonListForm, DeleteNeedsASelectionAndStopsOnCancel)
{
    TfrmEmpList &s = open();
    // Opening the screen selects no row, so this click meets an empty selection, and the operator
    // is told so without being asked to confirm.
    s.ui().deleteButton->click();
    ASSERT_EQ(texts(), QStringList{"请先选中需要删除的人员记录！"});
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(m->msgs.last().icon, MsgIcon::Information);

    m->msgs.clear();
    selectRows(s, {1});
    // The answer has to be in place before the click, because the question is asked and answered
    // while the click is being handled.
    m->msgs.script(MsgButton::Cancel);
    s.ui().deleteButton->click();
    EXPECT_EQ(texts(), QStringList{"您确定删除选中的人员资料吗？"});
    EXPECT_EQ(remainingPersons().size(), 4);
    EXPECT_EQ(remainingParticipations().size(), 6);
}

// P001 could be deleted and only P003 is blocked. Counts that stay at four and six show that the
// selection is deleted as a whole or not at all.
TEST_P(PersonListForm, AFailedDeleteChangesNothingAndSaysSo)
{
    // A participation that cannot be deleted fails the whole delete.
    if (m->backend() == Backend::SQLite) {
        // In SQLite, ABORT takes back only the failing statement and leaves the transaction open,
        // so anything deleted by earlier statements comes back only through a rollback.
        ASSERT_TRUE(m->exec(QStringLiteral("CREATE TRIGGER keep_p003 BEFORE DELETE ON Participants WHEN OLD.EmpNo = "
                                           "'P003' BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    } else {
        // PostgreSQL wants the trigger's body in a function, which must exist before the trigger.
        // RETURN OLD lets the other deletes through; returning NULL from a BEFORE row trigger
        // would silently skip the row.
        ASSERT_TRUE(m->exec(QStringLiteral("CREATE FUNCTION keep_p003() RETURNS trigger AS $f$ BEGIN IF OLD.EmpNo = "
                                           "'P003' THEN RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $f$ "
                                           "LANGUAGE plpgsql")));
        // FOR EACH ROW is needed because OLD holds a row only in row-level triggers.
        ASSERT_TRUE(m->exec(QStringLiteral(
            "CREATE TRIGGER keep_p003 BEFORE DELETE ON Participants FOR EACH ROW EXECUTE FUNCTION keep_p003()")));
    }
    TfrmEmpList &s = open();
    selectRows(s, {0, 2});
    s.ui().deleteButton->click();
    EXPECT_EQ(texts(), (QStringList{"您确定删除选中的人员资料吗？", "删除该人员资料失败，请稍候再试！"}));
    EXPECT_EQ(remainingPersons().size(), 4);
    EXPECT_EQ(remainingParticipations().size(), 6);
    EXPECT_EQ(shownNumbers(s).size(), 4);
}

TEST_P(PersonListForm, TheCardSearchFillsTheBoxFiltersAndPrintsTheFirstRowsBadge)
{
    // The blanks around the number are deliberate: the box must show it without them, and the
    // search must still find the person.
    reader.next = {IdCardRead::Status::Ok, QStringLiteral("张三"), QStringLiteral(" 11010119900101002X "), {}};
    // The ports are set before open(), which passes them to the screen's constructor.
    ports.idCard = &reader;
    ports.badge = &printer;
    TfrmEmpList &s = open();
    s.ui().cardSearchButton->click();
    EXPECT_EQ(reader.reads, 1);
    // The search needs only the number, so the reader is not asked for the photo.
    EXPECT_FALSE(reader.askedPhoto);
    EXPECT_EQ(s.ui().idNoEdit->text(), QStringLiteral("11010119900101002X"));
    EXPECT_EQ(s.condition().kind, PersonFilter::Kind::IdCard);
    // The number matches one person's ID-card number and another's seat number.
    EXPECT_EQ(shownNumbers(s), (QStringList{"P001", "P002"}));
    // Two persons match but one badge is printed, that of the first row, although the test
    // selected nothing itself.
    EXPECT_EQ(printer.printed, QStringList{"P001"});
    EXPECT_TRUE(m->msgs.empty()) << texts().join(QLatin1Char('|')).toStdString();
}

// The read and the search both succeed here. The message comes from the badge step that follows
// them, which finds no row to print.
TEST_P(PersonListForm, ACardOfNoPersonLeavesTheGridEmptyAndAsksForASelection)
{
    reader.next = {IdCardRead::Status::Ok, QStringLiteral("路人"), QStringLiteral("110101199912319999"), {}};
    ports.idCard = &reader;
    ports.badge = &printer;
    TfrmEmpList &s = open();
    s.ui().cardSearchButton->click();
    EXPECT_EQ(s.ui().idNoEdit->text(), QStringLiteral("110101199912319999"));
    EXPECT_TRUE(shownNumbers(s).isEmpty());
    EXPECT_EQ(total(), QStringLiteral("合计：0个"));
    ASSERT_EQ(texts(), QStringList{"对不起，请先选中需要打印的人员记录！"});
    EXPECT_EQ(m->msgs.last().caption, QString());
    EXPECT_EQ(m->msgs.last().buttons, MsgButtons(MsgButton::Ok));
    EXPECT_TRUE(printer.printed.isEmpty());
}

// This runs only the tests declared under PersonListForm. PersonListScreen inherits the fixture
// but not its tests, and has its own instantiation at the end.
MEET_ON_BACKENDS(PersonListForm);

namespace {

// Cases that do not depend on the backend.
class PersonListScreen : public PersonListForm {};

}  // namespace

TEST_P(PersonListScreen, ReaderFailuresSayWhatWentWrongAndKeepTheList)
{
    // A missing reader can show in two ways, as no port at all or as a port that reports NoReader,
    // and both must give the same text.
    struct Case {
        IdCardRead::Status status;
        bool plugged;
        const char *text;
    } cases[] = {
        {IdCardRead::Status::NoReader, false, "对不起，没有找到身份证读卡器！"},
        {IdCardRead::Status::NoReader, true, "对不起，没有找到身份证读卡器！"},
        {IdCardRead::Status::OpenFailed, true, "打开身份证读卡器端口失败！"},
        {IdCardRead::Status::ReadFailed, true, "读取身份证信息错误，请重试！"},
    };
    ports.badge = &printer;
    for (const Case &c : cases) {
        // Even the failed reads carry a valid number. An empty box afterwards therefore proves
        // that the status is looked at before the data.
        reader.next = {c.status, QStringLiteral("张三"), QStringLiteral("11010119900101002X"), {}};
        ports.idCard = c.plugged ? &reader : nullptr;
        m->msgs.clear();
        // Each case gets a new screen, because the reader port changes from case to case.
        // Assigning it in open() destroys the screen of the case before.
        TfrmEmpList &s = open();
        s.ui().cardSearchButton->click();
        EXPECT_EQ(texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(m->msgs.last().icon, MsgIcon::Information);
        EXPECT_TRUE(s.ui().idNoEdit->text().isEmpty());
        EXPECT_EQ(shownNumbers(s).size(), 4);
    }
    EXPECT_TRUE(printer.printed.isEmpty());
}

TEST_P(PersonListScreen, TheBadgeNeedsASelectionThenAPrinter)
{
    TfrmEmpList &s = open();
    s.ui().badgeButton->click();
    EXPECT_EQ(texts(), QStringList{"对不起，请先选中需要打印的人员记录！"});

    // Without badge printing the selection is checked first, then the feature is reported missing.
    m->msgs.clear();
    // The selection from here on is valid, so the only thing still lacking is the printer port,
    // which this test has not set yet.
    selectRows(s, {1});
    s.ui().badgeButton->click();
    EXPECT_EQ(texts(), QStringList{"胸卡打印功能尚未安装！"});
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));

    reader.next = {IdCardRead::Status::Ok, QStringLiteral("张三"), QStringLiteral("11010119900101002X"), {}};
    ports.idCard = &reader;
    m->msgs.clear();
    // This destroys the first screen, so s must not be used from here on. The same holds for card
    // after the next open().
    TfrmEmpList &card = open();
    card.ui().cardSearchButton->click();
    // The card matches P001 and P002, so the badge step has a row to print and gets as far as the
    // missing printer.
    EXPECT_EQ(texts(), QStringList{"胸卡打印功能尚未安装！"});

    ports.badge = &printer;
    m->msgs.clear();
    TfrmEmpList &withPrinter = open();
    selectRows(withPrinter, {2, 3});
    // The current row counts when it is selected; else the top selected row.
    withPrinter.ui().personTable->selectionModel()->setCurrentIndex(withPrinter.ui().personTable->model()->index(3, 0),
                                                                    QItemSelectionModel::NoUpdate);
    // Row 3 is both current and selected, so P004 is printed. NoUpdate moved the current index
    // without changing the selection.
    withPrinter.ui().badgeButton->click();
    withPrinter.ui().personTable->selectionModel()->setCurrentIndex(withPrinter.ui().personTable->model()->index(0, 0),
                                                                    QItemSelectionModel::NoUpdate);
    // Row 0 is now current but not selected, so the choice falls to the upper of the selected rows
    // 2 and 3, which is P003.
    withPrinter.ui().badgeButton->click();
    EXPECT_EQ(printer.printed, (QStringList{"P004", "P003"}));
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(PersonListScreen, TheEditorOpensForTheSelectedPersonAndARefillFollowsASave)
{
    QList<PersonEditorRequest> requests;
    bool saves = true;
    // The function refers to this test's local variables but is kept in a fixture member that
    // outlives them, so it may be called only while the test body runs.
    ports.editor = [&](AppContext &ctx, QWidget *parent, const PersonEditorRequest &r) {
        EXPECT_EQ(&ctx, &m->ctx);
        EXPECT_EQ(parent, screen.get());
        requests << r;
        // The editor changes a name; only a reported save shows it.
        m->exec(QStringLiteral("UPDATE Employee SET Name = ? WHERE EmpNo = 'P002'"),
                {QStringLiteral("改名%1").arg(requests.size())});
        // The result tells the screen whether something was saved, and only true makes it read the
        // list again.
        return saves;
    };
    TfrmEmpList &s = open();

    s.ui().editButton->click();
    ASSERT_EQ(texts(), QStringList{"对不起，请先选中需要修改的人员记录！"});
    EXPECT_EQ(m->msgs.last().caption, QString());
    EXPECT_EQ(m->msgs.last().icon, MsgIcon::NoIcon);
    EXPECT_EQ(m->msgs.last().buttons, MsgButtons(MsgButton::Ok));
    EXPECT_TRUE(requests.isEmpty());

    selectRows(s, {1});
    s.ui().editButton->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].mode, PersonEditorMode::Edit);
    EXPECT_EQ(requests[0].empNo, QStringLiteral("P002"));
    // The first call wrote "改名1" and reported a save, so the refilled grid shows it in P002's row.
    EXPECT_EQ(cell(s, 1, 2), QStringLiteral("改名1"));

    saves = false;
    s.ui().addButton->click();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].mode, PersonEditorMode::Add);
    EXPECT_TRUE(requests[1].empNo.isEmpty());
    // The database already holds "改名2", but the editor reported no save, so the grid keeps the
    // older name.
    EXPECT_EQ(cell(s, 1, 2), QStringLiteral("改名1"));

    // A double click edits the row clicked.
    saves = true;
    QTableView *t = s.ui().personTable;
    // A table view gets its mouse events through its viewport, and visualRect() is in the
    // viewport's coordinates, so the click goes there and not to the view.
    mouseClick(t->viewport(), t->visualRect(t->model()->index(3, 2)).center(), true);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].mode, PersonEditorMode::Edit);
    EXPECT_EQ(requests[2].empNo, QStringLiteral("P004"));
    // The third call's save refills the grid, which goes straight from "改名1" to "改名3".
    EXPECT_EQ(cell(s, 1, 2), QStringLiteral("改名3"));
    // The one text is the request for a selection from the first click; none of the three editor
    // calls added another.
    EXPECT_EQ(texts().size(), 1);
}

TEST_P(PersonListScreen, TheOwnFieldsOpenTheirDialog)
{
    int runs = 0;
    ports.fieldDialog = [&](AppContext &ctx, QWidget *parent) {
        EXPECT_EQ(&ctx, &m->ctx);
        EXPECT_EQ(parent, screen.get());
        ++runs;
    };
    open().ui().fieldsButton->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(PersonListScreen, IsTheDockedScreenOfThePersonListCommand)
{
    ScreenFactory f;
    registerPersonScreens(f);
    ASSERT_EQ(f.kind(Command::PersonList), ScreenFactory::Kind::Docked);
    // The caller owns the screen that createDocked() returns; the unique_ptr deletes it when the
    // test ends.
    std::unique_ptr<QWidget> w(f.createDocked(Command::PersonList, m->ctx));
    auto *list = qobject_cast<TfrmEmpList *>(w.get());
    ASSERT_TRUE(list);
    // No rows are loaded by the test: the screen made by the factory fills itself from the
    // context's database, as one made by open() does.
    EXPECT_EQ(shownNumbers(*list).size(), 4);
}

TEST_P(PersonListScreen, ReadsCardsThroughTheReaderLibraryOfTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath(QStringLiteral("card.txt"));
    {
        // The file is closed at the end of this block, which writes out its buffer before the
        // library reads it.
        QFile f(card);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("路人\t110101199912319999\n").toUtf8());
    }
    // The setting is made before the screen is created, and this test sets no reader port of its
    // own, so the card can come only through the named library.
    m->ctx.settings.IdCardLibrary = QStringLiteral(TALLYO_STANDIN_LIB);
    qputenv("TALLYO_STANDIN_CARD", card.toLocal8Bit());
    ScreenFactory f;
    registerPersonScreens(f);
    std::unique_ptr<QWidget> w(f.createDocked(Command::PersonList, m->ctx));
    auto *list = qobject_cast<TfrmEmpList *>(w.get());
    ASSERT_TRUE(list);
    list->ui().cardSearchButton->click();
    // The variable belongs to the whole process, so it is removed once the click has read the
    // card, or later tests would see it too.
    qunsetenv("TALLYO_STANDIN_CARD");
    // The stand-in's card was read (and taken away); it is nobody's, so the grid is empty.
    EXPECT_TRUE(QFile::exists(card + QStringLiteral(".read")));
    EXPECT_EQ(list->ui().idNoEdit->text(), QStringLiteral("110101199912319999"));
    EXPECT_TRUE(shownNumbers(*list).isEmpty());
    EXPECT_EQ(texts(), QStringList{"对不起，请先选中需要打印的人员记录！"});
}

TEST_P(PersonListScreen, FailedReadsLeaveTheFirstNodeAndAnEmptyGrid)
{
    // The table goes before open(), because the screen reads while it is being built. Both the
    // tree and the list need it, so one missing table gives both messages, the tree's first.
    ASSERT_TRUE(m->exec(QStringLiteral("DROP TABLE Department")));
    TfrmEmpList &s = open();
    EXPECT_EQ(texts(), (QStringList{"读取人员分类失败，请稍候再试！",
                                    "从服务器读人员列表失败，请检查应用服务器是否正常，稍后再试！"}));
    for (const RecordingMessenger::Call &c : m->msgs.calls()) {
        EXPECT_EQ(c.caption, QStringLiteral("提示"));
        EXPECT_EQ(c.icon, MsgIcon::Information);
    }
    // The "all" node does not come from the database, so it is there even when the categories
    // cannot be read.
    ASSERT_EQ(s.ui().categoryTree->topLevelItemCount(), 1);
    EXPECT_EQ(s.ui().categoryTree->topLevelItem(0)->text(0), QStringLiteral("所有分类"));
    EXPECT_EQ(s.model().rowCount(), 0);
    // After a failed read the page boxes stay blank, unlike the "1" they show after a good one.
    EXPECT_TRUE(s.ui().allPagesEdit->text().isEmpty());
    EXPECT_TRUE(s.ui().currentPageEdit->text().isEmpty());
}

// One backend is enough for these cases. Without this line the TEST_P bodies of PersonListScreen
// would be compiled but not run.
INSTANTIATE_TEST_SUITE_P(SQLite, PersonListScreen, ::testing::Values(Backend::SQLite), ::meettest::backendParamName);
