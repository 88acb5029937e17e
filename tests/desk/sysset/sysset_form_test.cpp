// The settings dialog offscreen, with fake printers, cameras, colour and file choice and designer: its
// pages, the main save and its checks, the lists, the SMS account and balance, the designers, right 9 at
// the file choice, and the QR batch run as a job.

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/screen_factory.h"
#include "desk/data/testdb.h"
#include "desk/support/desk_db.h"
#include "desk/support/fake_gateway.h"
#include "desk/support/seed.h"
#include "desk/support/shots.h"
#include "printing/report_template.h"
#include "qr/qr_painter.h"
#include "sysset/sysset_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Works the settings dialog through its widgets and then checks the settings in memory, the ini
// file on disk and the recorded messages. The fixture lives in a temporary folder with its own key
// file and a default ini, and it hands the dialog fake ports in place of devices, choosers and
// designers. Tests put their values into the context or the ports first and open the dialog after
// that, because the widgets are filled when it is created. The balance test talks to a local fake
// gateway, and the batch test connects the context to an SQLite database.
QByteArray readAll(const QString &p)
{
    QFile f(p);
    // A file that cannot be opened reads as a marker text, so it is not mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The rights are a text read by position: the test of right 9 passes nine digits and changes only
// the last.
std::unique_ptr<TOperator> op(const QString &rights)
{
    auto o = std::make_unique<TOperator>();
    o->f_OperatorId(QStringLiteral("T1"));
    o->f_OperatorName(QStringLiteral("测试员"));
    o->f_RoleId(QStringLiteral("01"));
    o->f_Rights(rights);
    return o;
}

class SysSetFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctx.setMessenger(&msgs);
        ctx.s_DefaultDir = dir.path();
        // The key path is set before the ini is read, and readBack uses the same path, so both
        // work on protected values with one key file.
        ctx.settings.setKeyFilePath(dir.filePath(QStringLiteral("key/vtqd.key")));
        // The default ini has to be in the folder before the next line can read it.
        ASSERT_TRUE(UGlobalvar::InstallDefaultIni(dir.path()));
        ASSERT_TRUE(ctx.settings.ReadSysSetIni(dir.path()));
        ctx.a_Operator = op(QString());

        // The ports capture the fixture and look at its members when they are called, so a test
        // can change the lists, the colour or the file after SetUp.
        ports.printers = [this] { return printers; };
        ports.cameras = [this] { return cameras; };
        // colour stays empty unless a test sets it, and an empty value means that no colour was
        // chosen.
        ports.chooseColour = [this](QWidget *, const QColor &current) -> std::optional<QColor> {
            offered = current;
            return colour;
        };
        // The counter lets a test tell a refused command from a choice that came back empty.
        ports.chooseFile = [this](QWidget *) {
            ++fileDialogs;
            return chosenFile;
        };
        ports.openDesigner = [this](AppContext &, QWidget *, printing::TemplateKind kind) { designers << kind; };
    }

    std::unique_ptr<TfrmSysSet> open() { return std::make_unique<TfrmSysSet>(ctx, nullptr, ports); }
    QString ini() const { return dir.filePath(QStringLiteral("vtqd.ini")); }
    // Loads the ini into a fresh object, so a test sees what reached the disk and not what the
    // context still holds in memory.
    UGlobalvar readBack() const
    {
        UGlobalvar g;
        g.setKeyFilePath(dir.filePath(QStringLiteral("key/vtqd.key")));
        EXPECT_TRUE(g.ReadSysSetIni(dir.path()));
        return g;
    }

    QTemporaryDir dir;
    AppContext ctx;
    RecordingMessenger msgs;
    SysSetPorts ports;
    // The order matters, because the settings store a position in the list and not a name.
    QStringList printers{QStringLiteral("Ticket-80"), QStringLiteral("Badge-Color"), QStringLiteral("Office")};
    QStringList cameras{QStringLiteral("Front"), QStringLiteral("Desk cam")};
    std::optional<QColor> colour;
    QColor offered;
    QString chosenFile;
    int fileDialogs = 0;
    QList<printing::TemplateKind> designers;
};

