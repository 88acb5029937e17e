// The person list's one-field search through its widgets: literal wildcards, hostile text, no match,
// the day search, and Enter in the text box. On SQLite and PostgreSQL.

#include "person_list_fixture.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace personlisttest;

namespace {

class PersonListSearch : public ListOnBackend {
protected:
    void SetUp() override
    {
        ListOnBackend::SetUp();
        // The base setup may have skipped or failed, and m must not be used then.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), QStringLiteral("嘉宾")));
        // Each special character has a near miss beside it: "500" fits "50%" and "axb" fits "a_b"
        // if the character acts as a wildcard, so a lost escape finds one person too many.
        const char *people[][2] = {{"S1", "50%"}, {"S2", "500"},  {"S3", "a_b"},
                                   {"S4", "axb"}, {"S5", "c\\d"}, {"S6", "Tom O'Neil"}};
        for (const auto &p : people)
            ASSERT_TRUE(addPerson(QLatin1String(p[0]), QString::fromUtf8(p[1]), QStringLiteral("01")));
        // Midnight is the edge between two days: S6 must count to 2024-03-06 and not to the day
        // before. The day cases below expect the other five persons on 2024-03-05.
        ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET CreateTime = ? WHERE EmpNo = 'S6'"),
                            {QStringLiteral("2024-03-06 00:00:00")}));
    }

    // Searches text under the item with that caption by clicking "查 询".
    void search(const QString &item, const QString &text)
    {
        QComboBox *box = screen->ui().searchItemBox;
        const int index = box->findText(item);
        // A fatal failure here leaves only this helper, and the calling test goes on with its next
        // check.
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        screen->ui().searchEdit->setText(text);
        screen->ui().searchButton->click();
    }
};

}  // namespace

TEST_P(PersonListSearch, FindsTheTextLiterallyAndShowsAnEmptyGridWithoutAMatch)
{
    // The item captions are looked up in the box by text, so they must match its entries exactly.
    // In the NUL case the text becomes "50%" once the NUL is gone, which finds S1 and not S2's
    // "500".
    struct Case {
        const char *item;
        QString text;
        QStringList found;
        const char *why;
    } cases[] = {
        {"学员姓名", QStringLiteral("%"), {"S1"}, "a percent sign is no wildcard"},
        {"学员姓名", QStringLiteral("_"), {"S3"}, "an underscore is no wildcard"},
        {"学员姓名", QStringLiteral("\\"), {"S5"}, "a backslash is itself"},
        {"学员姓名", QStringLiteral("O'N"), {"S6"}, "a quote is bound"},
        {"学员姓名", QStringLiteral("AXB"), {"S4"}, "the letter case is ignored"},
        {"学员姓名", QStringLiteral("' OR '1'='1"), {}, "an injection finds nothing"},
        {"学员姓名", QStringLiteral("\"; DROP TABLE Employee;--"), {}, "nor does a second statement"},
        {"学员姓名", QString(10000, QLatin1Char('x')), {}, "a long paste finds nothing"},
        {"学员姓名", QStringLiteral("5") + QChar(0) + QStringLiteral("0%"), {"S1"}, "a NUL is dropped"},
        {"编号", QStringLiteral("s"), {"S1", "S2", "S3", "S4", "S5", "S6"}, "contains, anywhere"},
        {"所属类别", QStringLiteral("嘉"), {"S1", "S2", "S3", "S4", "S5", "S6"}, "the category's name"},
        {"编号", QStringLiteral("zzz"), {}, "no match"},
        {"加入时间", QStringLiteral("2024-03-06"), {"S6"}, "that day only"},
        {"加入时间", QStringLiteral("2024/3/5"), {"S1", "S2", "S3", "S4", "S5"}, "another day form"},
        {"手机号码", QStringLiteral("   "), {"S1", "S2", "S3", "S4", "S5", "S6"}, "a blank text lists everyone"},
        {"加入时间", QString(), {"S1", "S2", "S3", "S4", "S5", "S6"}, "under every item"},
    };
    open();
    // Each case sets both the item and the text, so none depends on the search before it.
    for (const Case &c : cases) {
        search(QString::fromUtf8(c.item), c.text);
        EXPECT_EQ(shownNumbers(*screen), c.found) << c.why;
        // The total must agree with the rows shown, which works as a check because all six persons
        // fit on one page.
        EXPECT_EQ(total(), QStringLiteral("合计：%1个").arg(c.found.size())) << c.why;
    }
    // Finding no one is not an error, so even the cases with an empty result raise no message.
    EXPECT_TRUE(m->msgs.empty()) << texts().join(QLatin1Char('|')).toStdString();
    // The statements typed as search text were handled as values: the table still exists and holds
    // its six rows.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee")), 6);
}

TEST_P(PersonListSearch, ADayItCannotReadIsAFailedReadAndEnterSearchesToo)
{
    open();
    // "abc" cannot be read as a day. That is reported as a failed read, so the operator does not
    // take the empty grid for a day without persons.
    search(QStringLiteral("加入时间"), QStringLiteral("abc"));
    EXPECT_EQ(texts(), QStringList{"从服务器读人员列表失败，请检查应用服务器是否正常，稍后再试！"});
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(screen->model().rowCount(), 0);

    // Enter in the text box searches as the button does.
    m->msgs.clear();
    // Index 2 has to be the item that searches names, since "a_" occurs only in S3's name.
    screen->ui().searchItemBox->setCurrentIndex(2);
    screen->ui().searchEdit->setText(QStringLiteral("a_"));
    pressKey(screen->ui().searchEdit, Qt::Key_Return);
    // S4's "axb" would be found too if the underscore matched any character.
    EXPECT_EQ(shownNumbers(*screen), QStringList{"S3"});
    EXPECT_TRUE(m->msgs.empty());
}

MEET_ON_BACKENDS(PersonListSearch);
