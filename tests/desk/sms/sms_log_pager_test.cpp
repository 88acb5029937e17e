// The send log's paging without widgets: the page count, the rows of each page newest first, the moves
// that read nothing, the go-box check, the values of a row, and a failed read. Every read is counted at
// the page-read seam.

#include "sms_log_fixture.h"
#include "util/text.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace smslogtest;

namespace {

using R = SmsLogPager::Result;

// Exercises the pager against a database, without a form. Each test writes rows, builds a pager on
// spy's read function and calls load() before moving; the result code, the current page, the rows
// and the number of reads are then checked together. The read count tells a move that stayed put
// from one that fetched the same page again. Because the read function points at spy, setting
// failing later also affects a pager already built.
class SmsLogPaging : public LogOnBackend {
protected:
    QStringList cardIds(const SmsLogPager &p) const
    {
        QStringList out;
        for (const SmsLogRow &r : p.rows()) out << r.cardId;
        return out;
    }
};

}  // namespace

TEST_P(SmsLogPaging, AnEmptyLogHasNoPagesAndRefusesEveryPageNumber)
{
    SmsLogPager pager(m->ctx.dba, spy.fetch());
    // Building the pager reads nothing; the first read belongs to load().
    EXPECT_EQ(spy.reads, 0);
    ASSERT_EQ(pager.load(), R::Loaded);
    EXPECT_EQ(spy.reads, 1);
    EXPECT_TRUE(pager.rows().isEmpty());
    EXPECT_EQ(pager.allPages(), 0);
    EXPECT_EQ(pager.currentPage(), 1);
    // With a page count of 0 even page 1 is out of range, although currentPage() reports 1.
    for (const char *text : {"1", "0", ""}) EXPECT_EQ(pager.goTo(QLatin1String(text)), R::InvalidPage) << text;
    // Page 1 of 0 must count as both the first and the last page, or a move would read a page that
    // does not exist.
    EXPECT_EQ(pager.next(), R::Unchanged);
    EXPECT_EQ(pager.last(), R::Unchanged);
    EXPECT_EQ(pager.previous(), R::Unchanged);
    EXPECT_EQ(pager.first(), R::Unchanged);
    EXPECT_EQ(spy.reads, 1);
    EXPECT_EQ(pager.currentPage(), 1);
}

TEST_P(SmsLogPaging, MovesWalkThePagesNewestFirstAndReadOnlyWhenThePageChanges)
{
    addRows(101);
    SmsLogPager pager(m->ctx.dba, spy.fetch());
    ASSERT_EQ(pager.load(), R::Loaded);
    EXPECT_EQ(pager.allPages(), 3);
    EXPECT_EQ(pager.allRecords(), 101);
    ASSERT_EQ(pager.rows().size(), 50);
    // The rows share one send time, so their order cannot come from it: the row inserted last
    // leads. Page 1 runs from P101 down to P52, which is 50 rows.
    EXPECT_EQ(pager.rows().first().cardId, QStringLiteral("P101"));
    EXPECT_EQ(pager.rows().last().cardId, QStringLiteral("P52"));

    // The steps run in order on one pager, each starting where the one before ended, so inserting
    // or reordering a step changes what the later ones expect. The pages visited are 1, 1, 2, 3,
    // 3, 3, 2, 1, 3.
    struct Step {
        R (SmsLogPager::*move)();
        const char *why;
        R result;
        int page;
        int rows;
        const char *first;  // the first row's CardId
    } steps[] = {
        {&SmsLogPager::previous, "previous on page 1", R::Unchanged, 1, 50, "P101"},
        {&SmsLogPager::first, "first on page 1", R::Unchanged, 1, 50, "P101"},
        {&SmsLogPager::next, "next from page 1", R::Loaded, 2, 50, "P51"},
        {&SmsLogPager::next, "next to the last page", R::Loaded, 3, 1, "P1"},
        {&SmsLogPager::next, "next on the last page", R::Unchanged, 3, 1, "P1"},
        {&SmsLogPager::last, "last on the last page", R::Unchanged, 3, 1, "P1"},
        {&SmsLogPager::previous, "previous from the last page", R::Loaded, 2, 50, "P51"},
        {&SmsLogPager::first, "first from page 2", R::Loaded, 1, 50, "P101"},
        {&SmsLogPager::last, "last from page 1", R::Loaded, 3, 1, "P1"},
    };
    for (const Step &s : steps) {
        const int before = spy.reads;
        EXPECT_EQ((pager.*s.move)(), s.result) << s.why;
        // A loaded page costs exactly one read and an unchanged one costs none.
        EXPECT_EQ(spy.reads - before, s.result == R::Loaded ? 1 : 0) << s.why;
        EXPECT_EQ(pager.currentPage(), s.page) << s.why;
        EXPECT_EQ(pager.rows().size(), s.rows) << s.why;
        // value(0) gives an empty string when there are no rows, so a wrong result fails the
        // comparison instead of indexing past the end.
        EXPECT_EQ(cardIds(pager).value(0), QLatin1String(s.first)) << s.why;
    }
}