TEST_F(SysSetFormTest, SixPagesFilledFromTheStore)
{
    // The store separates lines with a carriage return and line feed, while the text box gives a
    // single line feed.
    ctx.settings.Notice = QStringLiteral("第一行\r\n第二行");
    ctx.settings.printType = 2;
    ctx.settings.WriteCamera = 1;
    ctx.settings.SignWay = 1;
    auto dlg = open();
    const auto &ui = dlg->ui();
    ASSERT_EQ(ui.pages->count(), 6);
    const QStringList titles{QStringLiteral("系统参数设置"),   QStringLiteral("打印机设置"),
                             QStringLiteral("IC卡功能设置"),   QStringLiteral("批量Excel人员导入"),
                             QStringLiteral("扩展屏显示设置"), QStringLiteral("签字拍照设置")};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui.pages->tabText(i), titles.at(i));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(ui.save->text(), QStringLiteral("保  存"));

    EXPECT_EQ(ui.notice->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(ui.edits.value(QStringLiteral("PaperWidth"))->text(), QStringLiteral("85"));
    EXPECT_EQ(ui.edits.value(QStringLiteral("VoinceTemplate"))->text(), ctx.settings.VoinceTemplate);
    // Positions count from 0, so printType 2 is the third printer and WriteCamera 1 the second
    // camera.
    EXPECT_EQ(ui.lists.value(QStringLiteral("printType"))->currentText(), QStringLiteral("Office"));
    EXPECT_EQ(ui.lists.value(QStringLiteral("WriteCamera"))->currentText(), QStringLiteral("Desk cam"));
    EXPECT_EQ(ui.choices.value(QStringLiteral("SignWay"))->checkedId(), 1);
    EXPECT_TRUE(ui.edits.value(QStringLiteral("printNumber"))->isHidden());
    EXPECT_TRUE(ui.progress->isHidden());
    EXPECT_TRUE(ui.fileName->isReadOnly());
    EXPECT_EQ(ui.qrBox->size(), QSize(126, 126));
    EXPECT_EQ(ui.qrBox->text(), QStringLiteral("(二维码图片)"));

    // Every control of the model has its widget, and the boxes hold the store's caps.
    for (const SysSetModel::Field &f : SysSetModel::fields()) {
        const QString k = QLatin1String(f.key);
        // A field added to the model without a widget fails here. Notice is named apart because
        // its box is not kept in one of the maps.
        const bool bound = ui.checks.contains(k) || ui.edits.contains(k) || ui.choices.contains(k) ||
                           ui.colours.contains(k) || ui.lists.contains(k) || k == QLatin1String("Notice");
        EXPECT_TRUE(bound) << f.key;
    }
    EXPECT_EQ(ui.edits.value(QStringLiteral("PrintTitle"))->maxLength(), 31);
    EXPECT_EQ(ui.edits.value(QStringLiteral("SmsTemplate"))->maxLength(), 127);
    EXPECT_EQ(ui.edits.value(QStringLiteral("VoinceTemplate"))->maxLength(), 127);

    // The number boxes take digits only.
    const QValidator *v = ui.edits.value(QStringLiteral("VideoWidth"))->validator();
    ASSERT_NE(v, nullptr);
    // validate takes the text and the position by reference, so both have to be variables.
    QString typed = QStringLiteral("12a");
    int pos = 3;
    EXPECT_EQ(v->validate(typed, pos), QValidator::Invalid);
    typed = QStringLiteral("120");
    EXPECT_EQ(v->validate(typed, pos), QValidator::Acceptable);

    dlg->show();
    // Each page is brought to the front before its picture is taken; the pictures are named
    // sysset-1 to sysset-6.
    for (int i = 0; i < ui.pages->count(); ++i) {
        ui.pages->setCurrentIndex(i);
        desktest::shot(dlg.get(), QStringLiteral("sysset-%1").arg(i + 1));
    }
}

