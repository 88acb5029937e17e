// The participants' window: layout from the settings, the welcome text and the field labels, the
// camera buttons, the ink and the signature picture.
#include "app/app_context.h"
#include "app/messenger.h"
#include "camera/video_view.h"
#include "desk/support/fake_camera.h"
#include "signin/second_screen.h"

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using testing_support::FakeCameraSource;

// The fields are filled by position, in the order EmpNo, Name, Mobile, Company, Job, GroupNo,
// IdNo. EmpNo also names the saved picture, which is why later tests look for P001.bmp.
const ScreenPerson Person{
    QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("13800138000"),       QStringLiteral("万通科技"),
    QStringLiteral("经理"), QStringLiteral("A-12"), QStringLiteral("110101199001011234")};

// Windows colour values (0x00BBGGRR).
constexpr int WinRed = 0x0000FF;
// Green reads the same in either byte order, so the label checks that expect it can't reveal
// swapped channels. The red welcome text and the blue ink can.
constexpr int WinGreen = 0x00FF00;
constexpr int WinBlue = 0xFF0000;

// Sends the event straight to the widget and returns after it was handled, so a check may follow
// at once without processing events.
void mouse(QWidget *w, QEvent::Type type, QPoint p)
{
    // Qt reports a move with no causing button but with the held ones, and a release with its
    // button already gone from the held ones. A move sent here claims a held left button even when
    // no press came before it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// One stroke from `from` to `to` through the middle, as a finger or the mouse would draw it.
void stroke(TfrmFloat &w, QPoint from, QPoint to)
{
    // Points are in the ink widget's coordinates. The tests read the same points from the ink
    // image and from a grab of the whole window, so they rely on both having the same origin.
    QWidget *surface = w.ui().ink;
    mouse(surface, QEvent::MouseButtonPress, from);
    // For (100, 480) to (300, 480) this is (200, 480), the point that the colour checks read.
    mouse(surface, QEvent::MouseMove, (from + to) / 2);
    mouse(surface, QEvent::MouseMove, to);
    mouse(surface, QEvent::MouseButtonRelease, to);
}

// A format without transparency and a single colour let tests compare a pixel with == wherever
// they probe. The JPEG test is the exception, because saving changes the values slightly.
QImage solid(QColor c, int w = 640, int h = 480)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A fresh temporary root, messenger and settings for each test. The context keeps a pointer to the
// messenger, so messenger is declared before ctx and outlives it. Windows and cameras are locals
// of the tests and are gone before these members.
class SecondScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The program folder lies one level below the root, so a picture that climbs out of
        // images, or even out of the program folder by one step, still lands where
        // filesUnderRoot() finds it.
        program = root.filePath(QStringLiteral("prog"));
        ASSERT_TRUE(QDir().mkpath(program));
        ctx.s_DefaultDir = program;
        ctx.setMessenger(&messenger);

        // Tests change these values later through ctx.settings. Layout and visibility are taken
        // when the window is shown, so such changes belong before shown() or between close() and
        // show(). Notice is read by ShowScreenInfo and the Rec values at the save.
        UGlobalvar &s = ctx.settings;
        s.Notice = QStringLiteral("欢迎{Name}光临");
        s.NoticeLeft = 50;
        s.NoticeTop = 30;
        s.NoticeFontSize = 20;
        s.NoticeFontColor = WinRed;
        s.EmpNoFontSize = 14;
        s.EmpNoFontColor = WinGreen;
        int top = 100;
        // std::tie makes tuples of references, so assigning to show, left and y writes into the
        // settings although the loop variable is a copy. The tops run 100, 140, 180 and so on to
        // 340 for IdNo, which makes every label's position different.
        for (auto [show, left, y] :
             {std::tie(s.ShowEmpNo, s.EmpNoLeft, s.EmpNoTop), std::tie(s.ShowName, s.NameLeft, s.NameTop),
              std::tie(s.ShowMobile, s.MobileLeft, s.MobileTop), std::tie(s.ShowCompany, s.CompanyLeft, s.CompanyTop),
              std::tie(s.ShowJob, s.JobLeft, s.JobTop), std::tie(s.ShowGroupNo, s.GroupNoLeft, s.GroupNoTop),
              std::tie(s.ShowIdNo, s.IdNoLeft, s.IdNoTop)}) {
            show = true;
            left = 50;
            y = top;
            top += 40;
        }
        s.WriteCamera = 0;
        s.WriteFontSize = 6;
        s.WriteFontColor = WinBlue;
        s.VideoLeft = 400;
        s.VideoTop = 150;
        s.VideoWidth = 320;
        s.VideoHeight = 240;
        s.ButtonWidth = 70;
        s.ButtonHeight = 50;
        // The camera view ends at x = 400 + 320 = 720, so the button column stands 5 pixels to its
        // right. The tops are 60 apart for a height of 50, so the buttons don't overlap.
        s.TakeLeft = s.ReTakeLeft = s.SaveLeft = s.ResignLeft = 725;
        s.TakeTop = 150;
        s.ReTakeTop = 210;
        s.SaveTop = 270;
        s.ResignTop = 330;
        // The saved rectangle is the camera view with a margin of 20 on each side: 400 - 20 = 380,
        // 150 - 20 = 130, 320 + 40 = 360 and 240 + 40 = 280.
        s.RecLeft = 380;
        s.RecTop = 130;
        s.RecWidth = 360;
        s.RecHeight = 280;
    }

    // The window uses the camera but the test owns it. Declare the camera before the window, so
    // that it is destroyed after it. Pending events are processed so that the checks see a window
    // that is fully shown.
    std::unique_ptr<TfrmFloat> shown(CameraSource *cam)
    {
        auto w = std::make_unique<TfrmFloat>(ctx, cam);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // Every file under the temporary root, relative to it.
    std::set<QString> filesUnderRoot() const
    {
        std::set<QString> out;
        // Hidden is needed because a name such as .._evil.bmp begins with a dot and would
        // otherwise be left out on Unix. System adds entries such as broken links.
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out.insert(QDir(root.path()).relativeFilePath(it.next()));
        return out;
    }

    QString imagesDir() const { return QDir(program).filePath(QStringLiteral("images")); }

    QTemporaryDir root;
    QString program;
    RecordingMessenger messenger;
    AppContext ctx;
};

