// The person list's pages: the page buttons, the go-to box, and the page kept across filters.

#include "person_list_fixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace personlisttest;

namespace {

// 120 persons: 110 in "01", 10 in "02"; three pages of 50.
class PersonListPaging : public ListOnBackend {
protected:
    // Extends the base setup: it can only fill the register once ListOnBackend::SetUp has made the
    // database behind m.
    void SetUp() override
    {
        ListOnBackend::SetUp();
        // A skip or fatal failure in the base setup returns only from that function, so it has to
        // be tested here before m is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), QStringLiteral("嘉宾")));
        ASSERT_TRUE(m->addCategory(QStringLiteral("02"), QStringLiteral("员工")));
        // One transaction holds the 120 inserts, so they are not committed one by one.
        ASSERT_TRUE(m->exec(QStringLiteral("BEGIN")));
        // The numbers are padded to four digits so that text order is number order: N0002 comes
        // before N0010, while unpadded N10 would come before N2.
        for (int i = 1; i <= 120; ++i)
            ASSERT_TRUE(addPerson(QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("人%1").arg(i),
                                  i <= 110 ? QStringLiteral("01") : QStringLiteral("02")));
        ASSERT_TRUE(m->exec(QStringLiteral("COMMIT")));
    }

    // value(0) gives an empty text for an empty grid, so a wrong page shows as a failed comparison
    // and not as an index error.
    QString first() const { return shownNumbers(*screen).value(0); }
    // The page count comes first and the current page second: "3/1" is page 1 of 3.
    QString pages() const
    {
        return screen->ui().allPagesEdit->text() + QLatin1Char('/') + screen->ui().currentPageEdit->text();
    }
    // The enum's value is the index into pageButtons, so the two must keep the same order.
    void move(TfrmEmpList::PageMove m) { screen->ui().pageButtons[static_cast<int>(m)]->click(); }
    void goTo(const QString &text)
    {
        screen->ui().pageEdit->setText(text);
        screen->ui().goButton->click();
    }
};

}  // namespace

TEST_P(PersonListPaging, ThePageButtonsMoveWithinThePages)
{
    using M = TfrmEmpList::PageMove;
    open();
    EXPECT_EQ(pages(), QStringLiteral("3/1"));
    EXPECT_EQ(total(), QStringLiteral("合计：120个"));
    struct Step {
        M move;
        int page;
        const char *first;
    } steps[] = {
        {M::Previous, 1, "N0001"}, {M::First, 1, "N0001"}, {M::Next, 2, "N0051"},
        {M::Next, 3, "N0101"},     {M::Next, 3, "N0101"},  {M::Previous, 2, "N0051"},
        {M::Last, 3, "N0101"},     {M::Last, 3, "N0101"},  {M::First, 1, "N0001"},
    };
    // The steps build on each other, each starting on the page the last one left. With 50 rows a
    // page, page p starts at person 50 * (p - 1) + 1, so page 3 starts at N0101. Previous on page
    // 1 and Next on page 3 stay where they are.
    for (const Step &s : steps) {
        move(s.move);
        EXPECT_EQ(screen->CurrentPage11(), s.page) << static_cast<int>(s.move);
        EXPECT_EQ(first(), QLatin1String(s.first)) << static_cast<int>(s.move);
    }
    move(M::Last);
    // Pages 1 and 2 take 100 of the 120 persons, which leaves 20.
    EXPECT_EQ(screen->model().rowCount(), 20);
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(PersonListPaging, GoToTakesAPageOfTheListAndRefusesAnythingElse)
{
    open();
    struct Case {
        QString text;
        bool valid;
        const char *why;
    } cases[] = {
        {QString(), false, "empty"},
        {QStringLiteral("0"), false, "below the first page"},
        {QStringLiteral("4"), false, "above the page count"},
        {QStringLiteral("99999999999"), false, "too long for a page number"},
        {QStringLiteral("3"), true, "the last page"},
        {QStringLiteral("002"), true, "leading zeros"},
    };
    // The order matters: the refused texts run while page 1 is shown, then "3" and "002" move the
    // list, and the check after the loop relies on "002" being last.
    for (const Case &c : cases) {
        // Cleared for each case, so that the message checks below see only what this text raised.
        m->msgs.clear();
        const int before = screen->CurrentPage11();
        goTo(c.text);
        if (c.valid) {
            EXPECT_TRUE(m->msgs.empty()) << c.why;
            EXPECT_EQ(screen->CurrentPage11(), c.text.toInt()) << c.why;
        } else {
            EXPECT_EQ(texts(), QStringList{"输入页码无效，请重新输入！"}) << c.why;
            EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
            EXPECT_EQ(m->msgs.last().icon, MsgIcon::Information);
            EXPECT_EQ(screen->CurrentPage11(), before) << c.why;
        }
    }
    // "002" was read as page 2, which starts with the 51st person.
    EXPECT_EQ(first(), QStringLiteral("N0051"));

    // The box takes digits only.
    screen->ui().pageEdit->clear();
    // Typed key by key, because the limit is on input at the keyboard. The letter, the minus and
    // the blank are dropped, and 1 and 2 remain.
    for (const auto &[key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_Minus, "-"}, std::pair{Qt::Key_1, "1"},
                                    std::pair{Qt::Key_Space, " "}, std::pair{Qt::Key_2, "2"}})
        pressKey(screen->ui().pageEdit, key, QLatin1String(text));
    EXPECT_EQ(screen->ui().pageEdit->text(), QStringLiteral("12"));
}

TEST_P(PersonListPaging, ThePageNumberStaysAcrossFilters)
{
    open();
    goTo(QStringLiteral("3"));
    // "02" has one page: page 3 of it is empty until the operator moves.
    clickNode(*screen, 2);
    EXPECT_EQ(screen->CurrentPage11(), 3);
    EXPECT_EQ(screen->model().rowCount(), 0);
    // The total counts the persons the filter finds, not the rows on the page, so it is 10
    // although the grid is empty.
    EXPECT_EQ(total(), QStringLiteral("合计：10个"));
    EXPECT_EQ(pages(), QStringLiteral("1/3"));
    move(TfrmEmpList::PageMove::First);
    EXPECT_EQ(shownNumbers(*screen).size(), 10);
    // The persons of "02" are numbers 111 to 120.
    EXPECT_EQ(first(), QStringLiteral("N0111"));

    goTo(QStringLiteral("1"));
    move(TfrmEmpList::PageMove::Next);  // nothing to move to
    clickNode(*screen, 0);
    EXPECT_EQ(screen->CurrentPage11(), 1);
    // Two moves reach page 3 only if the list under node 0 has at least three pages again.
    move(TfrmEmpList::PageMove::Next);
    move(TfrmEmpList::PageMove::Next);
    // A search keeps page 3: "N00" matches 99 persons, two pages.
    screen->ui().searchEdit->setText(QStringLiteral("N00"));
    screen->ui().searchButton->click();
    EXPECT_EQ(screen->CurrentPage11(), 3);
    // N0001 to N0099 contain "N00" and N0100 does not. These 99 fill pages 1 and 2, so the kept
    // page 3 has no rows.
    EXPECT_EQ(total(), QStringLiteral("合计：99个"));
    EXPECT_EQ(screen->model().rowCount(), 0);
    // An empty page beyond the end is a normal result and raises no message.
    EXPECT_TRUE(m->msgs.empty());
}

INSTANTIATE_TEST_SUITE_P(SQLite, PersonListPaging, ::testing::Values(Backend::SQLite), ::meettest::backendParamName);