TEST_F(SysSetFormTest, TwoLineWelcomeTextIsSavedAndComesBack)
{
    auto dlg = open();
    dlg->ui().notice->setPlainText(QStringLiteral("欢迎光临\n会议签到"));
    // The fake chooser returns this value, so it is set before the colour button is clicked.
    colour = QColor(241, 255, 255);
    dlg->ui().colours.value(QStringLiteral("EmpNoFontColor"))->click();
    dlg->ui().save->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("参数设置保存完成！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // In the file the line break becomes <#10>, which keeps the text on one ini line. In memory it
    // is a carriage return and line feed.
    EXPECT_TRUE(readAll(ini()).contains("Notice=欢迎光临<#10>会议签到"));
    EXPECT_EQ(ctx.settings.Notice, QStringLiteral("欢迎光临\r\n会议签到"));
    // The colour is stored as one number with red in the lowest byte: 241 + 255 * 256 + 255 *
    // 65536 = 16777201.
    EXPECT_EQ(readBack().EmpNoFontColor, 16777201);

    auto again = open();
    EXPECT_EQ(again->ui().notice->toPlainText(), QStringLiteral("欢迎光临\n会议签到"));
}

TEST_F(SysSetFormTest, AnInvalidBoxKeepsStoreFileAndDialog)
{
    const QByteArray before = readAll(ini());
    auto dlg = open();
    // The title is a valid change made together with a wrong paper width. The save is refused as a
    // whole, so the title must not reach the store either.
    dlg->ui().edits.value(QStringLiteral("PrintTitle"))->setText(QStringLiteral("changed"));
    dlg->ui().edits.value(QStringLiteral("PaperWidth"))->setText(QStringLiteral("0"));
    dlg->show();
    dlg->ui().save->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，纸张宽度设置错误，请重新输入！"));
    EXPECT_EQ(msgs.last().caption, QString());
    EXPECT_EQ(msgs.last().buttons, MsgButtons(MsgButton::Ok));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(ctx.settings.PrintTitle, QStringLiteral("changed"));
    EXPECT_EQ(readAll(ini()), before);
}

TEST_F(SysSetFormTest, AFailedWriteShowsItsReasonAndStaysOpen)
{
    // A plain file stands where the path needs a folder, so nothing can be written to plain/sub,
    // whatever rights the user has.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto dlg = open();
    // The folder is changed after the dialog was opened, and the save still fails, so the path is
    // taken from the context at the time of the click.
    ctx.s_DefaultDir = dir.filePath(QStringLiteral("plain/sub"));
    dlg->show();
    dlg->ui().save->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("对不起，参数设置保存失败！\n")));
    // The text must be longer than its fixed beginning, which means that a reason follows it.
    EXPECT_GT(msgs.last().text.size(), QStringLiteral("对不起，参数设置保存失败！\n").size());
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    EXPECT_TRUE(dlg->isVisible());

    msgs.clear();
    dlg->ui().smsAccount->setText(QStringLiteral("acct"));
    dlg->ui().smsSave->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("对不起，参数设置保存失败！")));
    // After a failed write the account must not stay in memory, or the program would go on with a
    // value the file does not have.
    EXPECT_NE(ctx.settings.SmsSerialNumber, QStringLiteral("acct"));
}

// No printers and no cameras: the stored positions stay, never -1. A camera position the list lacks falls
// back to the first device.
TEST_F(SysSetFormTest, ListsWithoutChoiceKeepTheirPositions)
{
    ctx.settings.cardprinter = 2;
    ctx.settings.printType = 1;
    ctx.settings.WriteCamera = 1;
    printers.clear();
    cameras.clear();
    {
        auto dlg = open();
        // An empty list has no current entry and the box reports -1. The save must then keep the
        // stored 2 and not write that -1.
        EXPECT_EQ(dlg->ui().lists.value(QStringLiteral("cardprinter"))->currentIndex(), -1);
        dlg->ui().save->click();
    }
    UGlobalvar back = readBack();
    EXPECT_EQ(back.cardprinter, 2);
    EXPECT_EQ(back.printType, 1);
    EXPECT_EQ(back.WriteCamera, 1);

    // Position 5 does not exist in a list of one, so the camera box falls back to 0 and the save
    // stores it.
    ctx.settings.WriteCamera = 5;
    cameras = QStringList{QStringLiteral("Only")};
    printers = QStringList{QStringLiteral("P")};
    auto dlg = open();
    EXPECT_EQ(dlg->ui().lists.value(QStringLiteral("WriteCamera"))->currentIndex(), 0);
    // Printers behave differently from cameras: position 1 is outside a list of one, so nothing is
    // selected and the stored 1 survives the save.
    EXPECT_EQ(dlg->ui().lists.value(QStringLiteral("printType"))->currentIndex(), -1);
    dlg->ui().save->click();
    back = readBack();
    EXPECT_EQ(back.WriteCamera, 0);
    EXPECT_EQ(back.printType, 1);
    EXPECT_EQ(back.cardprinter, 2);
}

TEST_F(SysSetFormTest, ClosingWithoutSavingKeepsTheVoiceTemplate)
{
    const QString was = ctx.settings.VoinceTemplate;
    const QByteArray before = readAll(ini());
    auto dlg = open();
    dlg->show();
    dlg->ui().edits.value(QStringLiteral("VoinceTemplate"))->setText(QStringLiteral("改过的模板"));
    // The dialog closes without asking, although a box was changed. The edit lived only in the
    // widget, so store and file are as before.
    EXPECT_TRUE(dlg->close());
    EXPECT_EQ(ctx.settings.VoinceTemplate, was);
    EXPECT_EQ(readAll(ini()), before);
    EXPECT_TRUE(msgs.empty());
}