TEST_F(SecondScreenTest, WelcomeTextTable)
{
    struct Case {
        const char *what;
        QString notice;
        QString name;
        QString mobile;
        QString expected;
    };
    // Placeholders are replaced one after the other, Name before Mobile, and not in a single pass.
    // A name of {Mobile}先生 therefore ends up with the number in it, while a mobile of {Name} stays
    // as it is because Name has had its turn.
    const Case cases[] = {
        {"placeholder in lower case", QStringLiteral("欢迎{name}光临"), Person.Name, Person.Mobile,
         QStringLiteral("欢迎张三光临")},
        {"every field, any letter case, in the text's order",
         QStringLiteral("{IDNO}|{groupno}|{jOB}|{COMPANY}|{mobile}|{Name}|{EMPNO}"), Person.Name, Person.Mobile,
         QStringLiteral("110101199001011234|A-12|经理|万通科技|13800138000|张三|P001")},
        {"every occurrence", QStringLiteral("{Name}{NAME}{name}"), Person.Name, Person.Mobile,
         QStringLiteral("张三张三张三")},
        {"a value holding a later placeholder", QStringLiteral("欢迎{Name}光临"), QStringLiteral("{Mobile}先生"),
         Person.Mobile, QStringLiteral("欢迎13800138000先生光临")},
        {"a value holding an earlier placeholder", QStringLiteral("[{Mobile}]"), Person.Name, QStringLiteral("{Name}"),
         QStringLiteral("[{Name}]")},
        {"characters outside GBK", QStringLiteral("欢迎{Name}"), QStringLiteral("𠮷野😀"), Person.Mobile,
         QStringLiteral("欢迎𠮷野😀")},
        {"line breaks of the settings file", QStringLiteral("欢迎\r\n{Name}"), Person.Name, Person.Mobile,
         QStringLiteral("欢迎\n张三")},
        {"unknown braces stay", QStringLiteral("{Nam}{Seat}"), Person.Name, Person.Mobile,
         QStringLiteral("{Nam}{Seat}")},
    };
    FakeCameraSource cam;
    auto w = shown(&cam);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Changed while the window is already showing: the text has to be taken from the settings
        // at each ShowScreenInfo, not once at the start.
        ctx.settings.Notice = c.notice;
        ScreenPerson p = Person;
        p.Name = c.name;
        p.Mobile = c.mobile;
        w->ShowScreenInfo(p);
        EXPECT_EQ(w->ui().lblNotice->text(), c.expected);
        EXPECT_EQ(w->ui().lblNotice->pos(), QPoint(ctx.settings.NoticeLeft, ctx.settings.NoticeTop));
        // WinRed is 0x0000FF. Read as Qt's 0xRRGGBB it would come out blue.
        EXPECT_EQ(w->ui().lblNotice->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
}

TEST_F(SecondScreenTest, WelcomeTextCentredForEveryNewText)
{
    ctx.settings.ShowNoticeCenter = true;
    FakeCameraSource cam;
    auto w = shown(&cam);
    QList<int> widths;
    // A short name, then a long one in the same window: the label must be resized and moved again
    // for the second text.
    for (const QString &name : {QStringLiteral("李"), QStringLiteral("欧阳长长长长长名字")}) {
        ScreenPerson p = Person;
        p.Name = name;
        w->ShowScreenInfo(p);
        const QLabel *l = w->ui().lblNotice;
        ASSERT_GT(l->width(), 0);
        // Whole-number division, so an odd remainder leaves the extra pixel on the right: with 99
        // pixels to share, x is 49.
        EXPECT_EQ(l->x(), (w->width() - l->width()) / 2) << name.toStdString();
        EXPECT_EQ(l->y(), ctx.settings.NoticeTop);
        widths << l->width();
    }
    // Without this a label that kept its first width would still pass the centring check above.
    EXPECT_LT(widths[0], widths[1]);
}

TEST_F(SecondScreenTest, FieldLabelsFilledShownOrNot)
{
    ctx.settings.ShowMobile = false;
    ctx.settings.ShowIdNo = false;
    FakeCameraSource cam;
    auto w = shown(&cam);
    EXPECT_EQ(w->geometry(), QGuiApplication::primaryScreen()->geometry());

    // A reference, so the checks after the second showing read the current settings. The positions
    // in the table below are copies made now.
    const UGlobalvar &s = ctx.settings;
    struct Field {
        QLabel *label;
        QString value;
        bool show;
        QPoint pos;
    };
    const Field fields[] = {
        {w->ui().lblEmpNo, Person.EmpNo, true, {s.EmpNoLeft, s.EmpNoTop}},
        {w->ui().lblName, Person.Name, true, {s.NameLeft, s.NameTop}},
        {w->ui().lblMobile, Person.Mobile, false, {}},
        {w->ui().lblCompany, Person.Company, true, {s.CompanyLeft, s.CompanyTop}},
        {w->ui().lblJob, Person.Job, true, {s.JobLeft, s.JobTop}},
        {w->ui().lblGroupNO, Person.GroupNo, true, {s.GroupNoLeft, s.GroupNoTop}},
        {w->ui().lblIdNo, Person.IdNo, false, {}},
    };
    w->ShowScreenInfo(Person);
    for (const Field &f : fields) {
        SCOPED_TRACE(f.value.toStdString());
        // Checked for the two switched-off labels as well: they are filled like the others and
        // just not visible. Their position is left unchecked.
        EXPECT_EQ(f.label->text(), f.value);
        EXPECT_EQ(f.label->isVisible(), f.show);
        if (f.show) {
            EXPECT_EQ(f.label->pos(), f.pos);
        }
        // EmpNoFontColor is the one label colour set in SetUp, and it applies to all seven labels.
        EXPECT_EQ(f.label->palette().color(QPalette::WindowText), QColor(Qt::green));
    }

    // The desk shows the same window again at its next start: texts emptied, settings taken anew.
    w->close();
    // Changed between close() and show(), so the label can appear only if the second showing reads
    // the settings again.
    ctx.settings.ShowMobile = true;
    w->show();
    QCoreApplication::processEvents();
    for (const Field &f : fields) EXPECT_TRUE(f.label->text().isEmpty()) << f.value.toStdString();
    EXPECT_TRUE(w->ui().lblNotice->text().isEmpty());
    EXPECT_TRUE(w->ui().lblMobile->isVisible());
    EXPECT_EQ(w->ui().lblMobile->pos(), QPoint(s.MobileLeft, s.MobileTop));
}

TEST_F(SecondScreenTest, BackgroundPictureOrPlain)
{
    FakeCameraSource cam;
    ctx.settings.IsWriteCamera = true;
    auto w = shown(&cam);
    // Points close to two opposite corners. The picture made below is just 64 by 48, so it reaches
    // the second point only if it is made to fill the window.
    const QPoint corners[] = {{2, 2}, {w->width() - 3, w->height() - 3}};
    // No "2.jpg": a plain background, and the rest of the showing still happens.
    EXPECT_FALSE(w->hasBackground());
    EXPECT_TRUE(w->ui().lblEmpNo->isVisible());
    EXPECT_TRUE(w->ui().btn1->isVisible());
    EXPECT_EQ(cam.startCalls, 1);
    const QImage plain = w->grab().toImage();
    const QColor plainColour = plain.pixelColor(corners[0]);

    // JPEG is lossy, so the checks below use limits (red and blue above 200, green below 50)
    // instead of the exact 250, 0, 250.
    ASSERT_TRUE(solid(QColor(250, 0, 250), 64, 48).save(QDir(program).filePath(QStringLiteral("2.jpg")), "JPG"));
    // The picture file appeared after the first showing, so the window has to look for it again
    // each time it is shown.
    w->close();
    w->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->hasBackground());
    const QImage pic = w->grab().toImage();
    for (QPoint p : corners) {
        const QColor c = pic.pixelColor(p);
        EXPECT_NE(c, plainColour);
        EXPECT_GT(c.red(), 200);
        EXPECT_LT(c.green(), 50);
        EXPECT_GT(c.blue(), 200);
    }
}

