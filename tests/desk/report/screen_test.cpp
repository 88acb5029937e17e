// The report screen offscreen with a fake report call and a recording messenger: the first show, the page
// buttons and their limits, failed calls, the search's page box, the waiting window, the model's fixed rows.

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "data/dataset.h"
#include "data/parcel.h"
#include "report/tfrm_sign_report.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Answers like the source over `all` numbered rows ("R1".. in the number column), and records each ask.
struct FakeSource {
    struct Ask {
        int page = 0;
        QString condition;
    };
    int all = 120;
    int signedIn = 40;
    bool failing = false;
    bool badBody = false;      // answers true with a body that does not load
    bool waitingShown = true;  // the waiting window was up during every call
    QList<Ask> asks;

    // The returned function holds a pointer to this object, so the source has to outlive the
    // screen. In return, a test can set failing or badBody on an open screen and the next call
    // follows it.
    SignReportCall call()
    {
        return [this](const Parcel &in, Parcel &out) {
            // Recorded before the failure check, so that failed calls are counted too.
            asks << Ask{in.GetIntegerGoods(QStringLiteral("currentPage")),
                        in.GetStringGoods(QStringLiteral("condition"))};
            // Once false it stays false, so a single call without the waiting window is enough to
            // fail the check.
            waitingShown = waitingShown && FProgressForm() != nullptr;
            if (failing) return false;
            Dataset body;
            for (const QString &h : signreport::headers()) body.addFieldDef(h, FieldType::WideText);
            body.createDataSet();
            const int page = asks.last().page;
            // Pages hold fifty rows: page 3 of 120 runs from 101 to 120, and page 99 would start
            // at 4901, so its body is empty.
            for (int i = (page - 1) * 50 + 1; i <= std::min(all, page * 50); ++i) {
                QList<QVariant> row(signreport::ColumnCount, QString());
                row[1] = QStringLiteral("R%1").arg(i);
                body.appendRow(row);
            }
            // Rounds up: (120 + 49) / 50 is 3. With no rows the division gives 0, and max() still
            // reports one page.
            out.PutIntegerGoods(QStringLiteral("allpages"), std::max(1, (all + 49) / 50));
            out.PutIntegerGoods(QStringLiteral("allrecords"), all);
            out.PutIntegerGoods(QStringLiteral("signed"), signedIn);
            out.PutIntegerGoods(QStringLiteral("winners"), 1);
            QByteArray bytes = body.saveToBytes();
            // Half of the bytes is still a reply that counts as answered, so the screen has to
            // notice the damage when it loads the body.
            if (badBody) bytes = bytes.left(bytes.size() / 2);
            out.PutStreamGoods(QStringLiteral("ReportBody"), bytes);
            return true;
        };
    }
};

class ReportScreen : public ::testing::Test {
protected:
    void SetUp() override { ctx.setMessenger(&msgs); }

    // searchAnswer is what the search dialog will return, with nullopt for a cancelled one, and is
    // fixed for the life of the screen. show() sets off the first fetch, so the screen comes back
    // with page 1 already asked for.
    std::unique_ptr<TfrmSignReport> open(std::optional<QString> searchAnswer = std::nullopt)
    {
        SignReportPorts ports;
        ports.call = source.call();
        ports.askCondition = [this, searchAnswer](QWidget *) {
            ++searches;
            return searchAnswer;
        };
        ports.askSavePath = [](QWidget *) { return QString(); };
        auto screen = std::make_unique<TfrmSignReport>(ctx, std::move(ports));
        screen->show();
        return screen;
    }

    // Column 1 is the one FakeSource numbers, so "R51" tells that page 2 is on display. With no
    // rows the result is an empty string.
    QString firstNumber(const TfrmSignReport &s) const
    {
        return s.model().rows().isEmpty() ? QString() : s.model().rows().first().value(1);
    }

    AppContext ctx;
    RecordingMessenger msgs;
    FakeSource source;
    int searches = 0;
};

