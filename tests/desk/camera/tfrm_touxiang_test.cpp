/*
 * Drives the whole photo dialog through its buttons and the mouse, with a fake camera and a
 * recording messenger in place of the real ones. A pushed frame reaches the preview; the snapshot
 * button scales the last frame to the panel and writes it as "video.jpg"; the box is dragged over
 * that picture; cutting copies the region under it; confirming turns the region into the JPEG that
 * is handed over and also replaces the file. Expected regions come from a second crop box, so
 * these tests check how the dialog uses the box rather than the box's arithmetic. The last test
 * runs on whatever cameras the machine has.
 */
#include "camera/cutout_box.h"
#include "camera/snapshot_picture.h"
#include "camera/tfrm_touxiang.h"
#include "camera/video_view.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/support/fake_camera.h"
#include "desk/support/shots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testing_support::FakeCameraSource;

// A 400 × 300 frame in which every pixel differs from its neighbours and none is pure blue, so a
// region copied from it is recognisable pixel for pixel and any drawn outline would show.
QImage patternFrame(int w = Tfrm_Touxiang::PanelWidth, int h = Tfrm_Touxiang::PanelHeight)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Blue stays below 200, so 0x0000ff cannot occur even where red and green are both 0:
        // pixel (256, 0) gets blue 128.
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 2 + y) % 200));
    }
    return img;
}

// Looks for the exact colour only, so it suits uncompressed images; JPEG would blur an outline
// into nearby shades.
bool hasPureBlue(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // pixel() returns the alpha byte too, so an opaque blue reads 0xff0000ff and has to be
            // masked before comparing.
            if ((img.pixel(x, y) & 0xffffff) == 0x0000ff) return true;
        }
    }
    return false;
}

// Mean absolute difference per channel of two images of one size.
double meanDiff(const QImage &a, const QImage &b)
{
    // The loops take their range from the first image and read the second at the same places, so
    // callers compare the sizes first.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            const QRgb q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels per pixel: a difference of 12 in one channel of every pixel gives 4.0. Two
    // empty images would give 0/0, which is NaN and fails any limit.
    return sum / (3.0 * x.width() * x.height());
}

using desktest::shot;

// Shared setup for the dialog tests. The dialog gets a bare pointer to the camera, and `dlg` is
// declared last so that it is destroyed before the camera, the context and the messenger. Tests
// that open it repeatedly call dlg.reset() first for the same reason: open() replaces the camera
// before it replaces the dialog.
struct DialogFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordingMessenger messenger;
    AppContext ctx;
    std::unique_ptr<FakeCameraSource> camera;
    std::unique_ptr<Tfrm_Touxiang> dlg;

    void open(int deviceCount, int cameraIndex = 0)
    {
        ASSERT_TRUE(dir.isValid());
        ctx.s_DefaultDir = dir.path();
        ctx.setMessenger(&messenger);
        ctx.settings.PhotoCameraIndex = cameraIndex;
        camera = std::make_unique<FakeCameraSource>(deviceCount);
        dlg = std::make_unique<Tfrm_Touxiang>(ctx, camera.get());
        dlg->show();
        // Lets the work queued by showing the dialog run, so a test starts from a settled state.
        QCoreApplication::processEvents();
    }

    // Built from the temporary folder, not from ctx.s_DefaultDir, which one test points elsewhere.
    QString photoPath() const { return QDir(dir.path()).filePath(QStringLiteral("video.jpg")); }

    // Pushes a frame and takes the snapshot.
    void snap(const QImage &frame)
    {
        camera->push(frame);
        dlg->ui().snapshotButton->click();
    }

    // Drags the box by `delta` with the mouse, gripping it at its centre.
    void drag(QPoint delta)
    {
        // The picture widget has the same 400 × 300 size as the area the box lives in, so box
        // coordinates serve directly as mouse positions.
        QWidget *pic = dlg->ui().snapshotPicture;
        const QPoint grip = dlg->box().rect().center();
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(pic, grip + delta);
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, grip + delta);
    }

    // The rectangle a box of `entry` has after being dragged by `delta` from the centre.
    static QRect expectedBox(const QString &entry, QPoint delta)
    {
        CutoutBox b(QSize(Tfrm_Touxiang::PanelWidth, Tfrm_Touxiang::PanelHeight));
        b.setEntry(entry);
        // Uses the same grip as drag(), so both count the movement from the same point.
        const QPoint grip = b.rect().center();
        b.press(grip);
        b.move(grip + delta);
        return b.rect();
    }
};