TEST_F(SecondScreenTest, NoCameraWhileWritingIsOff)
{
    ctx.settings.IsWriteCamera = false;
    FakeCameraSource cam;
    auto w = shown(&cam);
    w->ShowScreenInfo(Person);
    EXPECT_EQ(cam.startCalls, 0);
    // The element type is spelled out because the list mixes pointers to different widget classes,
    // from which no common type can be deduced.
    for (QWidget *c : std::initializer_list<QWidget *>{w->ui().Panel1, w->ui().img2, w->ui().btn1, w->ui().btn2,
                                                       w->ui().btn3, w->ui().btn4})
        EXPECT_FALSE(c->isVisible());

    // Without a camera given, none is made either.
    auto bare = shown(nullptr);
    bare->ShowScreenInfo(Person);
    EXPECT_EQ(bare->camera(), nullptr);
}

struct ButtonState {
    bool take, retake, save, resign;
};

// Checks all four buttons at each step, so one that stays enabled by mistake fails as surely as
// one that stays disabled.
void expectButtons(const TfrmFloat &w, ButtonState b)
{
    EXPECT_EQ(w.ui().btn1->isEnabled(), b.take);
    EXPECT_EQ(w.ui().btn2->isEnabled(), b.retake);
    EXPECT_EQ(w.ui().btn3->isEnabled(), b.save);
    EXPECT_EQ(w.ui().btn4->isEnabled(), b.resign);
}

