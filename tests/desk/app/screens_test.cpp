/*
 * Builds the start page and the about box on a fixture context and checks what their widgets show.
 * Both forms take the organisation's data and their picture while they are constructed, so a test
 * puts the domain object and the picture file in place before it creates a form. Trouble with a
 * picture reaches the test through the fixture's recording messenger. The last test pins down how
 * that messenger chooses its answers and what it records, since other tests count on both.
 */
#include "app_fixture.h"

#include "app/about_form.h"
#include "app/welcome_form.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTextBrowser>

using namespace apptest;

namespace {

// An ASSERT in a void helper leaves the helper alone: if the save fails, the test is marked as
// failed but its body still goes on.
void writePicture(const QString &path)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(path, "PNG"));
}

void setDomain(AppContext &ctx)
{
    ctx.a_Domain = std::make_unique<TDomain>();
    ctx.a_Domain->f_DomainName(QStringLiteral("测试单位"));
    ctx.a_Domain->f_Telephone(QStringLiteral("0571-000000"));
    ctx.a_Domain->f_Address(QStringLiteral("某路1号"));
}

}  // namespace

TEST(StartPage, ShowsTheOrganisationAndItsPicture)
{
    Context c;
    setDomain(c.ctx);
    writePicture(c.ctx.programFile(QStringLiteral("welcome.png")));
    TfrmWelcome page(c.ctx);
    EXPECT_TRUE(c.messenger.empty());
    EXPECT_EQ(page.ui().domainNameLabel->text(), QStringLiteral("测试单位"));
    EXPECT_EQ(page.ui().telephoneLabel->text(), QStringLiteral("0571-000000"));
    EXPECT_EQ(page.ui().addressLabel->text(), QStringLiteral("某路1号"));
    EXPECT_FALSE(page.ui().picture->pixmap().isNull());
    EXPECT_TRUE(page.ui().notice->toPlainText().isEmpty());
}

TEST(AboutBox, PictureIsStretchedAndTheOrganisationNamed)
{
    Context c;
    setDomain(c.ctx);
    writePicture(c.ctx.programFile(QStringLiteral("login.png")));
    TAboutForm about(c.ctx);
    EXPECT_TRUE(c.messenger.empty());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于本系统"));
    // The source picture is 40 by 20, a ratio of 2:1, so exactly 574 by 260 means it was stretched
    // to fill the area without keeping its proportions.
    EXPECT_EQ(about.ui().picture->pixmap().size(), QSize(574, 260));
    EXPECT_EQ(about.ui().domainLabel->text(), QStringLiteral("使用单位：测试单位"));
    EXPECT_EQ(about.ui().developerLabel->text().split(u'\n').size(), 3);
}

// A missing or unreadable picture gives one message naming the file; the screen is built anyway.
TEST(Pictures, MissingOrBrokenPictureGivesOneMessage)
{
    // The first pass has no picture files at all, the second has files that exist but hold plain
    // text. The context is new in each pass, so the message count starts from zero again.
    for (const bool broken : {false, true}) {
        Context c;
        setDomain(c.ctx);
        if (broken) {
            for (const char *name : {"welcome.png", "login.png"}) {
                QFile f(c.ctx.programFile(QString::fromLatin1(name)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("not a picture");
            }
        }
        TfrmWelcome page(c.ctx);
        ASSERT_EQ(c.messenger.count(), 1);
        EXPECT_TRUE(c.messenger.last().text.endsWith(c.ctx.programFile(QStringLiteral("welcome.png"))));
        EXPECT_EQ(page.ui().domainNameLabel->text(), QStringLiteral("测试单位"));
        TAboutForm about(c.ctx);
        // The count adds up over both forms: one message from the start page and one more from the
        // about box.
        ASSERT_EQ(c.messenger.count(), 2);
        EXPECT_TRUE(c.messenger.last().text.endsWith(c.ctx.programFile(QStringLiteral("login.png"))));
        EXPECT_EQ(about.ui().domainLabel->text(), QStringLiteral("使用单位：测试单位"));
    }
}

TEST(RecordingMessenger, AnswersFromTheScriptThenByDefault)
{
    RecordingMessenger m;
    // Answers are used up one per call: Cancel makes the first confirm() false, No goes to the
    // first ask().
    m.script({MsgButton::Cancel, MsgButton::No});
    EXPECT_FALSE(m.confirm(QStringLiteral("a"), QStringLiteral("c")));
    EXPECT_EQ(m.ask(QStringLiteral("b"), QString(), MsgIcon::Question, MsgButton::Yes | MsgButton::No), MsgButton::No);
    // Script used up: the first offered button in the order Ok, Yes, ..., Cancel.
    EXPECT_EQ(m.ask(QStringLiteral("c"), QString(), MsgIcon::Question, MsgButton::No | MsgButton::Yes), MsgButton::Yes);
    // The fixed order decides, not the order in which the buttons are written: No comes before
    // Cancel.
    EXPECT_EQ(m.ask(QStringLiteral("d"), QString(), MsgIcon::Question, MsgButton::Cancel | MsgButton::No),
              MsgButton::No);
    // A default set here takes the place of the first-offered rule, so confirm() now gives false
    // with an empty script.
    m.setDefaultAnswer(MsgButton::Cancel);
    EXPECT_FALSE(m.confirm(QStringLiteral("e"), QStringLiteral("c")));
    m.error(QStringLiteral("f"), QStringLiteral("错误信息"));
    // Two confirms, three questions and one error: calls answered by default are recorded just
    // like scripted ones.
    ASSERT_EQ(m.count(), 6);
    EXPECT_EQ(m.texts(), (QStringList{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(m.calls()[0].buttons, MsgButton::Ok | MsgButton::Cancel);
    EXPECT_EQ(m.calls()[0].icon, MsgIcon::Question);
    EXPECT_EQ(m.last().icon, MsgIcon::Error);
    EXPECT_EQ(m.last().buttons, MsgButtons(MsgButton::Ok));
    EXPECT_EQ(m.last().caption, QStringLiteral("错误信息"));
}