TEST_F(SysSetFormTest, SmsAccountSavedAtOnceWithItsPasswordProtected)
{
    auto dlg = open();
    EXPECT_EQ(dlg->ui().smsPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg->ui().smsPassword->placeholderText().isEmpty());
    dlg->ui().smsAccount->setText(QStringLiteral("acct-9"));
    dlg->ui().smsPassword->setText(QStringLiteral("pw-never-shown"));
    dlg->ui().smsSave->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("保存完成！"));
    EXPECT_EQ(msgs.last().caption, QString());
    EXPECT_EQ(msgs.last().buttons, MsgButtons(MsgButton::Ok));
    // After the save the box is emptied, and the placeholder is the only sign that a password is
    // stored.
    EXPECT_TRUE(dlg->ui().smsPassword->text().isEmpty());
    EXPECT_EQ(dlg->ui().smsPassword->placeholderText(), QStringLiteral("已保存"));
    const QByteArray file = readAll(ini());
    // The file holds the password only in its protected form, marked by the prefix, while the
    // settings in memory keep the plain text for use.
    EXPECT_TRUE(file.contains("SmsPassword=enc1:"));
    EXPECT_FALSE(file.contains("pw-never-shown"));
    EXPECT_EQ(ctx.settings.SmsPassword, QStringLiteral("pw-never-shown"));

    // Closing without the main save keeps the account saved; a new dialog does not load the password.
    dlg->close();
    auto again = open();
    EXPECT_TRUE(again->ui().smsPassword->text().isEmpty());
    EXPECT_EQ(again->ui().smsPassword->placeholderText(), QStringLiteral("已保存"));
    // An empty password box means no change. Otherwise saving the account from a newly opened
    // dialog would wipe the stored password.
    again->ui().smsSave->click();
    EXPECT_EQ(readBack().SmsPassword, QStringLiteral("pw-never-shown"));
}

TEST_F(SysSetFormTest, BalanceAsksTheGatewayWithTheStoredAccount)
{
    fakegw::FakeGateway gw;
    ASSERT_NE(gw.port(), 0);
    ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
    // The port is known only once the fake gateway is listening, so it is written here and not in
    // SetUp.
    ASSERT_TRUE(
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(gw.port())));
    ctx.settings.SmsSerialNumber = QStringLiteral("stored-acct");
    // The reply is held back until release is called, which gives the test time to look at the
    // waiting dialog.
    gw.script("/balance.do", fakegw::Script::hold(fakegw::Script::reply("88")));
    auto dlg = open();
    dlg->show();
    // This account is typed but not saved, so the request must still carry the stored one.
    dlg->ui().smsAccount->setText(QStringLiteral("typed-not-saved"));
    // While the answer is held, the dialog waits with its commands off and does not close.
    bool checked = false;
    // click does not return before the answer is in, so the checks have to run from a timer inside
    // the wait. The timer is queued before the click, and releasing the reply at its end is what
    // lets the click finish.
    QTimer::singleShot(0, dlg.get(), [&] {
        EXPECT_TRUE(gw.waitForRequests(1));
        EXPECT_FALSE(dlg->ui().save->isEnabled());
        EXPECT_FALSE(dlg->ui().smsBalance->isEnabled());
        EXPECT_FALSE(dlg->close());
        checked = true;
        gw.release();
    });
    dlg->ui().smsBalance->click();
    // Without this the test could pass even if the timer had not fired during the wait.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_TRUE(gw.lastRequest().query.contains("stored-acct"));
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("余额：88条"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("短信余额"));
    EXPECT_TRUE(dlg->ui().smsBalance->isEnabled());

    // A transport failure shows its text.
    msgs.clear();
    // The gateway now answers with status 500 and an empty body, which the dialog must report as
    // an error and not as a balance.
    gw.script("/balance.do", fakegw::Script::reply("", 500));
    dlg->ui().smsBalance->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    EXPECT_FALSE(msgs.last().text.isEmpty());
    // The account travels in the query of the request, so the error text must not repeat it.
    EXPECT_FALSE(msgs.last().text.contains(QStringLiteral("stored-acct")));
}

