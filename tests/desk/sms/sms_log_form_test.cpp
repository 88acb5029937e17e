// The send log screen offscreen: the page boxes and buttons over the pager, the go box and its message,
// a failed read, the row's hint, and the command that opens the screen.

#include "sms_log_fixture.h"

#include "app/screen_factory.h"
#include "desk/support/shots.h"
#include "sms/sms_log_form.h"
#include "sms/sms_log_model.h"
#include "sms/sms_screens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace smslogtest;

namespace {

// Drives the send log form through its own widgets and checks what a user would see: the page
// boxes, the table's cells and the messages raised. The helpers press buttons and fill the go box
// rather than call the pager, so the wiring between widgets and paging is exercised too. open()
// has to run before the other helpers, because they use the form it creates. That form reads
// through spy, so a test can count reads, or start failing them while the form is already open.
class SmsLogScreen : public LogOnBackend {
protected:
    TfrmSmsLog &open()
    {
        screen = std::make_unique<TfrmSmsLog>(m->ctx, spy.fetch());
        screen->resize(1200, 700);
        screen->show();
        return *screen;
    }
    // "<pages>/<current>" as the two page boxes show them.
    QString boxes() const
    {
        return screen->ui().allPagesEdit->text() + QLatin1Char('/') + screen->ui().currentPageEdit->text();
    }
    // The enum value is the index into pageButtons, so the two orders must agree. The parameter
    // hides the fixture's m inside this line.
    void move(TfrmSmsLog::PageMove m) { screen->ui().pageButtons[static_cast<int>(m)]->click(); }
    // setText() bypasses a line edit's validator, so the check behind the button is reached
    // whatever the box would take from the keyboard.
    void goTo(const QString &text)
    {
        screen->ui().pageEdit->setText(text);
        screen->ui().goButton->click();
    }
    QString cell(int row, int column) const
    {
        return screen->ui().logTable->model()->index(row, column).data().toString();
    }

    // Holds a read function that points at spy. As spy belongs to the base class, it is destroyed
    // after the form.
    std::unique_ptr<TfrmSmsLog> screen;
};

// Sends one key press per character straight to the widget, so no focus is needed and a refused
// character does not take its neighbours down with it.
void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

}  // namespace

TEST_P(SmsLogScreen, AnEmptyLogShowsNoRowsNoPagesAndRefusesPageOne)
{
    open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("短信发送记录"));
    // The grid is a model: no rows at all rather than one empty row.
    EXPECT_EQ(screen->ui().logTable->model()->rowCount(), 0);
    EXPECT_EQ(screen->ui().logTable->model()->columnCount(), SmsLogModel::ColumnCount);
    // No pages, yet the current page is still shown as 1; page 1 is therefore refused below, as it
    // lies past a page count of 0.
    EXPECT_EQ(boxes(), QStringLiteral("0/1"));
    EXPECT_EQ(spy.reads, 1);
    goTo(QStringLiteral("1"));
    ASSERT_EQ(m->msgs.count(), 1);
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("输入页码无效，请重新输入！"));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("操作提示"));
    EXPECT_EQ(m->msgs.last().icon, MsgIcon::Information);
    EXPECT_EQ(spy.reads, 1);
}

TEST_P(SmsLogScreen, ThePageButtonsAndTheGoBoxMoveThroughThePages)
{
    addRows(101);
    open();
    // 101 rows at 50 a page make 50 + 50 + 1, hence three pages.
    EXPECT_EQ(boxes(), QStringLiteral("3/1"));
    EXPECT_EQ(screen->ui().logTable->model()->rowCount(), 50);
    EXPECT_EQ(cell(0, SmsLogModel::CardId), QStringLiteral("P101"));
    EXPECT_EQ(cell(0, SmsLogModel::SendTime), QStringLiteral("2024-05-01 09:30:00"));

    using M = TfrmSmsLog::PageMove;
    move(M::Previous);
    move(M::First);
    // Opening made the one read; moving back from page 1 adds none.
    EXPECT_EQ(spy.reads, 1);
    move(M::Last);
    EXPECT_EQ(boxes(), QStringLiteral("3/3"));
    EXPECT_EQ(screen->ui().logTable->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, SmsLogModel::CardId), QStringLiteral("P1"));
    move(M::Next);
    move(M::Last);
    EXPECT_EQ(spy.reads, 2);
    move(M::Previous);
    EXPECT_EQ(boxes(), QStringLiteral("3/2"));
    EXPECT_EQ(cell(0, SmsLogModel::CardId), QStringLiteral("P51"));
    EXPECT_EQ(spy.reads, 3);

    // Page 2 of 3 is showing, so 4 is the nearest number too high. Clearing the messages on each
    // pass proves that each entry raises exactly one.
    for (const char *bad : {"", "0", "4", "999999999"}) {
        m->msgs.clear();
        goTo(QLatin1String(bad));
        EXPECT_EQ(m->msgs.texts(), QStringList{"输入页码无效，请重新输入！"}) << bad;
        EXPECT_EQ(boxes(), QStringLiteral("3/2")) << bad;
    }
    EXPECT_EQ(spy.reads, 3);
    m->msgs.clear();
    goTo(QStringLiteral("1"));
    EXPECT_EQ(boxes(), QStringLiteral("3/1"));
    EXPECT_TRUE(m->msgs.empty());

    // The box takes at most nine digits and nothing else.
    screen->ui().pageEdit->clear();
    // The letter, the dash and the blank are dropped one by one, then 1 to 9 fill the box and the
    // trailing 0, 1 and 2 no longer fit.
    type(screen->ui().pageEdit, QStringLiteral("a1-2 3456789012"));
    EXPECT_EQ(screen->ui().pageEdit->text(), QStringLiteral("123456789"));
}