TEST_P(SmsLogPaging, GoTakesOnlyAPageOfTheLog)
{
    addRows(101);
    SmsLogPager pager(m->ctx.dba, spy.fetch());
    ASSERT_EQ(pager.load(), R::Loaded);
    // The refused entries come first, so they are tried while page 1 is showing. Several guard
    // against a looser check: QString::toInt() accepts a sign and surrounding blanks,
    // QChar::isDigit() accepts a full-width digit, and the twenty nines exceed 64 bits. The
    // closing \"1\" follows an entry that already led to page 1, so it proves that go reads the
    // current page again, where first() would return Unchanged.
    struct Case {
        QString text;
        int page;  // 0: refused
        const char *why;
    } cases[] = {
        {QString(), 0, "empty"},
        {QStringLiteral("0"), 0, "below the first page"},
        {QStringLiteral("4"), 0, "one past the last page"},
        {QStringLiteral("999999999"), 0, "nine nines"},
        {QStringLiteral("1000000003"), 0, "ten digits"},
        {QStringLiteral("99999999999999999999"), 0, "past any integer"},
        {QStringLiteral("-1"), 0, "a sign"},
        {QStringLiteral("+2"), 0, "a plus sign"},
        {QStringLiteral(" 2"), 0, "a blank"},
        {QStringLiteral("2a"), 0, "a letter"},
        {QStringLiteral("２"), 0, "a full-width digit"},
        {QStringLiteral("3"), 3, "the last page"},
        {QStringLiteral("002"), 2, "leading zeros"},
        {QStringLiteral("000000001"), 1, "nine digits naming page 1"},
        {QStringLiteral("1"), 1, "the page shown is read again"},
    };
    for (const Case &c : cases) {
        const int before = spy.reads;
        const int pageBefore = pager.currentPage();
        if (c.page == 0) {
            EXPECT_EQ(pager.goTo(c.text), R::InvalidPage) << c.why;
            // A refusal happens before any read and leaves the page where it was.
            EXPECT_EQ(spy.reads, before) << c.why;
            EXPECT_EQ(pager.currentPage(), pageBefore) << c.why;
        } else {
            EXPECT_EQ(pager.goTo(c.text), R::Loaded) << c.why;
            EXPECT_EQ(spy.reads, before + 1) << c.why;
            EXPECT_EQ(pager.currentPage(), c.page) << c.why;
        }
    }
}