// Walks one person through the states: nothing enabled, take, then retake or save, and nothing
// enabled again after the save. The steps build on each other, so their order matters.
TEST_F(SecondScreenTest, TakeRetakeSave)
{
    ctx.settings.IsWriteCamera = true;
    // The index counts from zero: with two cameras, 1 picks the second.
    ctx.settings.WriteCamera = 1;
    FakeCameraSource cam(2);
    auto w = shown(&cam);
    EXPECT_EQ(cam.startCalls, 1);
    EXPECT_EQ(cam.currentIndex(), 1);
    EXPECT_TRUE(w->ui().Panel1->isVisible());
    EXPECT_EQ(w->ui().Panel1->geometry(), QRect(400, 150, 320, 240));
    // The still photo lies exactly over the live view, so the picture doesn't jump when one
    // replaces the other.
    EXPECT_EQ(w->ui().img2->geometry(), w->ui().Panel1->geometry());
    EXPECT_EQ(w->ui().btn3->geometry(), QRect(725, 270, 70, 50));
    expectButtons(*w, {false, false, false, false});

    w->ShowScreenInfo(Person);
    // Taking is allowed as soon as a person is shown, even though no frame has arrived yet.
    expectButtons(*w, {true, false, false, false});

    cam.push(solid(Qt::red));
    EXPECT_EQ(w->ui().Panel1->frame().pixelColor(5, 5), QColor(Qt::red));
    w->ui().btn1->click();
    EXPECT_FALSE(w->ui().Panel1->isVisible());
    EXPECT_EQ(w->ui().img2->frame().pixelColor(5, 5), QColor(Qt::red));
    expectButtons(*w, {false, true, true, false});

    cam.push(solid(Qt::green));
    EXPECT_EQ(w->ui().img2->frame().pixelColor(5, 5), QColor(Qt::red)) << "the still photo keeps still";
    w->ui().btn2->click();
    EXPECT_TRUE(w->ui().Panel1->isVisible());
    expectButtons(*w, {true, false, false, false});

    // No frame was pushed since the retake, so the green photo shows that the live view went on
    // receiving frames while it was hidden behind the still one.
    w->ui().btn1->click();
    EXPECT_EQ(w->ui().img2->frame().pixelColor(5, 5), QColor(Qt::green));
    w->ui().btn3->click();
    EXPECT_TRUE(QFileInfo::exists(QDir(imagesDir()).filePath(QStringLiteral("P001.bmp"))));
    EXPECT_TRUE(messenger.empty()) << messenger.texts().join('\n').toStdString();
    EXPECT_TRUE(w->ui().img2->frame().isNull());
    EXPECT_TRUE(w->ui().Panel1->isVisible());
    // Not back to the take state: after a save the buttons wait for the next ShowScreenInfo.
    expectButtons(*w, {false, false, false, false});

    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(cam.isActive());
    w->show();
    // Checked without processing events, so the camera has to be started within show() itself.
    EXPECT_EQ(cam.startCalls, 2);
    EXPECT_TRUE(cam.isActive());
}