TEST_F(DialogFixture, OpensWithTheSizeListAndBoxAtTheCentre)
{
    open(1);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("頭像採集"));
    EXPECT_FALSE(dlg->ui().sizeList->isEditable());
    QStringList entries;
    for (int i = 0; i < dlg->ui().sizeList->count(); ++i) entries << dlg->ui().sizeList->itemText(i);
    EXPECT_EQ(entries, CutoutBox::sizeEntries());
    EXPECT_EQ(dlg->ui().sizeList->currentText(), QStringLiteral("300*225"));
    EXPECT_EQ(dlg->box().boxSize(), QSize(225, 300));
    // An empty delta means no movement, so this is the centre position for the entry.
    EXPECT_EQ(dlg->box().rect(), expectedBox(QStringLiteral("300*225"), {}));
    EXPECT_EQ(dlg->ui().snapshotButton->text(), QStringLiteral("拍  照"));
    EXPECT_EQ(dlg->ui().cutButton->text(), QStringLiteral("補  足"));
    EXPECT_EQ(dlg->ui().confirmButton->text(), QStringLiteral("確  認"));
    EXPECT_EQ(dlg->ui().setButton->text(), QStringLiteral("設  定"));
    EXPECT_EQ(dlg->ui().videoPanel->size(), QSize(400, 300));
    EXPECT_EQ(dlg->ui().snapshotPicture->size(), QSize(400, 300));
    // Matches the largest entry, 300 high and 225 wide.
    EXPECT_EQ(dlg->ui().cutoutPicture->size(), QSize(225, 300));
    EXPECT_TRUE(messenger.empty());
}