TEST_P(SmsLogPaging, ARowShowsItsValuesTrimmedAndItsSendTimeInSeconds)
{
    ASSERT_TRUE(addRow(QStringLiteral(" P001 "), QStringLiteral(" 张三 "), QStringLiteral(" 13800000001 "),
                       QStringLiteral(" 您好，张三 "), QStringLiteral("2024-05-01 09:30:05"), 1));
    ASSERT_TRUE(addRow(QStringLiteral("群发"), QStringLiteral("群发"), QStringLiteral("13800000002"),
                       QStringLiteral("会议通知"), QStringLiteral("2024-12-31 23:59:59"), 2));
    // Written by hand because addRow() leaves the column out for a null time, which brings in the
    // default; here the column must really hold NULL.
    ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, SendTime, Num) "
                                       "VALUES ('P003', '王五', '13800000003', 'x', NULL, 1)")));
    // The database's own clock, which writes the default time.
    const auto dbNow = [this] {
        // Asking the database rather than the local machine keeps a difference between their
        // clocks out of the comparison.
        return DateFmt::parseDateTime(m->scalar(QStringLiteral("SELECT ") + m->ctx.dba.dialect().nowExpr()));
    };
    const QDateTime before = dbNow();
    ASSERT_TRUE(addRow(QStringLiteral("P004"), QStringLiteral("赵六"), QStringLiteral("13800000004"),
                       QStringLiteral("y"), QString(), 1));
    const QDateTime after = dbNow();
    // Both bounds must have parsed, otherwise the range check further down would mean nothing.
    ASSERT_TRUE(before.isValid() && after.isValid());

    SmsLogPager pager(m->ctx.dba, spy.fetch());
    ASSERT_EQ(pager.load(), R::Loaded);
    ASSERT_EQ(pager.rows().size(), 4);
    // Newest first: the row written with the table's default time, the one without a time, then the two.
    const SmsLogRow &now = pager.rows().at(0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(now.sendTime)
                    .hasMatch())
        << now.sendTime.toStdString();
    const QDateTime sent = QDateTime::fromString(now.sendTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The insert ran between the two clock readings, so the default time has to fall between them,
    // ends included.
    EXPECT_TRUE(sent >= before && sent <= after) << now.sendTime.toStdString();
    // A NULL time becomes an empty text, and the row still takes its place by insertion, second
    // from the newest.
    EXPECT_EQ(pager.rows().at(1).sendTime, QString());

    const SmsLogRow &mass = pager.rows().at(2);
    EXPECT_EQ(mass.cardId, QStringLiteral("群发"));
    EXPECT_EQ(mass.name, QStringLiteral("群发"));
    EXPECT_EQ(mass.sendTime, QStringLiteral("2024-12-31 23:59:59"));
    EXPECT_EQ(mass.num, 2);

    const SmsLogRow &desk = pager.rows().at(3);
    EXPECT_EQ(desk.cardId, QStringLiteral("P001"));
    EXPECT_EQ(desk.name, QStringLiteral("张三"));
    EXPECT_EQ(desk.mobile, QStringLiteral("13800000001"));
    // The message keeps its outer blanks, unlike the card id, name and mobile number, which come
    // back trimmed.
    EXPECT_EQ(desk.content, QStringLiteral(" 您好，张三 "));
    EXPECT_EQ(desk.sendTime, QStringLiteral("2024-05-01 09:30:05"));
    EXPECT_EQ(desk.num, 1);
}

TEST_P(SmsLogPaging, AFailedReadEmptiesThePageAndKeepsThePaging)
{
    addRows(101);
    SmsLogPager pager(m->ctx.dba, spy.fetch());
    ASSERT_EQ(pager.load(), R::Loaded);
    spy.failing = true;
    EXPECT_EQ(pager.next(), R::ReadFailed);
    EXPECT_TRUE(pager.rows().isEmpty());
    // The pager has already moved to page 2 when the read fails and does not go back; the page
    // count of 3 from the last good read stays as well.
    EXPECT_EQ(pager.currentPage(), 2);
    EXPECT_EQ(pager.allPages(), 3);

    // The page that failed is read again by the next command.
    spy.failing = false;
    // This works only because the page count survived: with a count of 0 the number would be
    // refused. Go also reads when the page named is the current one, which makes it a way to
    // retry.
    EXPECT_EQ(pager.goTo(QStringLiteral("2")), R::Loaded);
    EXPECT_EQ(cardIds(pager).value(0), QStringLiteral("P51"));

    // A read the database refuses fails the same way.
    ASSERT_TRUE(m->exec(QStringLiteral("DROP TABLE SmsLog")));
    EXPECT_EQ(pager.load(), R::ReadFailed);
    EXPECT_TRUE(pager.rows().isEmpty());
    EXPECT_EQ(pager.allPages(), 3);
}

// Runs the paging tests on SQLite, and the line below repeats them on PostgreSQL, so the order and
// time format expected above must hold for both.
INSTANTIATE_TEST_SUITE_P(SQLite, SmsLogPaging, ::testing::Values(Backend::SQLite), ::meettest::backendParamName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SmsLogPaging, ::testing::Values(Backend::PostgreSQL),
                         ::meettest::backendParamName);