TEST_F(SysSetFormTest, DesignersOpenTheirKinds)
{
    auto dlg = open();
    dlg->ui().badgeDesigner->click();
    dlg->ui().ticketDesigner->click();
    // The list also shows the order of the clicks, and that each button opens one designer.
    EXPECT_EQ(designers,
              (QList<printing::TemplateKind>{printing::TemplateKind::Badge, printing::TemplateKind::Ticket}));
    EXPECT_EQ(dlg->ui().badgeDesigner->text(), QStringLiteral("设置胸卡打印格式"));
    EXPECT_EQ(dlg->ui().ticketDesigner->text(), QStringLiteral("设置小票打印格式"));
}

TEST_F(SysSetFormTest, RightNineGuardsTheFileChoice)
{
    chosenFile = dir.filePath(QStringLiteral("persons.xlsx"));
    // Eight rights are given and the ninth is 0, so the refusal can come only from right 9.
    ctx.a_Operator = op(QStringLiteral("111111110"));
    auto dlg = open();
    dlg->ui().openFile->click();
    // The right is checked before the file dialog opens, so the counter stays at 0.
    EXPECT_EQ(fileDialogs, 0);
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，您的账号操作权限不足，请联系系统管理员！"));
    EXPECT_TRUE(dlg->ui().fileName->text().isEmpty());

    // Without a chosen file the import asks for one.
    msgs.clear();
    dlg->ui().import->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("请先点击“打开Excel文件”选择文件！"));
    EXPECT_FALSE(dlg->jobRunning());

    // The operator is replaced while the dialog is open and the next click succeeds, so the right
    // is looked up at each click and not once at opening.
    ctx.a_Operator = op(QStringLiteral("111111111"));
    msgs.clear();
    dlg->ui().openFile->click();
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(dlg->ui().fileName->text(), chosenFile);
    // A cancelled choice keeps the file.
    chosenFile.clear();
    dlg->ui().openFile->click();
    EXPECT_EQ(dlg->ui().fileName->text(), dir.filePath(QStringLiteral("persons.xlsx")));
}

// Needs no fixture, since only the registration is checked and no dialog is opened.
TEST(SysSetRegistration, SysSetIsAModalCommand)
{
    ScreenFactory screens;
    registerSysSetScreens(screens);
    EXPECT_EQ(screens.kind(Command::SysSet), ScreenFactory::Kind::Modal);
}

// The QR batch through the dialog, on its own session: the commands are off and closing is ignored while
// it runs, the box shows a symbol, and the result comes as one message.
TEST_F(SysSetFormTest, QrBatchRunsAsAJob)
{
    // The database is declared before the dialog, so it is destroyed after it.
    testdb::TestDb db(Backend::SQLite);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(desktest::connectContext(ctx, db));
    for (const char *no : {"5001", "5002", "5003"}) {
        testing_support::SeedPerson p;
        p.empNo = QLatin1String(no);
        p.withQr = false;
        ASSERT_TRUE(testing_support::seedPerson(ctx.conn.database(), p));
    }
    auto dlg = open();
    dlg->show();
    dlg->ui().qrBatch->click();
    // Unlike the balance request, this click returns while the work goes on, so the locked state
    // can be checked directly here.
    EXPECT_TRUE(dlg->jobRunning());
    EXPECT_FALSE(dlg->ui().save->isEnabled());
    EXPECT_FALSE(dlg->ui().import->isEnabled());
    EXPECT_FALSE(dlg->ui().qrBatch->isEnabled());
    EXPECT_FALSE(dlg->ui().progress->isHidden());
    // close returns false and the dialog stays visible, so a running job cannot lose its window.
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_TRUE(dlg->waitForJob());
    // Lets events that are still queued reach the dialog before its widgets are checked.
    QCoreApplication::processEvents();

    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("批量生成二维码完成！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_TRUE(dlg->ui().save->isEnabled());
    EXPECT_TRUE(dlg->ui().progress->isHidden());
    EXPECT_FALSE(dlg->ui().qrBox->pixmap().isNull());
    QSqlQuery q(ctx.conn.database());
    // Asks the database itself, so the success message is backed by stored images: none of the
    // three persons may be left with NULL.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM Employee WHERE QrCodeImg IS NULL")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);

    msgs.clear();
    // With all images present the second run finds nothing to do and ends with the failure text.
    // The dialog can be closed again once the job is over.
    dlg->ui().qrBatch->click();
    ASSERT_TRUE(dlg->waitForJob());
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，生成二维码失败，请稍后再试！"));
    EXPECT_TRUE(dlg->close());
}

}  // namespace