// No camera, or one that will not start: the message, no preview, nothing to snap or confirm; the
// dialog stays open.
TEST_F(DialogFixture, NoCameraShowsTheMessageAndNoPreview)
{
    struct Case {
        const char *name;
        int devices;
        bool refuseStart;
    };
    const Case cases[] = {{"no device", 0, false}, {"device will not start", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old dialog has to go before its camera is replaced below.
        dlg.reset();
        messenger.clear();
        ctx.settings.PhotoCameraIndex = 0;
        camera = std::make_unique<FakeCameraSource>(c.devices);
        // Must be set before the dialog exists, which is why this test builds the dialog itself:
        // open() creates camera and dialog in one go.
        camera->refuseStart = c.refuseStart;
        ctx.s_DefaultDir = dir.path();
        ctx.setMessenger(&messenger);
        dlg = std::make_unique<Tfrm_Touxiang>(ctx, camera.get());
        dlg->show();
        QCoreApplication::processEvents();

        ASSERT_EQ(messenger.count(), 1);
        EXPECT_EQ(messenger.last().text, QStringLiteral("對不起，沒有找到攝像頭連接！"));
        EXPECT_EQ(messenger.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(messenger.last().icon, MsgIcon::Information);
        EXPECT_FALSE(camera->isActive());
        // A camera that refuses to start still appears in the list.
        EXPECT_EQ(dlg->ui().cameraList->count(), c.devices);
        EXPECT_TRUE(dlg->ui().videoPanel->frame().isNull());
        // A frame pushed now must not bring the preview to life.
        camera->pushColour(Qt::red);
        EXPECT_TRUE(dlg->ui().videoPanel->frame().isNull());

        dlg->ui().snapshotButton->click();
        EXPECT_TRUE(dlg->snapshot().isNull());
        // One message from opening and one from the click on the snapshot button.
        EXPECT_EQ(messenger.count(), 2);
        EXPECT_FALSE(dlg->ui().confirmButton->isEnabled());
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(QFile::exists(photoPath()));
    }
}

TEST_F(DialogFixture, UnplugDuringPreviewShowsTheMessageAndBlackPreview)
{
    open(2);
    camera->push(patternFrame());
    // Makes sure there was a picture, so the empty preview further down means it was cleared.
    ASSERT_FALSE(dlg->ui().videoPanel->frame().isNull());
    camera->unplug();
    ASSERT_EQ(messenger.count(), 1);
    EXPECT_EQ(messenger.last().text, Tfrm_Touxiang::noCameraText());
    EXPECT_TRUE(dlg->ui().videoPanel->frame().isNull());
    EXPECT_TRUE(dlg->isVisible());
    // A snapshot now finds no camera, rather than the frame from before the unplug.
    dlg->ui().snapshotButton->click();
    EXPECT_TRUE(dlg->snapshot().isNull());
}

TEST_F(DialogFixture, CameraIndexOutsideTheListSelectsTheFirstCamera)
{
    struct Case {
        int devices;
        int setting;
        int selected;
    };
    // With two devices the valid indexes are 0 and 1, so 2 and -1 both fall back to 0, and do so
    // without a message.
    const Case cases[] = {{2, 0, 0}, {2, 1, 1}, {2, 2, 0}, {3, 7, 0}, {2, -1, 0}, {1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.devices << " devices, index " << c.setting);
        messenger.clear();
        dlg.reset();
        open(c.devices, c.setting);
        EXPECT_EQ(dlg->ui().cameraList->count(), c.devices);
        EXPECT_EQ(dlg->ui().cameraList->currentIndex(), c.selected);
        // The list and the running camera must agree; a corrected selection alone would still
        // leave the wrong camera on.
        EXPECT_EQ(camera->currentIndex(), c.selected);
        EXPECT_TRUE(messenger.empty());
    }
}

TEST_F(DialogFixture, SetStartsTheChosenCameraAndKeepsTheIndex)
{
    open(3);
    ASSERT_EQ(camera->currentIndex(), 0);
    // Gives the first camera a red last frame, so one that survived the switch would be seen in
    // the preview or in the snapshot.
    camera->pushColour(Qt::red);
    dlg->ui().cameraList->setCurrentIndex(2);
    dlg->ui().setButton->click();
    EXPECT_EQ(camera->currentIndex(), 2);
    EXPECT_EQ(ctx.settings.PhotoCameraIndex, 2);
    EXPECT_TRUE(messenger.empty());

    // Until the chosen camera delivers, there is nothing to take: not the other camera's last frame.
    EXPECT_TRUE(dlg->ui().videoPanel->frame().isNull());
    dlg->ui().snapshotButton->click();
    EXPECT_TRUE(dlg->snapshot().isNull());
    EXPECT_FALSE(dlg->ui().confirmButton->isEnabled());
    camera->pushColour(Qt::green);
    dlg->ui().snapshotButton->click();
    ASSERT_FALSE(dlg->snapshot().isNull());
    // The middle of the 400 × 300 snapshot.
    EXPECT_EQ(QColor(dlg->snapshot().pixel(200, 150)), QColor(Qt::green));
    EXPECT_TRUE(messenger.empty());
}

// The snapshot is the last frame scaled to the panel size (whatever the camera's resolution), and
// the whole snapshot is written as "video.jpg" at once.
TEST_F(DialogFixture, SnapshotIsTheLastFrameScaledToThePanel)
{
    open(1);
    QImage frame(800, 600, QImage::Format_RGB32);
    const QColor quarters[] = {Qt::red, Qt::green, Qt::yellow, Qt::magenta};
    for (int q = 0; q < 4; ++q) {
        for (int y = 0; y < 300; ++y) {
            // q % 2 picks the column and q / 2 the row, so q = 3 fills the bottom right quarter,
            // starting at (400, 300).
            for (int x = 0; x < 400; ++x) frame.setPixel(x + (q % 2) * 400, y + (q / 2) * 300, quarters[q].rgb());
        }
    }
    // An older frame in a colour that none of the quarters has, so a snapshot that took it instead
    // of the last one would fail.
    camera->pushColour(Qt::black);
    // A drag made before the snapshot must leave no trace; the box is expected at the centre
    // afterwards.
    drag({-90, 0});
    snap(frame);
    const QImage shot = dlg->snapshot();
    ASSERT_EQ(shot.size(), QSize(400, 300));
    for (int q = 0; q < 4; ++q) {
        // Samples the middle of each quarter, away from the borders where scaling may mix colours.
        // For q = 3 that is (300, 225).
        EXPECT_EQ(QColor(shot.pixel(100 + (q % 2) * 200, 75 + (q / 2) * 150)), quarters[q]) << q;
    }
    EXPECT_EQ(dlg->box().rect(), expectedBox(dlg->ui().sizeList->currentText(), {}));
    EXPECT_TRUE(dlg->ui().cutButton->isEnabled());
    EXPECT_TRUE(dlg->ui().confirmButton->isEnabled());
    QImage written;
    ASSERT_TRUE(written.load(photoPath(), "JPEG"));
    EXPECT_EQ(written.size(), QSize(400, 300));
    // Writing the snapshot to disk is not yet handing it over; the result stays empty until the
    // operator confirms.
    EXPECT_TRUE(dlg->photoJpeg().isEmpty());
}

// For every size: the cut-out is the clean snapshot region under the dragged box, exactly the box
// size, without the blue outline the screen shows; "確  認" hands the cut-out over.
TEST_F(DialogFixture, CutOutIsTheCleanBoxRegion)
{
    // The first drag is an ordinary one, except that the 300 high box has no room to move down.
    // The second runs far past the top right corner, so a box 120 wide ends with its left at 280
    // and its top at 0.
    const QPoint drags[] = {{-37, 21}, {500, -400}};
    for (const QString &entry : CutoutBox::sizeEntries()) {
        for (const QPoint &d : drags) {
            SCOPED_TRACE(entry.toStdString() + testing::PrintToString(std::make_pair(d.x(), d.y())));
            dlg.reset();
            messenger.clear();
            // Removes the file of the previous round, so it cannot satisfy the checks of this one.
            QFile::remove(photoPath());
            open(1);
            const QImage frame = patternFrame();
            snap(frame);
            // Has to come before the drag, because choosing a size puts the box back at the
            // centre.
            dlg->ui().sizeList->setCurrentText(entry);
            drag(d);
            const QRect region = expectedBox(entry, d);
            ASSERT_EQ(dlg->box().rect(), region);

            // The screen shows the outline along the box's border.
            const QImage screen = dlg->ui().snapshotPicture->grab().toImage();
            EXPECT_EQ(QColor(screen.pixel(region.topLeft())), QColor(0, 0, 255));
            EXPECT_EQ(QColor(screen.pixel(region.bottomRight())), QColor(0, 0, 255));

            dlg->ui().cutButton->click();
            const QImage cut = dlg->cutout();
            ASSERT_EQ(cut.size(), *CutoutBox::parseEntry(entry));
            // The frame already has the panel's size, so nothing is scaled and the region must
            // match pixel for pixel. Only the format is made equal for the comparison.
            EXPECT_EQ(cut.convertToFormat(QImage::Format_RGB32), frame.copy(region));
            EXPECT_FALSE(hasPureBlue(cut));
            ASSERT_NE(dlg->ui().cutoutPicture->pixmap().toImage().size(), QSize());
            // Named by the entry's first number and the sideways drag, as in "touxiang-160--37",
            // so each round has its own name.
            shot(dlg.get(), QStringLiteral("touxiang-%1-%2").arg(entry.section(QLatin1Char('*'), 0, 0)).arg(d.x()));

            dlg->ui().confirmButton->click();
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            QImage photo;
            ASSERT_TRUE(photo.loadFromData(dlg->photoJpeg(), "JPEG"));
            EXPECT_EQ(photo.size(), cut.size());
            // JPEG loses detail, so the photo is held to a small mean difference instead of
            // equality.
            EXPECT_LT(meanDiff(photo, cut), 4.0);
            QFile file(photoPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The snapshot had put the whole picture into this file; after confirming it must hold
            // exactly the bytes handed over.
            EXPECT_EQ(file.readAll(), dlg->photoJpeg());
            EXPECT_FALSE(camera->isActive());
            EXPECT_TRUE(messenger.empty());
        }
    }
}

// "確  認" without a cut-out cuts the box where it stands now.
TEST_F(DialogFixture, ConfirmWithoutCutOutHandsOverTheCurrentBox)
{
    open(1);
    const QImage frame = patternFrame();
    snap(frame);
    dlg->ui().sizeList->setCurrentText(QStringLiteral("160*120"));
    // Moves a box 120 wide and 160 high without reaching an edge, so the region lies the full 120
    // right and 40 up from the centre.
    const QPoint d(120, -40);
    drag(d);
    dlg->ui().confirmButton->click();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    QImage photo;
    ASSERT_TRUE(photo.loadFromData(dlg->photoJpeg(), "JPEG"));
    const QRect region = expectedBox(QStringLiteral("160*120"), d);
    ASSERT_EQ(photo.size(), region.size());
    const double here = meanDiff(photo, frame.copy(region));
    const double centre = meanDiff(photo, frame.copy(expectedBox(QStringLiteral("160*120"), {})));
    EXPECT_LT(here, 4.0);
    // A small difference at the dragged place is not enough by itself. The centre must fit at
    // least ten times worse, which rules out a photo cut from where the box started.
    EXPECT_GT(centre, 10 * here);
}

TEST_F(DialogFixture, WithoutSnapshotThereIsNoOk)
{
    open(1);
    // The camera is delivering, so what is missing here is only the snapshot.
    camera->push(patternFrame());
    EXPECT_FALSE(dlg->ui().confirmButton->isEnabled());
    EXPECT_FALSE(dlg->ui().cutButton->isEnabled());
    // click() does nothing on a disabled button, so neither click may change the dialog.
    dlg->ui().confirmButton->click();
    dlg->ui().cutButton->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->cutout().isNull());
    EXPECT_TRUE(dlg->photoJpeg().isEmpty());
    EXPECT_FALSE(QFile::exists(photoPath()));
}

// A "video.jpg" that cannot be written: a message, no OK, and the dialog stays open.
TEST_F(DialogFixture, UnwritablePhotoFileGivesMessageAndNoOk)
{
    // Two ways to make the write fail: the target folder is really a plain file, so nothing can be
    // created below it, or a folder already has the photo's name.
    enum Blocker { FolderIsAFile, PhotoIsAFolder };
    for (Blocker blocker : {FolderIsAFile, PhotoIsAFolder}) {
        SCOPED_TRACE(static_cast<int>(blocker));
        dlg.reset();
        messenger.clear();
        open(1);
        if (blocker == FolderIsAFile) {
            const QString file = QDir(dir.path()).filePath(QStringLiteral("plain-file"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // Changed after the dialog was opened, so the failure appears only if the dialog looks
            // the folder up when it writes.
            ctx.s_DefaultDir = file;
        } else {
            ctx.s_DefaultDir = dir.path();
            ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("video.jpg")));
        }
        snap(patternFrame());
        // The snapshot's own write has already failed and been reported. Counting from here shows
        // that cutting and confirming together add exactly one more message.
        const int afterSnapshot = messenger.count();
        EXPECT_GE(afterSnapshot, 1);
        dlg->ui().cutButton->click();
        dlg->ui().confirmButton->click();
        ASSERT_EQ(messenger.count(), afterSnapshot + 1);
        EXPECT_EQ(messenger.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(messenger.last().icon, MsgIcon::Error);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        // A photo that could not be saved is not handed over either.
        EXPECT_TRUE(dlg->photoJpeg().isEmpty());
    }
}

}  // namespace

namespace {

// With no source handed in, the dialog uses the system cameras; without any it says so and stays
// open, and closing it lets the camera go.
TEST(TouxiangSystemCameras, OpensOnTheSystemSource)
{
    QTemporaryDir dir;
    RecordingMessenger messenger;
    AppContext ctx;
    ctx.s_DefaultDir = dir.path();
    ctx.setMessenger(&messenger);
    // Built without a camera argument, unlike the dialogs above.
    Tfrm_Touxiang dlg(ctx);
    ASSERT_NE(dlg.source(), nullptr);
    dlg.show();
    QCoreApplication::processEvents();
    const int cameras = static_cast<int>(dlg.source()->devices().size());
    EXPECT_EQ(dlg.ui().cameraList->count(), cameras);
    // The outcome depends on the machine. With no camera there must be exactly one message; with
    // some, the chosen one either runs or fails to start and is reported once.
    if (cameras == 0) {
        ASSERT_EQ(messenger.count(), 1);
        EXPECT_EQ(messenger.last().text, Tfrm_Touxiang::noCameraText());
        EXPECT_FALSE(dlg.source()->isActive());
    } else {
        EXPECT_TRUE(dlg.source()->isActive() || messenger.count() == 1);
    }
    EXPECT_TRUE(dlg.isVisible());
    // Cancelling has to stop the camera while the dialog object still exists, not only when it is
    // destroyed.
    dlg.reject();
    EXPECT_FALSE(dlg.source()->isActive());
}

}  // namespace