TEST_F(SecondScreenTest, MissingOrLostCameraLeavesBlackViewAndWorkingButtons)
{
    struct Case {
        const char *what;
        int index;
        bool unplug;
    };
    const Case cases[] = {
        {"index beyond the cameras", 3, false},
        {"negative index", -1, false},
        {"camera unplugged while live", 0, true},
    };
    ctx.settings.IsWriteCamera = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ctx.settings.WriteCamera = c.index;
        FakeCameraSource cam(1);
        auto w = shown(&cam);
        if (c.unplug) {
            // Gives the view a yellow frame first, so that the black view afterwards proves the
            // last picture was dropped when the camera went away.
            cam.pushColour(Qt::yellow);
            cam.unplug();
        }
        EXPECT_FALSE(cam.isActive());
        EXPECT_TRUE(w->ui().Panel1->frame().isNull());
        EXPECT_EQ(w->ui().Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::black));

        ScreenPerson p = Person;
        // Gives N3, N-1 and N0, so that a picture from an earlier case can't satisfy the check
        // that the file exists.
        p.EmpNo = QStringLiteral("N%1").arg(c.index);
        w->ShowScreenInfo(p);
        w->ui().btn1->click();
        expectButtons(*w, {false, true, true, false});
        w->ui().btn3->click();
        EXPECT_TRUE(QFileInfo::exists(QDir(imagesDir()).filePath(p.EmpNo + QLatin1String(".bmp"))));
        expectButtons(*w, {false, false, false, false});
    }
    // A camera that is missing or lost is not reported, and neither is saving without a photo.
    EXPECT_TRUE(messenger.empty());
}