TEST_P(SmsLogScreen, ARowsHintIsItsWholeMessage)
{
    // Three characters repeated 200 times give 600, long enough to show that the hint is not cut.
    const QString longText = QStringLiteral("您好，").repeated(200);
    ASSERT_TRUE(addRow(QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("13800000001"), longText,
                       QStringLiteral("2024-05-01 09:30:05"), 1));
    ASSERT_TRUE(addRow(QStringLiteral("群发"), QStringLiteral("群发"), QStringLiteral("13800000002"),
                       QStringLiteral("会议通知"), QStringLiteral("2024-05-01 09:31:00"), 2));
    open();
    const QAbstractItemModel *model = screen->ui().logTable->model();
    ASSERT_EQ(model->rowCount(), 2);
    for (int c = 0; c < SmsLogModel::ColumnCount; ++c) {
        // The row inserted last comes first, so the short message is in row 0.
        EXPECT_EQ(model->index(0, c).data(Qt::ToolTipRole).toString(), QStringLiteral("会议通知")) << c;
        EXPECT_EQ(model->index(1, c).data(Qt::ToolTipRole).toString(), longText) << c;
    }
    EXPECT_EQ(cell(0, SmsLogModel::Num), QStringLiteral("2"));
    desktest::shot(screen.get(), QStringLiteral("sms_log"));
}

TEST_P(SmsLogScreen, AFailedReadEmptiesTheGridAndThePageBoxes)
{
    addRows(101);
    open();
    spy.failing = true;
    // The move to page 2 counts although its read fails, which is why the next press below lands
    // on page 3.
    move(TfrmSmsLog::PageMove::Next);
    ASSERT_EQ(m->msgs.count(), 1);
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("从服务器读取发送记录失败，请检查应用服务器是否正常，稍后再试！"));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(m->msgs.last().icon, MsgIcon::Error);
    EXPECT_EQ(screen->ui().logTable->model()->rowCount(), 0);
    EXPECT_EQ(boxes(), QStringLiteral("/"));

    spy.failing = false;
    move(TfrmSmsLog::PageMove::Next);
    EXPECT_EQ(boxes(), QStringLiteral("3/3"));
    EXPECT_EQ(screen->ui().logTable->model()->rowCount(), 1);
}

TEST_P(SmsLogScreen, TheSendLogCommandOpensTheLog)
{
    addRows(3);
    ScreenFactory screens;
    registerSmsScreens(screens);
    ASSERT_EQ(screens.kind(Command::SmsLog), ScreenFactory::Kind::Docked);
    // The factory supplies the form here, so its reads do not pass through spy. The pointer owns
    // the widget.
    std::unique_ptr<QWidget> w(screens.createDocked(Command::SmsLog, m->ctx));
    auto *log = qobject_cast<TfrmSmsLog *>(w.get());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->model().rowCount(), 3);
    EXPECT_EQ(log->pager().allPages(), 1);
}

// A TEST_P body runs only for the values instantiated here, so a further backend needs its own
// line.
INSTANTIATE_TEST_SUITE_P(SQLite, SmsLogScreen, ::testing::Values(Backend::SQLite), ::meettest::backendParamName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SmsLogScreen, ::testing::Values(Backend::PostgreSQL),
                         ::meettest::backendParamName);
