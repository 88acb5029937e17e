// The rights text the role editor writes and reads back.

#include "app/rights.h"

#include <gtest/gtest.h>

// Position p sets character p-1 of a text that is 16 characters long, even for an empty list. {13,
// 4} therefore puts a "1" at the 4th and 13th characters, and the order of the list makes no
// difference.
TEST(RoleRights, ComposeSetsOnlyTheBoxesPositions)
{
    QList<int> all;
    for (const Rights::RoleBox &b : Rights::kRoleBoxes) all << b.pos;
    const struct {
        QList<int> positions;
        const char *want;
    } cases[] = {
        {{2}, "0100000000000000"},
        {all, "0111111111111000"},
        {{}, "0000000000000000"},
        {{13, 4}, "0001000000001000"},
        // Positions no box owns stay "0".
        {{0, 1, 14, 15, 16, 17, -3}, "0000000000000000"},
    };
    for (const auto &c : cases) EXPECT_EQ(Rights::compose(c.positions), QLatin1String(c.want));
}

TEST(RoleRights, BoxesAreTickedOnlyByAnExactOne)
{
    // The two readings differ on anything but "0" and "1". A box is ticked only by an exact "1",
    // while a right is refused only by an exact "0". "01" has no third character, so position 3
    // opens unticked yet counts as granted.
    const struct {
        const char *rights;
        int pos;
        bool checked;
        bool granted;
    } cases[] = {
        {"0100000000000000", 2, true, true},
        {"0100000000000000", 3, false, false},
        {"0120000000000000", 3, false, true},  // a "2" grants but opens cleared
        {"01", 3, false, true},
        {"", 2, false, true},
        {"0111111111111000", 13, true, true},
        {"0111111111111000", 14, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rights) + " @" + std::to_string(c.pos));
        EXPECT_EQ(Rights::boxChecked(QLatin1String(c.rights), c.pos), c.checked);
        EXPECT_EQ(Rights::granted(QLatin1String(c.rights), c.pos), c.granted);
    }
}

TEST(RoleRights, TheTwelveBoxesArePositionsTwoToThirteenWithTheirNames)
{
    ASSERT_EQ(Rights::kRoleBoxes.size(), 12u);
    // Index i holds position i + 2, so entry 6 is position 8 and entry 11 is position 13.
    for (size_t i = 0; i < Rights::kRoleBoxes.size(); ++i) EXPECT_EQ(Rights::kRoleBoxes[i].pos, int(i) + 2);
    EXPECT_STREQ(Rights::kRoleBoxes[0].objectName, "CheckBox1");
    EXPECT_STREQ(Rights::kRoleBoxes[6].caption, "会议管理");
    EXPECT_STREQ(Rights::kRoleBoxes[11].objectName, "chkSmstemplate");
}
