// The code desk's GUI-free pieces: the per-category panel, paging, filter choices, pictures and the
// sign-in time cell.

#include "signin/sign_panel.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

using namespace SignPanel;

// Each started pair of categories takes 30, and there is at least one line: 3 categories need two
// lines, so 60, while 0 still gives 30.
TEST(SignPanel, CategoryPanelHeightTakesTwoCategoriesALine)
{
    const struct {
        int count;
        int height;
    } cases[] = {{0, 30}, {1, 30}, {2, 30}, {3, 60}, {4, 60}, {5, 90}, {6, 90}, {7, 120}};
    for (const auto &c : cases) EXPECT_EQ(categoryPanelHeight(c.count), c.height) << "count " << c.count;
}

TEST(SignPanel, CategoryPanelTextPutsTwoCategoriesOnEachLine)
{
    // Each entry is a name, its total and its signed count. The names have 2, 4, 8, 11 and 3
    // characters, to cover padding below, at and above the limit of 8, and five entries leave the
    // last line half filled.
    const QList<CategoryCount> five = {{QStringLiteral("嘉宾"), 10, 3},
                                       {QStringLiteral("工作人员"), 4, 4},
                                       {QStringLiteral("八个字的类别名称"), 7, 0},
                                       {QStringLiteral("超过八个字的类别名称啊"), 0, 0},
                                       {QStringLiteral("VIP"), 2, 1}};
    const QString text = categoryPanelText(five);

    // Three lines with an empty line between them; an odd count ends on the three-space separator.
    const QStringList lines = text.split(QStringLiteral("\n\n"));
    // Fatal, because lines[0] and lines[1] are read below.
    ASSERT_EQ(lines.size(), 3);
    // "VIP" lacks 5 of 8 characters, so 10 spaces follow it; 2 in total less 1 signed leaves 1 not
    // signed.
    EXPECT_TRUE(text.endsWith(QStringLiteral("VIP】") + QString(10, QLatin1Char(' ')) +
                              QStringLiteral("参会人数：  2  已签到人数：  1  未签到人数：  1   ")))
        << text.toStdString();
    // No three line breaks in a row, so the gap between lines is never more than one empty line.
    EXPECT_FALSE(text.contains(QLatin1Char('\n') + QStringLiteral("\n\n")));

    // First line: both categories, the first padded by two spaces per missing character, joined by
    // three spaces; the not-signed count is the difference.
    EXPECT_EQ(lines[0], QStringLiteral("【嘉宾】") + QString(12, QLatin1Char(' ')) +
                            QStringLiteral("参会人数：  10  已签到人数：  3  未签到人数：  7   【工作人员】") +
                            QString(8, QLatin1Char(' ')) +
                            QStringLiteral("参会人数：  4  已签到人数：  4  未签到人数：  0"));
    // Names of 8 characters or more get no padding.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("【八个字的类别名称】参会人数：  7")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("   【超过八个字的类别名称啊】参会人数：  0")));

    // No categories give no text at all, though the panel keeps the height of one line.
    EXPECT_TRUE(categoryPanelText({}).isEmpty());
}

TEST(SignPanel, PagingFollowsTheButtons)
{
    // Pages count from 1, and a move stops at either end: Next on page 3 of 3 stays at 3. With 0
    // pages Next and Last still give 1, not 0.
    const struct {
        PageMove move;
        int current, pages, expected;
    } cases[] = {
        {PageMove::First, 3, 3, 1},    {PageMove::First, 1, 3, 1}, {PageMove::Previous, 3, 3, 2},
        {PageMove::Previous, 1, 3, 1}, {PageMove::Next, 2, 3, 3},  {PageMove::Next, 3, 3, 3},
        {PageMove::Next, 1, 0, 1},     {PageMove::Last, 1, 3, 3},  {PageMove::Last, 3, 3, 3},
        {PageMove::Last, 1, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(movePage(c.move, c.current, c.pages), c.expected)
            << static_cast<int>(c.move) << " from " << c.current << " of " << c.pages;
}

TEST(SignPanel, FilterChoices)
{
    EXPECT_EQ(filterCaptions(),
              (QStringList{QStringLiteral("显示全部"), QStringLiteral("只显示签到"), QStringLiteral("只显示未签到")}));
    EXPECT_EQ(filterAt(0), SignFilter::All);
    EXPECT_EQ(filterAt(1), SignFilter::SignedOnly);
    EXPECT_EQ(filterAt(2), SignFilter::UnsignedOnly);
    // An index outside the three choices falls back to showing everyone. Qt's combo boxes report
    // -1 when nothing is selected.
    EXPECT_EQ(filterAt(-1), SignFilter::All);
    EXPECT_EQ(filterAt(3), SignFilter::All);
}

TEST(SignPanel, PictureFromBlob)
{
    // Width and height differ, so swapped sides would be noticed. Only the size is compared later,
    // as JPEG does not keep exact pixels.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "JPG"));

    const Picture good = readPicture(jpeg);
    EXPECT_EQ(good.image.size(), QSize(8, 6));
    EXPECT_TRUE(good.caption.isEmpty());

    // No bytes, bytes in no picture format, and a JPEG cut to 10 bytes must all end the same way:
    // a null image with a caption to show in its place.
    for (const QByteArray &bad : {QByteArray(), QByteArray("not a picture"), jpeg.left(10)}) {
        const Picture p = readPicture(bad);
        EXPECT_TRUE(p.image.isNull()) << bad.size();
        EXPECT_EQ(p.caption, QStringLiteral("无照片"));
    }
}

TEST(SignPanel, SignTimeCell)
{
    // Single-digit parts show that each is padded to two digits.
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(signTimeCell(true, t), QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(signTimeCell(true, QStringLiteral("2026-03-04 05:06:07")), QStringLiteral("2026-03-04 05:06:07"));
    // Stored text may use the "T" form with milliseconds; the cell shows a space and drops the
    // fraction.
    EXPECT_EQ(signTimeCell(true, QStringLiteral("2026-03-04T05:06:07.250")), QStringLiteral("2026-03-04 05:06:07"));
    // The signed flag decides first: a valid time stays hidden for someone not signed in.
    EXPECT_EQ(signTimeCell(false, t), QString());
    // Signed but without a stored time gives an empty cell.
    EXPECT_EQ(signTimeCell(true, QVariant()), QString());
}
