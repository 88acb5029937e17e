// The mass-sending screen on a throw-away database (SQLite, and PostgreSQL when configured) against a
// scripted gateway: its messages, what it sends, the grid, the controls during a run, and a screen docked
// again during a run.

#include "desk/meetings/meetings_fixture.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_mass_form.h"
#include "sms/sms_mass_runner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

const QByteArray kManyPath = "/sendManySms.do";

class MassForm : public meettest::OnBackend {
protected:
    void SetUp() override
    {
        meettest::OnBackend::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(gw.port(), 0);
        ASSERT_TRUE(dir.isValid());
        AppContext &ctx = m->ctx;
        ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gw.port()));
        ctx.settings.SmsSerialNumber = QStringLiteral("user1");
        ctx.settings.SmsPassword = QStringLiteral("pw");
        gw.script(kManyPath, Script::reply("1"));
        smsMassRunner(ctx).setPauseMs(0);
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), u("办公室")));
    }

    // A meeting still open, with n unsent participants P01.. with mobiles.
    int meetingWith(int n)
    {
        const int id = m->addMeeting(u("发布会"));
        EXPECT_TRUE(m->exec(QStringLiteral("UPDATE Meeting SET EndTime = ? WHERE ID = ?"),
                            {QStringLiteral("2999-01-01 00:00:00"), id}));
        for (int i = 1; i <= n; ++i) {
            const QString emp = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            EXPECT_TRUE(m->addPerson(emp, u("人") + QString::number(i), QStringLiteral("01"), QString()));
            EXPECT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = ? WHERE EmpNo = ?"),
                                {QStringLiteral("1380000000%1").arg(i), emp}));
            EXPECT_TRUE(m->addParticipant(id, emp));
        }
        return id;
    }

    void waitIdle()
    {
        QElapsedTimer t;
        t.start();
        SmsMassRunner &r = smsMassRunner(m->ctx);
        while (r.running() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        ASSERT_FALSE(r.running());
    }

    static QString cell(const TfrmSmsMass &f, int row, int col)
    {
        return f.participants().item(row, col) ? f.participants().item(row, col)->text() : QString();
    }

    fakegw::FakeGateway gw;
    QTemporaryDir dir;
};

TEST_P(MassForm, EmptyInputsSendNothing)
{
    TfrmSmsMass f(m->ctx);
    EXPECT_EQ(f.ui().countLabel->text(), u("0个"));
    EXPECT_EQ(f.participants().rowCount(), 1);  // one empty row

    f.ui().customSend->click();
    EXPECT_EQ(m->msgs.last().text, u("群发手机号码不能为空，请先输入手机号码！"));
    EXPECT_EQ(m->msgs.last().caption, u("提示"));
    f.ui().numbersEdit->setPlainText(QStringLiteral(" 13800000001 "));
    f.ui().customTextEdit->setPlainText(QStringLiteral("  \n "));
    f.ui().customSend->click();
    EXPECT_EQ(m->msgs.last().text, u("群发内容不能为空，请先输入发送内容！"));
    EXPECT_EQ(gw.requestCount(), 0);
}

TEST_P(MassForm, TypedNumbersAreSentAndSummed)
{
    TfrmSmsMass f(m->ctx);
    f.ui().numbersEdit->setPlainText(QStringLiteral("13800000001\nabc\n13800000002\n13800000001"));
    f.ui().customTextEdit->setPlainText(u("会议通知"));
    f.ui().customSend->click();
    waitIdle();
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_EQ(m->msgs.last().caption, u("成功"));
    EXPECT_EQ(f.ui().statusLabel->text(), u("已提交2条，失败0条，结果未知0条，待发送0条"));
    EXPECT_EQ(f.ui().progress->value(), 100);
    EXPECT_TRUE(f.ui().customSend->isEnabled());
}

TEST_P(MassForm, MeetingParticipantsAreListedSentAndNotSentTwice)
{
    const int id = meetingWith(3);
    TfrmSmsMass f(m->ctx);
    ASSERT_EQ(f.ui().meetingCombo->count(), 1);
    EXPECT_EQ(f.ui().meetingCombo->currentData().toInt(), id);
    ASSERT_EQ(f.participants().rowCount(), 3);
    EXPECT_EQ(f.ui().countLabel->text(), u("3个"));
    EXPECT_EQ(cell(f, 0, TfrmSmsMass::ColName), u("人1"));
    EXPECT_EQ(cell(f, 2, TfrmSmsMass::ColMobile), QStringLiteral("13800000003"));
    EXPECT_EQ(cell(f, 0, TfrmSmsMass::ColSent), QStringLiteral("0"));

    f.ui().templateEdit->setPlainText(u("您好{Name}"));
    f.ui().meetingSend->click();
    waitIdle();
    EXPECT_EQ(gw.requestCount(), 2);  // two a request
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(cell(f, r, TfrmSmsMass::ColSent), u("已发送"));

    f.ui().meetingSend->click();
    waitIdle();
    EXPECT_EQ(gw.requestCount(), 2);
    EXPECT_EQ(m->msgs.last().text, u("没有可发送的手机号码，未发送短信！"));
    EXPECT_EQ(m->msgs.last().caption, u("提示"));
}

TEST_P(MassForm, ControlsAreDisabledDuringARunAndAScreenDockedAgainAttaches)
{
    meetingWith(2);
    gw.script(kManyPath, Script::hold(Script::reply("1")));
    auto f = std::make_unique<TfrmSmsMass>(m->ctx);
    f->ui().templateEdit->setPlainText(u("您好{Name}"));
    f->ui().meetingSend->click();
    ASSERT_TRUE(gw.waitForRequests(1));
    const auto disabled = [](const TfrmSmsMass &s) {
        return !s.ui().customSend->isEnabled() && !s.ui().meetingSend->isEnabled() &&
               !s.ui().meetingCombo->isEnabled() && !s.ui().filterCombo->isEnabled() &&
               !s.ui().numbersEdit->isEnabled() && s.ui().stopButton->isEnabled();
    };
    EXPECT_TRUE(disabled(*f));

    // Closed and docked again while the request is held: the new screen shows the same run.
    f.reset();
    TfrmSmsMass again(m->ctx);
    EXPECT_TRUE(disabled(again));
    EXPECT_TRUE(smsMassRunner(m->ctx).running());

    QElapsedTimer t;
    t.start();
    while (gw.heldCount() == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(gw.release());
    waitIdle();
    EXPECT_EQ(m->msgs.last().text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_TRUE(again.ui().meetingSend->isEnabled());
    EXPECT_TRUE(again.ui().customSend->isEnabled());
    EXPECT_FALSE(again.ui().stopButton->isEnabled());
    EXPECT_EQ(cell(again, 0, TfrmSmsMass::ColSent), u("已发送"));
}

MEET_ON_BACKENDS(MassForm);

}  // namespace