TEST_F(SecondScreenTest, SaveStaysInsideImages)
{
    struct Case {
        const char *what;
        QString empNo;
        QString file;  // empty: refused
    };
    // Slashes, backslashes and control characters each become one underscore, and dots stay. In
    // the NUL case x, NUL, y, tab, 0x7F and 0x85 give x_y___. An empty number, "." and ".." are
    // refused instead.
    const Case cases[] = {
        {"plain number", QStringLiteral("P001"), QStringLiteral("P001.bmp")},
        {"parent folder", QStringLiteral("../evil"), QStringLiteral(".._evil.bmp")},
        {"folder separator", QStringLiteral("a/b"), QStringLiteral("a_b.bmp")},
        {"backslash", QStringLiteral("..\\..\\x"), QStringLiteral(".._.._x.bmp")},
        {"absolute path", QStringLiteral("/tmp/abs"), QStringLiteral("_tmp_abs.bmp")},
        {"NUL and controls", QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y\t\x7f") + QChar(0x85),
         QStringLiteral("x_y___.bmp")},
        {"CJK kept", QStringLiteral("编号七"), QStringLiteral("编号七.bmp")},
        {"empty", QString(), QString()},
        {"dot", QStringLiteral("."), QString()},
        {"dot dot", QStringLiteral(".."), QString()},
    };
    ctx.settings.IsWriteCamera = true;
    FakeCameraSource cam;
    auto w = shown(&cam);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messenger.clear();
        ScreenPerson p = Person;
        p.EmpNo = c.empNo;
        w->ShowScreenInfo(p);
        w->ui().btn1->click();
        w->ui().btn3->click();
        const std::set<QString> expected =
            c.file.isEmpty() ? std::set<QString>{} : std::set<QString>{QStringLiteral("prog/images/") + c.file};
        // Compares the whole tree, so it catches a file in the wrong folder as well as a missing
        // one. Unchanged, "../evil" would have landed in prog/evil.bmp.
        EXPECT_EQ(filesUnderRoot(), expected);
        EXPECT_EQ(messenger.count(), c.file.isEmpty() ? 1 : 0);
        // A refused save resets the buttons just as a successful one does.
        expectButtons(*w, {false, false, false, false});
        // Leaves the next case without an images folder, so each save that succeeds has to create
        // it.
        QDir(imagesDir()).removeRecursively();
    }
}

