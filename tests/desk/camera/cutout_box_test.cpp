/*
 * Checks the crop box by its arithmetic alone, with no window or mouse. A size entry sets the
 * box's size and puts it at the centre of the picture; a press inside the box then starts a drag,
 * moves shift it relative to the press point and stop at the picture's edges, and a release ends
 * it. The return values matter as much as the rectangle: a refused entry, a press outside or a
 * move without a drag answers false and leaves the box as it was.
 */
#include "camera/cutout_box.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// As tall as the "300*225" entry, so a box of that size has 175 pixels of play sideways and none
// up or down.
const QSize kPicture(400, 300);

TEST(CutoutBoxEntry, FirstNumberIsHeightSecondIsWidth)
{
    struct Case {
        const char *entry;
        std::optional<QSize> size;
    };
    // QSize takes the width first, so "160*120" must come out as QSize(120, 160). Spaces around
    // the numbers are accepted; a missing, zero, negative or third number and any other separator
    // give no size.
    const Case cases[] = {
        {"160*120", QSize(120, 160)},     {"176*144", QSize(144, 176)}, {"300*225", QSize(225, 300)},
        {" 300 * 225 ", QSize(225, 300)}, {"", std::nullopt},           {"160x120", std::nullopt},
        {"160*", std::nullopt},           {"*120", std::nullopt},       {"0*120", std::nullopt},
        {"-160*120", std::nullopt},       {"160*120*2", std::nullopt},  {"a*b", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CutoutBox::parseEntry(QString::fromUtf8(c.entry)), c.size) << c.entry;
    }
    const QStringList entries = CutoutBox::sizeEntries();
    EXPECT_EQ(entries, (QStringList{"160*120", "176*144", "300*225"}));
    EXPECT_TRUE(entries.contains(CutoutBox::defaultEntry()));
}

TEST(CutoutBoxEntry, UnreadableEntryKeepsBoxAndPlace)
{
    CutoutBox box(kPicture);
    ASSERT_TRUE(box.setEntry("160*120"));
    ASSERT_TRUE(box.press(box.rect().center()));
    // Moves the box off the centre first; otherwise a refused entry that still recentred it would
    // go unnoticed.
    box.move(box.rect().center() + QPoint(30, 20));
    const QRect before = box.rect();
    EXPECT_FALSE(box.setEntry("big"));
    EXPECT_EQ(box.rect(), before);
}

// Every entry, dragged far past each edge, stops flush with that edge and keeps its exact size.
TEST(CutoutBoxDrag, EachEdgeClampsFlush)
{
    struct Push {
        const char *name;
        QPoint delta;
    };
    // Each push is longer than the picture in its direction, so without clamping the box would end
    // up wholly outside.
    const Push pushes[] = {
        {"left", {-1000, 0}}, {"right", {1000, 0}},      {"up", {0, -1000}},
        {"down", {0, 1000}},  {"up-left", {-999, -999}}, {"down-right", {999, 999}},
    };
    for (const QString &entry : CutoutBox::sizeEntries()) {
        for (const Push &p : pushes) {
            SCOPED_TRACE(entry.toStdString() + " " + p.name);
            CutoutBox box(kPicture);
            ASSERT_TRUE(box.setEntry(entry));
            const QSize size = *CutoutBox::parseEntry(entry);
            const QPoint grip = box.rect().center();
            ASSERT_TRUE(box.press(grip));
            ASSERT_TRUE(box.move(grip + p.delta));
            const QRect r = box.rect();
            EXPECT_EQ(r.size(), size);
            EXPECT_TRUE(QRect(QPoint(0, 0), kPicture).contains(r));
            if (p.delta.x() < 0) {
                EXPECT_EQ(r.left(), 0);
            } else if (p.delta.x() > 0) {
                // left() + width() is used because QRect::right() is the last column inside: a box
                // 120 wide standing flush has left 280 and right() 399, not 400.
                EXPECT_EQ(r.left() + r.width(), kPicture.width());
            }
            if (p.delta.y() < 0) {
                EXPECT_EQ(r.top(), 0);
            } else if (p.delta.y() > 0) {
                EXPECT_EQ(r.top() + r.height(), kPicture.height());
            }
        }
    }
}

TEST(CutoutBoxDrag, FollowsThePointerInsideThePicture)
{
    CutoutBox box(kPicture);
    ASSERT_TRUE(box.setEntry("160*120"));
    const QRect start = box.rect();
    // Grips off the centre and off the corner, so a box that jumped to put either one under the
    // pointer would fail.
    const QPoint grip = start.topLeft() + QPoint(3, 4);
    ASSERT_TRUE(box.press(grip));
    box.move(grip + QPoint(25, -9));
    EXPECT_EQ(box.rect(), start.translated(25, -9));
    // Movement counts from the press, not from the last move.
    box.move(grip + QPoint(-17, 11));
    EXPECT_EQ(box.rect(), start.translated(-17, 11));
    box.release();
    EXPECT_FALSE(box.move(grip + QPoint(60, 60)));
    EXPECT_EQ(box.rect(), start.translated(-17, 11));
}

TEST(CutoutBoxDrag, PressOutsideTheBoxDoesNotDrag)
{
    CutoutBox box(kPicture);
    ASSERT_TRUE(box.setEntry("160*120"));
    const QRect r = box.rect();
    // One far point, then points just past the left, right, bottom and top sides. right() and
    // bottom() still belong to the box, so adding 1 gives the first pixel outside.
    const QPoint outside[] = {{0, 0},
                              {r.left() - 1, r.top()},
                              {r.right() + 1, r.bottom()},
                              {r.left(), r.bottom() + 1},
                              {r.right(), r.top() - 1}};
    for (const QPoint &p : outside) {
        EXPECT_FALSE(box.press(p)) << p.x() << "," << p.y();
        EXPECT_FALSE(box.dragging());
        EXPECT_FALSE(box.move(p + QPoint(50, 50)));
        EXPECT_EQ(box.rect(), r);
    }
    // The box's own corner pixels do grip it.
    for (const QPoint &p : {r.topLeft(), r.bottomRight()}) {
        EXPECT_TRUE(box.press(p));
        box.release();
    }
}

TEST(CutoutBoxDrag, SizeChangeRecentresAndNextDragStartsThere)
{
    // A box that was never dragged supplies the expected place for the size chosen mid-drag below.
    CutoutBox centred(kPicture);
    ASSERT_TRUE(centred.setEntry("176*144"));
    const QRect home = centred.rect();
    EXPECT_EQ(home.center(), QRect(QPoint(0, 0), kPicture).center());

    CutoutBox box(kPicture);
    ASSERT_TRUE(box.setEntry("300*225"));
    ASSERT_TRUE(box.press(box.rect().center()));
    box.move(box.rect().center() + QPoint(-500, 0));
    ASSERT_EQ(box.rect().left(), 0);
    // Changing the size mid-drag ends the drag and puts the box at the centre.
    ASSERT_TRUE(box.setEntry("176*144"));
    EXPECT_FALSE(box.dragging());
    EXPECT_EQ(box.rect(), home);
    // The second drag must count from the new press and the recentred box; anything left of the
    // first drag would shift the result.
    const QPoint grip = home.center();
    ASSERT_TRUE(box.press(grip));
    box.move(grip + QPoint(10, 10));
    EXPECT_EQ(box.rect(), home.translated(10, 10));
}

}  // namespace