TEST_F(ReportScreen, FirstShowAsksPageOneWithAnEmptyConditionAndShowsTheReport)
{
    auto s = open();
    ASSERT_EQ(source.asks.size(), 1);
    EXPECT_EQ(source.asks[0].page, 1);
    EXPECT_EQ(source.asks[0].condition, QString());
    EXPECT_TRUE(source.waitingShown);
    EXPECT_EQ(FProgressForm(), nullptr) << "the waiting window is closed after the fetch";
    EXPECT_TRUE(msgs.empty());

    EXPECT_EQ(s->ui().pageCountLabel->text(), QStringLiteral(" of 3"));
    EXPECT_EQ(s->ui().pageEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(s->ui().tabs->tabText(0), QStringLiteral("人员签到统计报表"));
    const SignReportModel &m = s->model();
    // Three fixed rows (title, totals, column headers) come before the fifty rows of the page, so
    // the first person is in model row 3.
    EXPECT_EQ(m.rowCount(), 3 + 50);
    EXPECT_EQ(m.index(0, 0).data().toString(), QStringLiteral("会议签到统计报表"));
    // The totals cover the whole report and not just this page: 120 - 40 = 80 not signed in.
    EXPECT_EQ(m.index(1, 0).data().toString(), QStringLiteral("共 120 人，已签到 40 人，未签到 80 人，已中奖 1 人"));
    EXPECT_EQ(m.index(2, 13).data().toString(), QStringLiteral("座位号"));
    EXPECT_EQ(m.index(3, 1).data().toString(), QStringLiteral("R1"));
    EXPECT_EQ(m.index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_TRUE(m.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m.index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    // An invalid value leaves the font to the view, unlike the bold title.
    EXPECT_FALSE(m.index(3, 0).data(Qt::FontRole).isValid()) << "rows are plain text";

    const QTableView *t = s->ui().table;
    // The title and the totals each stretch over all fourteen columns, while the header row keeps
    // its single cells.
    EXPECT_EQ(t->columnSpan(0, 0), 14);
    EXPECT_EQ(t->columnSpan(1, 0), 14);
    EXPECT_EQ(t->columnSpan(2, 0), 1);
    EXPECT_FALSE(t->horizontalHeader()->isVisible());
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    EXPECT_GT(t->columnWidth(13), t->columnWidth(9)) << "35 characters against 8";

    // Showing the window again must not fetch anew, or coming back to the screen would repeat the
    // call.
    s->hide();
    s->show();
    EXPECT_EQ(source.asks.size(), 1) << "only the first show fetches";
}

TEST_F(ReportScreen, PageButtonsRespectTheLimits)
{
    auto s = open();
    // click() runs the button's handler before it returns, so the list of calls can be checked on
    // the next line.
    s->ui().firstButton->click();
    s->ui().previousButton->click();
    EXPECT_EQ(source.asks.size(), 1) << "on page 1 first and previous ask nothing";

    s->ui().nextButton->click();
    EXPECT_EQ(source.asks.last().page, 2);
    EXPECT_EQ(firstNumber(*s), QStringLiteral("R51"));
    s->ui().lastButton->click();
    EXPECT_EQ(source.asks.last().page, 3);
    // The last page holds what is left over: 120 - 100 = 20 rows.
    EXPECT_EQ(s->model().rows().size(), 20);
    EXPECT_EQ(s->ui().pageEdit->text(), QStringLiteral("3"));
    // Remembered here because the two clicks that follow must leave the number of calls unchanged.
    const int asked = source.asks.size();
    s->ui().nextButton->click();
    s->ui().lastButton->click();
    EXPECT_EQ(source.asks.size(), asked) << "on the last page next and last ask nothing";

    s->ui().previousButton->click();
    EXPECT_EQ(source.asks.last().page, 2);
    s->ui().firstButton->click();
    EXPECT_EQ(source.asks.last().page, 1);
    EXPECT_TRUE(msgs.empty());
}

TEST_F(ReportScreen, AFailedCallKeepsTheRowsAndThePageAsAsked)
{
    auto s = open();
    source.failing = true;
    // The pager moves to page 2 before the call is made and is not moved back when it fails. Page
    // 1 stays on display while the pager stands on 2.
    s->ui().nextButton->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("生成报表失败，请稍候再试！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    EXPECT_EQ(FProgressForm(), nullptr);
    EXPECT_EQ(firstNumber(*s), QStringLiteral("R1")) << "the previous page stays shown";
    EXPECT_EQ(s->pager().currentPage(), 2) << "the page stays as asked";

    source.failing = false;
    // Counts on from page 2, where the failed call left the pager, so page 3 is fetched and its
    // first row is R101. Page 2 has not been shown.
    s->ui().nextButton->click();
    EXPECT_EQ(source.asks.last().page, 3) << "next after a failure asks for the page after it";
    EXPECT_EQ(firstNumber(*s), QStringLiteral("R101"));

    // First asks for page 1 and the call answers true, but the body is cut in half. Rows and page
    // box must then stay on page 3 together, so that the box still names the page on display.
    source.badBody = true;
    s->ui().firstButton->click();
    EXPECT_EQ(msgs.count(), 2) << "a body that does not load is a failed call";
    EXPECT_EQ(firstNumber(*s), QStringLiteral("R101"));
    EXPECT_EQ(s->ui().pageEdit->text(), QStringLiteral("3")) << "the page box changes only on success";
}

TEST_F(ReportScreen, SearchTakesTheConditionAndReadsThePageBox)
{
    const QString condition = QStringLiteral(" Participants.IsSign=1 and ");
    // The search dialog of this screen gives the same condition at each search, so what changes
    // between the steps is the page box.
    auto s = open(condition);
    auto *box = s->ui().pageEdit;

    box->setText(QString());
    s->ui().searchButton->click();
    // The one call counted is that of the first show.
    EXPECT_EQ(source.asks.size(), 1) << "an empty page box asks nothing";
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("请输入有效的页码！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("错误"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);

    box->setText(QStringLiteral("0"));
    s->ui().searchButton->click();
    EXPECT_EQ(source.asks.last().page, 1) << "page 0 means page 1";
    EXPECT_EQ(source.asks.last().condition, condition);

    // Far past the three pages there are. The search sends the number as typed, and the reply
    // brings no rows but still the right page count.
    box->setText(QStringLiteral("99"));
    s->ui().searchButton->click();
    EXPECT_EQ(source.asks.last().page, 99) << "the search re-uses the page box";
    EXPECT_TRUE(s->model().rows().isEmpty());
    EXPECT_EQ(s->ui().pageCountLabel->text(), QStringLiteral(" of 3"));
    // Steps back from the page asked for, 99 - 1 = 98, and does not jump to the last existing
    // page.
    s->ui().previousButton->click();
    EXPECT_EQ(source.asks.last().page, 98);
    EXPECT_EQ(source.asks.last().condition, condition) << "paging keeps the condition";

    auto cancelled = open(std::nullopt);
    // Taken after open(), because the second screen shares the source and its first show has added
    // a call of its own.
    const int before = source.asks.size();
    cancelled->ui().searchButton->click();
    EXPECT_EQ(source.asks.size(), before) << "a cancelled search asks nothing";
}

TEST_F(ReportScreen, PageBoxTakesDigitsOnly)
{
    struct Case {
        const char *text;
        std::optional<int> page;
    };
    // Accepts one to six digits, with 0 read as page 1. Nothing is trimmed, so a leading blank is
    // refused like a sign or a letter, and the seven digits of 1234567 are refused for their
    // length.
    const Case cases[] = {{"", std::nullopt},
                          {"0", 1},
                          {"7", 7},
                          {"999999", 999999},
                          {"1234567", std::nullopt},
                          {" 1", std::nullopt},
                          {"-1", std::nullopt},
                          {"1a", std::nullopt}};
    for (const Case &c : cases) EXPECT_EQ(ReportPager::pageOf(QString::fromLatin1(c.text)), c.page) << c.text;
}

TEST(SignReportModelTotals, NotSignedIsAllMinusSigned)
{
    // The three numbers are all, signed in and winners: 13 - 2 = 11 not signed in. Winners take no
    // part in the subtraction.
    EXPECT_EQ(SignReportModel::totalsText({13, 2, 0}),
              QStringLiteral("共 13 人，已签到 2 人，未签到 11 人，已中奖 0 人"));
    EXPECT_EQ(SignReportModel::totalsText({0, 0, 0}), QStringLiteral("共 0 人，已签到 0 人，未签到 0 人，已中奖 0 人"));
}

}  // namespace