TEST_F(SecondScreenTest, SaveGrabsWindowPixelsAtRecSize)
{
    struct Case {
        const char *what;
        QRect rec;
        QPoint probe;  // window coordinates inside the rectangle
        QColor expected;
    };
    // The last row probes x = 715, just inside the photo's right edge at 719. In the picture that
    // is x = 715 + 20 = 735. A grab cut off at the window's edge would show window x = 735 there,
    // outside the photo. An invalid colour means that only the size is checked.
    const Case cases[] = {
        {"over the still photo", QRect(380, 130, 360, 280), QPoint(450, 200), QColor(Qt::red)},
        {"over the ink", QRect(50, 420, 700, 150), QPoint(200, 480), QColor(Qt::blue)},
        {"partly beyond the window", QRect(700, 450, 300, 300), QPoint(710, 460), QColor()},
        {"starting left of and above the window", QRect(-20, -10, 760, 300), QPoint(715, 200), QColor(Qt::red)},
    };
    ctx.settings.IsWriteCamera = true;
    FakeCameraSource cam;
    auto w = shown(&cam);
    const QString file = QDir(imagesDir()).filePath(QStringLiteral("P001.bmp"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in every round, because the save at the end of the last one disabled the buttons
        // and a click on a disabled button does nothing.
        w->ShowScreenInfo(Person);
        cam.pushColour(Qt::red);
        w->ui().btn1->click();
        stroke(*w, QPoint(100, 480), QPoint(300, 480));
        // Set after the photo and the stroke, so the save must read the rectangle at the moment of
        // the click.
        ctx.settings.RecLeft = c.rec.left();
        ctx.settings.RecTop = c.rec.top();
        ctx.settings.RecWidth = c.rec.width();
        ctx.settings.RecHeight = c.rec.height();
        w->ui().btn3->click();
        const QImage saved(file, "BMP");
        ASSERT_FALSE(saved.isNull());
        // The size holds even where the rectangle reaches past the window: the picture is not cut
        // down to the visible part.
        EXPECT_EQ(saved.size(), c.rec.size());
        if (c.expected.isValid()) {
            // Turns window coordinates into picture coordinates: (450, 200) less (380, 130) is
            // (70, 70).
            EXPECT_EQ(saved.pixelColor(c.probe - c.rec.topLeft()), c.expected);
        }
        // Removed so that the next round can't read this picture if its own save fails.
        ASSERT_TRUE(QFile::remove(file));
    }
    EXPECT_TRUE(messenger.empty());
}

TEST_F(SecondScreenTest, UnwritableImagesGivesOneMessageAndResets)
{
    enum class Kind { File, Folder, LinkOut };
    struct Case {
        const char *what;
        QString blocker;  // under the program folder
        Kind kind;
    };
    const Case cases[] = {
        {"images is a file", QStringLiteral("images"), Kind::File},
        {"the picture's name is taken by a folder", QStringLiteral("images/P001.bmp"), Kind::Folder},
        {"the picture's name links outside", QStringLiteral("images/P001.bmp"), Kind::LinkOut},
    };
    const QString outside = root.filePath(QStringLiteral("outside.bmp"));
    ctx.settings.IsWriteCamera = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last case may have left a folder or a plain file under this name. Each call removes
        // one kind and does nothing for the other.
        QDir(imagesDir()).removeRecursively();
        QFile::remove(imagesDir());
        QFile::remove(outside);
        const QString blocker = QDir(program).filePath(c.blocker);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).absolutePath()));
        if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(blocker));
        } else if (c.kind == Kind::LinkOut) {
            // The link's target was removed above and doesn't exist. A save that followed the link
            // would create it, which the check on outside would notice.
            ASSERT_TRUE(QFile::link(outside, blocker));
        } else {
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        messenger.clear();
        FakeCameraSource cam;
        auto w = shown(&cam);
        w->ShowScreenInfo(Person);
        cam.pushColour(Qt::red);
        w->ui().btn1->click();
        stroke(*w, QPoint(100, 480), QPoint(300, 480));
        w->ui().btn3->click();
        // Fatal, because the lines below read the last message and need one to be there.
        ASSERT_EQ(messenger.count(), 1);
        EXPECT_TRUE(messenger.last().text.contains(QLatin1String("images/P001.bmp")));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_EQ(messenger.last().icon, MsgIcon::Error);
        // From here on the state is the same as after a successful save: the ink and photo are
        // gone, the live view is back and the buttons are disabled.
        EXPECT_FALSE(w->hasInk());
        EXPECT_TRUE(w->ui().img2->frame().isNull());
        EXPECT_TRUE(w->ui().Panel1->isVisible());
        expectButtons(*w, {false, false, false, false});
    }
}

// Rows (or columns) of `img` along a line where the ink is at least half opaque.
int inkRun(const QImage &img, QPoint from, QPoint step, int count)
{
    // Counts matching pixels and doesn't ask that they touch. Fainter edge pixels are left out, so
    // callers comparing with a pen width allow a difference of 2.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (img.pixelColor(from + step * i).alpha() >= 128) ++n;
    return n;
}

