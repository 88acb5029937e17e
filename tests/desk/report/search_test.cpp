// The search dialog and its logic on both backends: the lists it offers and the condition it builds.

#include "report/tfrm_search.h"
#include "report_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SearchTest : public reporttest::ReportOnBackend {
protected:
    void SetUp() override
    {
        ReportOnBackend::SetUp();
        // A skip or a fatal failure in the base SetUp ends only that function, not this one.
        // Without the check the code would go on to use a database that may not have been opened.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m->addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")));
        ASSERT_TRUE(m->addCategory(QStringLiteral("B"), QStringLiteral("媒体")));
        // Two meetings share a title on purpose, so that the title alone can't tell which one is
        // meant.
        older = m->addMeeting(QStringLiteral("同名会"));
        newer = m->addMeeting(QStringLiteral("同名会"));
        newest = m->addMeeting(QStringLiteral("发布会"));
    }
    int older = 0, newer = 0, newest = 0;
};

TEST_P(SearchTest, LogicOffersTheListsAndBuildsTheCondition)
{
    SearchLogic logic(m->ctx.dba);
    ASSERT_TRUE(logic.loadMeetings());
    ASSERT_TRUE(logic.loadCategories());
    ASSERT_EQ(logic.meetings().size(), 3);
    // The ids were handed out in the order of creation in SetUp, so the meeting added last has to
    // come first.
    EXPECT_EQ(logic.meetings()[0].id, newest) << "newest first";
    QStringList texts;
    for (const auto &c : logic.categories()) texts << c.text;
    // The built-in category "00" is there too; its name is the schema's.
    EXPECT_EQ(texts.first(), QStringLiteral("所有分类"));
    EXPECT_TRUE(texts.contains(QStringLiteral("A-1-特邀嘉宾")));

    struct Case {
        const char *why;
        SearchLogic::Choice choice;
        QString condition;
    };
    // Starts from a default Choice, which adds no term, so a case sets just the fields it is
    // about.
    auto choice = [](auto set) {
        SearchLogic::Choice c;
        set(c);
        return c;
    };
    // The meeting is found in two steps: its typed text must be a listed title, and the chosen
    // item's id then decides between equal titles. signIndex 1 asks for those signed in and 2 for
    // those who are not.
    const Case cases[] = {
        {"only signed, meeting box emptied", choice([](auto &c) { c.signIndex = 1; }),
         QStringLiteral(" Participants.IsSign=1 and ")},
        {"a typed title not in the list adds no meeting term",
         choice([](auto &c) { c.meetingText = QStringLiteral("没有这个会"); }), QString()},
        {"a listed title names its meeting", choice([](auto &c) { c.meetingText = QStringLiteral("发布会"); }),
         QStringLiteral(" Participants.MeetingId=%1 and ").arg(newest)},
        {"of two equal titles, the chosen item's", choice([&](auto &c) {
             // Text and id agree here, so the older meeting is taken although the newer one has
             // the same title.
             c.meetingText = QStringLiteral("同名会");
             c.meetingItemId = older;
         }),
         QStringLiteral(" Participants.MeetingId=%1 and ").arg(older)},
        {"an item id whose title was typed over does not count", choice([&](auto &c) {
             // The id still points to a real meeting, but the text no longer matches its title.
             // What the user sees in the box wins, so there is no term.
             c.meetingText = QStringLiteral("同名会x");
             c.meetingItemId = older;
         }),
         QString()},
        {"the category code comes from the item's data, \"-\" and all",
         choice([](auto &c) { c.categoryCode = QStringLiteral("A-1"); }), QStringLiteral(" Employee.DepId='A-1' and ")},
        {"\"所有分类\" adds no term", choice([](auto &c) { c.categoryCode = QString(); }), QString()},
        {"control characters go, lengths are cut", choice([](auto &c) {
             // The control character goes before the length is cut to 50: two characters and 48 of
             // the 60 x's remain. Cutting first would leave only 47.
             c.name = QStringLiteral("王\x01五") + QString(60, QLatin1Char('x'));
             c.signIndex = 2;
         }),
         QStringLiteral(" Employee.Name='王五%1' and  Participants.IsSign=0 and ").arg(QString(48, QLatin1Char('x')))},
    };
    for (const Case &c : cases) EXPECT_EQ(logic.condition(c.choice), c.condition) << c.why;
}

TEST_P(SearchTest, DialogFillsItsBoxesAndBuildsOnSearch)
{
    Tfrm_Search dlg(m->ctx);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("高级搜索"));
    const auto &ui = dlg.ui();
    // Just the three meetings from SetUp, without an extra entry for "all". To search across
    // meetings the box has to be emptied.
    ASSERT_EQ(ui.meetingBox->count(), 3);
    EXPECT_EQ(ui.meetingBox->currentText(), QStringLiteral("发布会")) << "starts on the newest meeting";
    // The id travels as the item's data, because the shown title may not be unique.
    EXPECT_EQ(ui.meetingBox->itemData(0).toInt(), newest);
    EXPECT_EQ(ui.categoryBox->currentText(), QStringLiteral("所有分类"));
    EXPECT_EQ(ui.signBox->currentText(), QStringLiteral("所有人员"));
    EXPECT_EQ(ui.mobileEdit->maxLength(), 32);

    // Picked by its shown text, "code-name". The code itself contains a "-", so splitting the text
    // at the first one would give "A" instead of "A-1".
    ui.categoryBox->setCurrentIndex(ui.categoryBox->findText(QStringLiteral("A-1-特邀嘉宾")));
    ui.nameEdit->setText(QStringLiteral("O'Brien"));
    ui.searchButton->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The meeting term is there although the test did not touch that box, since the dialog starts
    // on the newest meeting.
    EXPECT_EQ(dlg.condition(), QStringLiteral(" Participants.MeetingId=%1 and  Employee.DepId='A-1' and "
                                              " Employee.Name='O''Brien' and ")
                                   .arg(newest));
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(SearchTest, FailedListReadsAreSaidAndTheDialogStillOpens)
{
    // Dropped after SetUp has filled them, so both reads in the dialog's constructor fail.
    ASSERT_TRUE(m->exec(QStringLiteral("DROP TABLE Meeting")));
    ASSERT_TRUE(m->exec(QStringLiteral("DROP TABLE Department")));
    Tfrm_Search dlg(m->ctx);
    // The first failure must not stop the second read: each list reports its own, meetings before
    // categories.
    EXPECT_EQ(m->msgs.texts(), (QStringList{QStringLiteral("读取会议资料失败，请稍候再试！"),
                                            QStringLiteral("读取分类资料失败，请稍候再试！")}));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg.ui().meetingBox->count(), 0);
    // The entry that is left can't come from the dropped table, so the category box stays usable
    // without the list, while the meeting box is empty.
    EXPECT_EQ(dlg.ui().categoryBox->count(), 1);
}

// Runs the three tests above, which a TEST_P suite needs an instantiation for.
MEET_ON_BACKENDS(SearchTest);

}  // namespace
