#include "util/paging.h"

#include <gtest/gtest.h>

namespace {

TEST(Paging, PageCount)
{
    const struct {
        int rows, perPage, pages;
    } cases[] = {
        {0, 50, 0},
        {1, 50, 1},
        {50, 50, 1},
        {51, 50, 2},
        {100, 50, 2},
        {101, 50, 3},
        {7, 3, 3},
        {6, 3, 2},
        {1, 1, 1},
        // A failed count (negative) or an unusable page size gives no pages rather than a phantom one.
        {-1, 50, 0},
        {-51, 50, 0},
        {10, 0, 0},
        {10, -5, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(util::pageCount(c.rows, c.perPage), c.pages) << c.rows << "/" << c.perPage;
    // The default page size is the desk's one.
    static_assert(util::RowsPerPage == 50);
    EXPECT_EQ(util::pageCount(101), 3);
}

}  // namespace