TEST_F(SecondScreenTest, InkStrokesAreKeptAndThreeTimesThickerAcross)
{
    ctx.settings.IsWriteCamera = true;
    FakeCameraSource cam;
    auto w = shown(&cam);
    w->ShowScreenInfo(Person);
    cam.push(solid(QColor(40, 120, 200)));
    w->ui().btn1->click();
    expectButtons(*w, {false, true, true, false});

    mouse(w->ui().ink, QEvent::MouseButtonPress, QPoint(100, 480));
    // The press alone enables btn4, although nothing is drawn yet.
    expectButtons(*w, {false, true, true, true});
    EXPECT_FALSE(w->hasInk()) << "a press alone draws nothing";
    mouse(w->ui().ink, QEvent::MouseMove, QPoint(300, 480));
    mouse(w->ui().ink, QEvent::MouseButtonRelease, QPoint(300, 480));
    // This move still reports the left button as held, so the window must remember the release
    // itself and not rely on the event's buttons.
    mouse(w->ui().ink, QEvent::MouseMove, QPoint(300, 580));
    stroke(*w, QPoint(500, 420), QPoint(500, 580));
    ASSERT_TRUE(w->hasInk());

    const QImage ink = w->inkImage();
    const int pen = ctx.settings.WriteFontSize;
    // Crosses the horizontal stroke from y = 440 to 519 and should meet 3 * 6 = 18 inked pixels.
    // The next scan crosses the vertical stroke from x = 460 to 539 and should meet 6.
    const int across = inkRun(ink, QPoint(200, 440), QPoint(0, 1), 80);
    const int along = inkRun(ink, QPoint(460, 500), QPoint(1, 0), 80);
    EXPECT_NEAR(across, 3 * pen, 2);
    EXPECT_NEAR(along, pen, 2);
    // Starts at y = 500, below the horizontal stroke, which reaches about 9 pixels either side of
    // 480. Ink found here could come only from the move after the release.
    EXPECT_EQ(inkRun(ink, QPoint(300, 500), QPoint(0, 1), 70), 0) << "no ink after the button went up";
    EXPECT_EQ(ink.pixelColor(200, 480), QColor(Qt::blue));

    // The ink is a kept layer: a repaint shows it again.
    w->repaint();
    const QImage screen = w->grab().toImage();
    EXPECT_EQ(screen.pixelColor(200, 480), QColor(Qt::blue));
    EXPECT_EQ(screen.pixelColor(500, 500), QColor(Qt::blue));

    // Optional: keeps a picture of the window for a person to look at. Its success is not checked,
    // so it can't fail the test.
    const QString shots = qEnvironmentVariable("TALLYO_SHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        screen.save(QDir(shots).filePath(QStringLiteral("second_screen.png")));
    }
}

TEST_F(SecondScreenTest, InkClearedForNextPersonResignAndSave)
{
    struct Case {
        const char *what;
        std::function<void(TfrmFloat &)> act;
    };
    const Case cases[] = {
        {"next person", [](TfrmFloat &w) { w.ShowScreenInfo(Person); }},
        {"重 签", [](TfrmFloat &w) { w.ui().btn4->click(); }},
        {"保 存", [](TfrmFloat &w) { w.ui().btn3->click(); }},
    };
    ctx.settings.IsWriteCamera = true;
    FakeCameraSource cam;
    auto w = shown(&cam);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also wipes the stroke that the previous round drew at its end.
        w->ShowScreenInfo(Person);
        w->ui().btn1->click();
        stroke(*w, QPoint(100, 480), QPoint(300, 480));
        ASSERT_TRUE(w->hasInk());
        c.act(*w);
        EXPECT_FALSE(w->hasInk());
        EXPECT_FALSE(w->ui().btn4->isEnabled());
        const QImage ink = w->inkImage();
        // Follows the old stroke over its full length, so the pixels themselves must be gone and
        // not just the flag behind hasInk().
        EXPECT_EQ(inkRun(ink, QPoint(100, 480), QPoint(1, 0), 200), 0);
        EXPECT_NE(w->grab().toImage().pixelColor(200, 480), QColor(Qt::blue));
        // The next stroke draws again.
        stroke(*w, QPoint(100, 520), QPoint(300, 520));
        // Drawing works in all three cases, even after the save, when the four buttons are
        // disabled until the next person.
        EXPECT_TRUE(w->hasInk());
    }
}

}  // namespace
