// The condition text: exactly as the search builds it, read back strictly, refused when forged.

#include "report/sign_report_condition.h"

#include <gtest/gtest.h>

namespace {

// Each term carries one blank before it and " and " after it, so two neighbouring terms have two
// blanks between them. The expected texts spell this out because parse() must read the same
// spelling back.
TEST(SignReportCondition, BuildsTheTermsInOrderWithQuotesDoubled)
{
    struct Case {
        const char *why;
        SearchInput input;
        QString text;
    };
    // Each field is set, and isSign is 0 on purpose: zero is a real choice (not signed in) and
    // gives a term, while the untouched SearchInput in the first case gives none. The blanks
    // around E01 must be gone from the literal.
    SearchInput all;
    all.meetingId = 7;
    all.depId = QStringLiteral("A-1");
    all.empNo = QStringLiteral("  E01 ");
    all.mobile = QStringLiteral("138");
    all.name = QStringLiteral("王");
    all.isSign = 0;
    SearchInput onlySigned;
    onlySigned.isSign = 1;
    SearchInput quoted;
    quoted.name = QStringLiteral("O'Brien");
    // Three blanks trim down to nothing, so the field has to count as not filled in rather than
    // give Participants.EmpNo=''.
    SearchInput blanks;
    blanks.empNo = QStringLiteral("   ");
    const Case cases[] = {
        {"nothing chosen selects everything", SearchInput{}, QString()},
        {"only signed: one blank before, one after", onlySigned, QStringLiteral(" Participants.IsSign=1 and ")},
        {"a quote is doubled inside its literal", quoted, QStringLiteral(" Employee.Name='O''Brien' and ")},
        {"a box of blanks adds no term", blanks, QString()},
        {"all six, in the table's order, values trimmed", all,
         QStringLiteral(" Participants.MeetingId=7 and  Employee.DepId='A-1' and  Participants.EmpNo='E01' and "
                        " Employee.Mobile='138' and  Employee.Name='王' and  Participants.IsSign=0 and ")},
    };
    for (const Case &c : cases) EXPECT_EQ(SignReportCondition::build(c.input), c.text) << c.why;
}

TEST(SignReportCondition, HostileValuesComeBackUnchanged)
{
    // The second value contains a complete term with its closing " and ", so a parser that splits
    // at that text instead of following the quotes fails here. The fifty quotes are written as a
    // hundred between the two that delimit the literal.
    const QString values[] = {
        QStringLiteral("O'Brien"),      QStringLiteral(" and Participants.IsSign=1 and "),
        QString(50, QLatin1Char('\'')), QStringLiteral("' OR 1=1 --"),
        QStringLiteral("%_;"),
    };
    for (const QString &v : values) {
        SearchInput in;
        // Nine digits is the longest number used here that parses; the ten-digit 1234567890 is
        // among the refused texts below.
        in.meetingId = 123456789;
        // The category code gets the bare value, outer blanks included, and is expected back with
        // them. The other three text fields are trimmed, so they get a letter at both ends.
        in.depId = v;
        in.empNo = QStringLiteral("x") + v + QStringLiteral("x");  // kept whole by the trim
        in.mobile = QStringLiteral("m") + v + QStringLiteral("m");
        in.name = QStringLiteral("n") + v + QStringLiteral("n");
        in.isSign = 1;
        const auto f = SignReportCondition::parse(SignReportCondition::build(in));
        // An ASSERT, because *f is dereferenced below and a refused text leaves nothing in it.
        ASSERT_TRUE(f.has_value()) << v.toStdString();
        SignReportFilter want;
        want.meetingId = 123456789;
        want.depId = in.depId;
        want.empNo = in.empNo;
        want.mobile = in.mobile;
        want.name = in.name;
        want.isSign = 1;
        EXPECT_TRUE(*f == want) << v.toStdString();
    }
    // No text at all is a valid condition that filters nothing. It must give a default filter,
    // which callers can tell apart from the nullopt of a refused text.
    const auto empty = SignReportCondition::parse(QString());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(*empty == SignReportFilter{});
}

TEST(SignReportCondition, RefusesForgedTexts)
{
    // Spelling, letter case, blanks, order and quoting all have to match what build() writes. A
    // text such as " Employee.Name = 'x' and " is refused for the blanks around its equals sign
    // alone.
    const char *refused[] = {
        "Employee.Name='x' or 1=1",
        " Employee.Name='x' or 1=1 and ",
        " Participants.MeetingId=1;DROP TABLE Employee and ",
        " Participants.MeetingId=1 and ;DROP TABLE Employee",
        " Employee.Name='a' and  Participants.EmpNo='b' and ",  // out of order
        " Employee.Name='a' and  Employee.Name='b' and ",       // repeated
        " Employee.IdNo='1' and ",                              // unknown column
        " Employee.Name='abc and ",                             // unterminated literal
        " Employee.Name='a'' and ",                             // the quote is doubled, so still open
        " Participants.IsSign=2 and ",
        " Participants.IsSign=01 and ",
        " Participants.MeetingId=1234567890 and ",  // ten digits
        " Participants.MeetingId= and ",
        " Participants.MeetingId=-1 and ",
        " Participants.MeetingId='1' and ",
        " Employee.Name=x and ",
        " Employee.Name='x'",  // no " and " after the term
        " employee.name='x' and ",
        "  Employee.Name='x' and ",
        " Employee.Name = 'x' and ",
        " 1=1 and ",
    };
    for (const char *text : refused)
        EXPECT_FALSE(SignReportCondition::parse(QString::fromUtf8(text)).has_value()) << text;

    // The name alone fills MaxBytes, one byte for each letter, so the column name, quotes and "
    // and " around it take the text past the limit.
    SearchInput longName;
    longName.name = QString(SignReportCondition::MaxBytes, QLatin1Char('a'));
    EXPECT_FALSE(SignReportCondition::parse(SignReportCondition::build(longName)).has_value()) << "over 4 KiB";
}

TEST(SignReportCondition, WhereTermsBindEveryValue)
{
    // depId, empNo and mobile stay unset and must leave neither a term nor a bind. isSign is 0 and
    // must still appear.
    SignReportFilter f;
    f.meetingId = 3;
    f.name = QStringLiteral("' OR 1=1 --");
    f.isSign = 0;
    QVariantList binds;
    EXPECT_EQ(SignReportCondition::whereTerms(f, binds),
              QStringLiteral(" AND Participants.MeetingId = ? AND Employee.Name = ? AND Participants.IsSign = ?"));
    // The values stand in the order of the question marks, and the hostile name is carried as
    // data, with no quote doubled. If the two orders drifted apart, a value would be compared with
    // the wrong column.
    EXPECT_EQ(binds, (QVariantList{3, QStringLiteral("' OR 1=1 --"), 0}));
}

}  // namespace
