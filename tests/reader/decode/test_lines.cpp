/*
 * Checks the line walk, the sampling of pixels along a line, the clipped window copy and the flood
 * fill against results worked out by hand or recomputed from small images. The images are built
 * with padding bytes or boundary values that differ from their pixels, so a wrong stride or a
 * missed clip changes a result. Trace and Fill wrap the calls that write into caller-owned storage
 * and hand back plain vectors to compare. The last tests cut off memory at chosen allocations, so
 * the order in which lists and guards are set up there matters. Refused arguments are expected to
 * give -5 and failed allocations -4.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_alloc_guard.h"
#include "decode/lines.h"

namespace pyxora {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Runs the walk into a buffer filled with (-99, -99) and collects points up to the first one still
// holding that mark. A test line must therefore not pass through (-99, -99) itself.
Points Trace(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t count, int32_t capacity, int* rc)
{
    // Two places more than the capacity, so a write past the bound shows up as extra points in the
    // result instead of running off the buffer. A capacity of 0 or below still gets two places.
    std::vector<ImagePoint> buf(capacity > 0 ? capacity + 2 : 2, ImagePoint{-99, -99});
    *rc = TraceLinePoints(x0, y0, x1, y1, buf.data(), count, capacity);
    Points out;
    for (const ImagePoint& p : buf) {
        if (p.x == -99 && p.y == -99) break;
        out.emplace_back(p.x, p.y);
    }
    return out;
}

TEST(TraceLine, BresenhamModes)
{
    struct Case {
        int32_t x0, y0, x1, y1, count, capacity;
        Points want;
    };
    // With count 0 the walk stops at the end point: (0,0) to (3,1) takes max(3, 1) + 1 = 4 points.
    // A positive count fixes the number of points instead, even beyond the end, and capacity caps
    // both. The reversed line visits the same four pixels in the opposite order.
    const Case cases[] = {
        {0, 0, 3, 1, 0, 10, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 3, 1, 6, 6, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},  // past the end
        {0, 0, 3, 1, 6, 4, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},                  // capacity first
        {0, 0, 3, 1, 0, 3, {{0, 0}, {1, 0}, {2, 1}}},                          // end point dropped when out of room
        {0, 0, 3, 1, -1, 4, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, 0, 10, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, 0, 10, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},  // steep
        {0, 0, 2, -2, 0, 10, {{0, 0}, {1, -1}, {2, -2}}},       // tie: x steps
        {5, 5, 5, 5, 0, 10, {{5, 5}}},                          // a point
        {0, 0, 0, -3, 0, 10, {{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
        {0, 0, 9, 9, 0, 0, {}},
        {0, 0, 9, 9, 4, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " count " << c.count
                                        << " cap " << c.capacity);
        int rc = 0;
        Points got = Trace(c.x0, c.y0, c.x1, c.y1, c.count, c.capacity, &rc);
        // The return value is the number of points written, so a capacity of 0 or -1 gives 0 and
        // not an error code.
        EXPECT_EQ(rc, static_cast<int>(c.want.size()));
        EXPECT_EQ(got, c.want);
    }
    // A null buffer is refused although the coordinates, count and capacity are all usable.
    EXPECT_EQ(TraceLinePoints(0, 0, 1, 1, nullptr, 0, 5), -5);
}

TEST(TraceLine, LongLinesEndExactlyAtTheEndPoint)
{
    std::vector<ImagePoint> buf(2000);
    // One line in each of four quadrants, two of them steep or nearly diagonal. The longest needs
    // 1001 points, which leaves room in the buffer of 2000, so capacity never cuts a line short
    // here.
    const int32_t ends[][2] = {{1000, 3}, {-7, 999}, {-640, -479}, {333, -334}};
    for (const auto& e : ends) {
        const int n = TraceLinePoints(0, 0, e[0], e[1], buf.data(), 0, 2000);
        // The longer axis moves one pixel per point, so the count is its length plus the start
        // point: (333, -334) gives 335. This has to be an ASSERT, because n is used as an index
        // right below.
        ASSERT_EQ(n, std::max(std::abs(e[0]), std::abs(e[1])) + 1);
        EXPECT_EQ(buf[n - 1].x, e[0]);
        EXPECT_EQ(buf[n - 1].y, e[1]);
        for (int i = 1; i < n; ++i) {  // 8-connected steps
            ASSERT_LE(std::abs(buf[i].x - buf[i - 1].x), 1);
            ASSERT_LE(std::abs(buf[i].y - buf[i - 1].y), 1);
        }
    }
}

TEST(SampleLine, ReadsPixelsAndFillsOutside)
{
    // 4 x 3 image in rows of stride 5; pixel (x, y) = 10y + x.
    std::vector<uint8_t> img(15, 0xEE);
    // The fifth byte of each row keeps 0xEE (238), far above the largest pixel value of 23, so a
    // read that strays into the padding is visible.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) img[y * 5 + x] = static_cast<uint8_t>(10 * y + x);
    uint8_t values[8] = {};
    // Eight points from x = -2 to x = 5 in row 1. The two before the image and the two after it
    // get the fill value 200. At x = 4 the byte exists in memory but is padding, so the bound has
    // to be the width and not the stride.
    ASSERT_EQ(SampleAlongLine(img.data(), 4, 3, 5, -2, 1, 5, 1, values, 0, 8, 200), 8);
    const uint8_t want[8] = {200, 200, 10, 11, 12, 13, 200, 200};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], want[i]) << i;

    ImagePoint points[4];
    // A vertical line down column 0 starting one row above the image: the fill value 7 comes
    // first, then the pixels 0, 10 and 20.
    ASSERT_EQ(SampleAlongLineWithPoints(ImageView{img.data(), 4, 3, 5}, {0, -1}, {0, 2}, LineSampling{0, 4, 7}, points,
                                        values),
              4);
    const uint8_t wantColumn[4] = {7, 0, 10, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(values[i], wantColumn[i]) << i;
        EXPECT_EQ(points[i].x, 0);
        EXPECT_EQ(points[i].y, i - 1);  // the point outside is written too
    }
    // Fixed count past the end and the capacity bound.
    EXPECT_EQ(SampleAlongLine(img.data(), 4, 3, 5, 0, 0, 1, 0, values, 6, 3, 0), 3);

    // Null image, null values, zero width, null points and negative height are each refused on
    // their own, with the remaining arguments valid.
    EXPECT_EQ(SampleAlongLine(nullptr, 4, 3, 5, 0, 0, 1, 1, values, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(img.data(), 4, 3, 5, 0, 0, 1, 1, nullptr, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(img.data(), 0, 3, 5, 0, 0, 1, 1, values, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLineWithPoints(ImageView{img.data(), 4, 3, 5}, {0, 0}, {1, 1}, LineSampling{0, 4, 0}, nullptr,
                                        values),
              -5);
    EXPECT_EQ(SampleAlongLineWithPoints(ImageView{img.data(), 4, -3, 5}, {0, 0}, {1, 1}, LineSampling{0, 4, 0}, points,
                                        values),
              -5);
}

// Lines with both ends in the image are read a stretch at a time; every such line, in every
// direction and slope, must read the pixels at the points the walk itself visits.
TEST(SampleLine, LinesInsideTheImageReadTheWalksPixels)
{
    constexpr int kWidth = 23, kHeight = 17, kStride = 26;
    std::vector<uint8_t> img(kStride * kHeight, 0xEE);
    // The values wrap at 256, but neighbours still differ: by 7 sideways, 31 downwards, and 24 or
    // 38 diagonally. A read that is one pixel off therefore cannot match by chance.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) img[y * kStride + x] = static_cast<uint8_t>(7 * x + 31 * y);
    // All four corners plus inner points, paired with each other in both directions. Pairing a
    // point with itself gives the one-point line.
    const std::pair<int, int> ends[] = {{0, 0}, {22, 0}, {0, 16}, {22, 16}, {11, 8}, {3, 14}, {20, 2}, {12, 9}, {1, 8}};
    for (const auto& [x0, y0] : ends) {
        for (const auto& [x1, y1] : ends) {
            // The longest line has 23 points, so 64 never cuts one, while 5 makes the longer lines
            // stop partway.
            for (const int capacity : {64, 5}) {
                uint8_t values[64] = {}, reference[64] = {};
                ImagePoint points[64];
                const int n =
                    SampleAlongLine(img.data(), kWidth, kHeight, kStride, x0, y0, x1, y1, values, 0, capacity, 0);
                // This call supplies the coordinates of the walk. The comparison below goes
                // through them to the image itself, and reference only receives this call's own
                // samples.
                const int m = SampleAlongLineWithPoints(ImageView{img.data(), kWidth, kHeight, kStride}, {x0, y0},
                                                        {x1, y1}, LineSampling{0, capacity, 0}, points, reference);
                // The counts have to agree before the loop, which reads points[i] for every i
                // below n.
                ASSERT_EQ(n, m) << x0 << "," << y0 << " to " << x1 << "," << y1;
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(values[i], img[points[i].y * kStride + points[i].x])
                        << x0 << "," << y0 << " to " << x1 << "," << y1 << " at " << i;
                }
            }
        }
    }
}

TEST(CopyWindow, ClipsAtEveryEdge)
{
    // 10 x 8 image, stride 12, pixel (x, y) = 10y + x.
    std::vector<uint8_t> img(12 * 8, 0xEE);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) img[y * 12 + x] = static_cast<uint8_t>(10 * y + x);
    // Rebuilds the expected window cell by cell from the image formula. An ASSERT in here leaves
    // only the lambda, so the windows after a failed one are still checked.
    auto expectWindow = [&](int ww, int wh, int cx, int cy) {
        std::vector<uint8_t> win(ww * wh, 0);
        ASSERT_EQ(CopyImageWindow(win.data(), ww, wh, cx, cy, img.data(), 10, 8, 12, 255), 0);
        // Integer halves put the centre at column ww / 2. A width of 9 has four columns on each
        // side, while a width of 4 has two before the centre and one after: centred on x = 5 it
        // covers 3 to 6.
        const int left = cx - ww / 2, top = cy - wh / 2;
        for (int r = 0; r < wh; ++r) {
            for (int c = 0; c < ww; ++c) {
                const int x = left + c, y = top + r;
                // Pixel values end at 79, so neither the fill value 255 nor the 0xEE padding can
                // be mistaken for one.
                const bool inside = x >= 0 && x < 10 && y >= 0 && y < 8;
                ASSERT_EQ(win[r * ww + c], inside ? 10 * y + x : 255)
                    << ww << "x" << wh << " at " << cx << "," << cy << ": " << c << "," << r;
            }
        }
    };
    expectWindow(9, 9, 0, 0);    // the top-left 5 x 5 lands at column 4, row 4
    expectWindow(4, 3, 5, 4);    // fully inside
    // Covers columns 6 to 11 and rows 5 to 9, of which 4 columns and 3 rows lie in the image.
    expectWindow(6, 5, 9, 7);    // bottom-right corner
    expectWindow(20, 16, 5, 4);  // larger than the image
    // A window that misses the image is not an error: the call still returns 0 and every cell
    // holds the fill value.
    expectWindow(3, 3, -5, 2);   // fully outside
    expectWindow(3, 3, 2, 40);

    std::vector<uint8_t> win(81, 0);
    ASSERT_EQ(CopyImageWindow(win.data(), 9, 9, 0, 0, img.data(), 10, 8, 12, 255), 0);
    // The window starts at (-4, -4), so cell (4, 4) is pixel (0, 0) and cell (8, 8) is pixel (4,
    // 4), which is 44. Row 3 lies at y = -1 and is fill.
    EXPECT_EQ(win[4 * 9 + 4], 0);
    EXPECT_EQ(win[8 * 9 + 8], 44);
    EXPECT_EQ(win[3 * 9 + 8], 255);

    EXPECT_EQ(CopyImageWindow(nullptr, 3, 3, 0, 0, img.data(), 10, 8, 12, 0), -5);
    EXPECT_EQ(CopyImageWindow(win.data(), 3, 3, 0, 0, nullptr, 10, 8, 12, 0), -5);
    EXPECT_EQ(CopyImageWindow(win.data(), 0, 3, 0, 0, img.data(), 10, 8, 12, 0), -5);
    EXPECT_EQ(CopyImageWindow(win.data(), 3, -1, 0, 0, img.data(), 10, 8, 12, 0), -5);
    EXPECT_EQ(CopyImageWindow(win.data(), 3, 3, 0, 0, img.data(), 0, 8, 12, 0), -5);
}

// A fixture drawn as text: '#' boundary (255), '.' open (0), 'x' another value (60) that the row
// walks take, 'o' already the new value (128).
struct Drawing {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> px;
    // The width comes from the first row, so there must be at least one row and all rows need the
    // same length. The pixels are packed without padding.
    explicit Drawing(const std::vector<std::string>& rows)
    {
        height = static_cast<int32_t>(rows.size());
        width = static_cast<int32_t>(rows[0].size());
        for (const std::string& r : rows) {
            for (char ch : r) px.push_back(ch == '#' ? 255 : ch == 'x' ? 60 : ch == 'o' ? 128 : 0);
        }
    }
};

// What one fill leaves behind. The box holds least x, least y, greatest x and greatest y, with the
// greatest values inclusive.
struct FillResult {
    int rc;
    std::vector<ImagePoint> points;
    int32_t box[4];
    std::vector<uint8_t> image;
};

// Fills a copy of the drawing from (sx, sy) with new value 128 and boundary 255, leaving the
// drawing untouched so that it can be reused for the next seed.
FillResult Fill(const Drawing& d, int32_t sx, int32_t sy, int32_t stride = 0)
{
    // The default of 0, like any stride below the width, becomes the width, which gives rows
    // without padding.
    stride = std::max(stride, d.width);
    std::vector<uint8_t> img(static_cast<size_t>(stride) * d.height, 255);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) img[y * stride + x] = d.px[y * d.width + x];
    // The item size has to be that of ImagePoint, since the fill refuses a list made for another
    // size.
    GrowArray list;
    EXPECT_TRUE(GrowArrayInit(&list, sizeof(ImagePoint)));
    FillResult r{};
    r.rc = FloodFillRegion(img.data(), d.width, d.height, stride, sx, sy, 128, 255, &list, r.box);
    // The points are copied out before the list is freed, as its storage goes with it.
    r.points.assign(GrowArrayItems<ImagePoint>(list), GrowArrayItems<ImagePoint>(list) + list.count);
    GrowArrayFree(&list);
    r.image = std::move(img);
    return r;
}

// Collapses repeated points, so a set smaller than the list means that some pixel was listed
// twice.
std::set<std::pair<int32_t, int32_t>> Unique(const std::vector<ImagePoint>& pts)
{
    std::set<std::pair<int32_t, int32_t>> s;
    for (const ImagePoint& p : pts) s.emplace(p.x, p.y);
    return s;
}

TEST(FloodFill, RunEndsPushedInRowOrder)
{
    // The last place of every run of open values (here: not 0 and not 9) in row[from..to], in
    // the order of the row, on top of what the stack already holds.
    struct Case {
        const char* row;
        // Both bounds are inclusive, and from greater than to means an empty range.
        int32_t from, to;
        Points ends;
    } cases[] = {
        {"1100110", 0, 6, {{1, 7}, {5, 7}}},
        {"1111111", 0, 6, {{6, 7}}},  // a run to the end of the range ends there
        {"0909090", 0, 6, {}},        // nothing open
        {"1010101", 0, 6, {{0, 7}, {2, 7}, {4, 7}, {6, 7}}},
        {"1111111", 2, 4, {{4, 7}}},  // only the range is read
        {"1100110", 3, 2, {}},        // an empty range
        {"11011111111111111111011", 1, 22, {{1, 7}, {19, 7}, {22, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<uint8_t> row;
        // Each digit becomes its own value, so '0' and '9' are the two closed values of the
        // predicate below.
        for (const char* q = c.row; *q; ++q) row.push_back(static_cast<uint8_t>(*q - '0'));
        GrowStack stack;
        ASSERT_TRUE(GrowStackInit(&stack, sizeof(ImagePoint)));
        // A marker under the pushed points. It must still be there, unchanged, once they have been
        // popped.
        const ImagePoint below{-5, -5};
        ASSERT_TRUE(GrowStackPush(&stack, &below));
        ASSERT_TRUE(PushOpenRunEnds(&stack, row.data(), 7, c.from, c.to, [](uint8_t v) { return v != 0 && v != 9; }));
        Points got;
        ImagePoint p;
        while (GrowStackPop(&stack, &p)) got.emplace_back(p.x, p.y);
        // Guards the back() and pop_back() calls below, which need at least the marker.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::make_pair(-5, -5));
        got.pop_back();
        // The stack gives the last push first, so the points are reversed to compare them in row
        // order.
        std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, c.ends);
        GrowStackFree(&stack);
    }
}

TEST(FloodFill, ConvexBlobCountBoxAndCentroid)
{
    const Drawing d({
        "##########",
        "####..####",
        "###....###",
        "##......##",
        "###....###",
        "####..####",
        "##########",
    });
    FillResult r = Fill(d, 4, 3);
    // The rows hold 2 + 4 + 6 + 4 + 2 = 18 open pixels.
    ASSERT_EQ(r.rc, 18);
    ASSERT_EQ(r.points.size(), 18u);
    EXPECT_EQ(Unique(r.points).size(), 18u);
    EXPECT_EQ(r.box[0], 2);
    EXPECT_EQ(r.box[1], 1);
    EXPECT_EQ(r.box[2], 7);
    EXPECT_EQ(r.box[3], 5);
    double sx = 0, sy = 0;
    for (const ImagePoint& p : r.points) sx += p.x, sy += p.y;
    // The blob is symmetric: columns 2 to 7 average 4.5 and rows 1 to 5 average 3.
    EXPECT_DOUBLE_EQ(sx / r.rc, 4.5);
    EXPECT_DOUBLE_EQ(sy / r.rc, 3.0);
    // No stride was passed, so image and drawing share the same indexing.
    for (size_t i = 0; i < d.px.size(); ++i) EXPECT_EQ(r.image[i], d.px[i] == 0 ? 128 : 255);
}

// Non-convex shapes from every seed: each open pixel is filled and listed exactly once, and the
// diagonal contact joins the two squares.
TEST(FloodFill, NonConvexShapesFromEverySeed)
{
    // The first three are closed in by boundary pixels and force the fill to turn back up or down
    // around walls. The last is open at the top and right image edges, and its two parts touch
    // only diagonally, at (2, 1) and (3, 2).
    const std::vector<std::vector<std::string>> shapes = {
        {
            "#########",
            "#..###..#",
            "#..###..#",
            "#..###..#",
            "#.......#",
            "#########",
        },
        {
            "#########",
            "#.......#",
            "#.#####.#",
            "#.#...#.#",
            "#.#.#.#.#",
            "#...#...#",
            "#########",
        },
        {
            "###########",
            "#.........#",
            "#.#######.#",
            "#.#.....#.#",
            "#.#.###.#.#",
            "#.#.#.#.#.#",
            "#...#...#.#",
            "#########.#",
            "#.........#",
            "###########",
        },
        {
            "#......",
            "#..####",
            "###..##",
            "###..##",
            "#######",
        },
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Drawing d(shapes[s]);
        // Each shape is one connected region, so whichever open pixel is the seed, the fill has to
        // reach this same total.
        int open = 0;
        for (uint8_t v : d.px) open += v == 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                if (d.px[y * d.width + x] != 0) continue;
                SCOPED_TRACE(testing::Message() << "shape " << s << " seed " << x << "," << y);
                FillResult r = Fill(d, x, y, d.width + 3);
                ASSERT_EQ(r.rc, open);
                ASSERT_EQ(r.points.size(), static_cast<size_t>(open));
                ASSERT_EQ(Unique(r.points).size(), static_cast<size_t>(open));
                for (int yy = 0; yy < d.height; ++yy)
                    for (int xx = 0; xx < d.width; ++xx)
                        ASSERT_EQ(r.image[yy * (d.width + 3) + xx], d.px[yy * d.width + xx] == 0 ? 128 : 255);
            }
        }
    }
}

TEST(FloodFill, RowWalksTakeEveryValueButTheBoundary)
{
    // No boundary in the seed's row: the whole row is filled, other values included.
    FillResult row = Fill(Drawing({".x.o."}), 2, 0);
    // The count takes in the pixel of value 60 and also the one that already held 128, because the
    // walk stops only at the boundary value.
    EXPECT_EQ(row.rc, 5);
    EXPECT_EQ(row.image, std::vector<uint8_t>(5, 128));
    EXPECT_EQ(row.box[0], 0);
    EXPECT_EQ(row.box[2], 4);
    // A seed that already holds the new value fills nothing.
    FillResult done = Fill(Drawing({"oo#..", "#####"}), 0, 0);
    EXPECT_EQ(done.rc, 0);
    EXPECT_TRUE(done.points.empty());
    EXPECT_EQ(done.box[0], 5);  // the empty box: least = size, greatest = 0
    EXPECT_EQ(done.box[1], 2);
    EXPECT_EQ(done.box[2], 0);
    EXPECT_EQ(done.box[3], 0);
}

TEST(FloodFill, BadArgumentsAndMissingMemory)
{
    const Drawing d({"....", "....", "...."});
    std::vector<uint8_t> img = d.px;
    int32_t box[4];
    // The seeds lie just outside: x = 4 is one past the last column, y = -1 is above the first row
    // and y = 3 is one past the last.
    EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 4, 0, 128, 255, nullptr, box), -5);
    EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 0, -1, 128, 255, nullptr, box), -5);
    EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 0, 3, 128, 255, nullptr, box), -5);
    EXPECT_EQ(FloodFillRegion(nullptr, 4, 3, 4, 0, 0, 128, 255, nullptr, box), -5);
    // Its items are one byte in size, not a point, so the fill must refuse it before adding
    // anything.
    GrowArray wrong;
    ASSERT_TRUE(GrowArrayInit(&wrong, 1));
    EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 0, 0, 128, 255, &wrong, box), -5);
    GrowArrayFree(&wrong);
    EXPECT_EQ(img, d.px);  // nothing written

    {
        coretest::FailingAllocator fail;  // the stack cannot be made
        EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 0, 0, 128, 255, nullptr, box), -4);
    }
    // The point list cannot grow past its first 50 points while the stack still can.
    std::vector<uint8_t> wide(60 * 2, 0);
    GrowArray list;
    // Made before the guard below, so that the single allocation it lets through is left for the
    // stack.
    ASSERT_TRUE(GrowArrayInit(&list, sizeof(ImagePoint)));
    {
        coretest::FailingAllocator fail(1);  // the stack's storage only
        EXPECT_EQ(FloodFillRegion(wide.data(), 60, 2, 60, 0, 0, 128, 255, &list, box), -4);
    }
    // The 60-pixel row needs more than the first 50 places. The points gathered before the failure
    // stay in the list, which the caller still has to free.
    EXPECT_EQ(list.count, 50u);
    GrowArrayFree(&list);
    // One row walk over a comb pushes 61 seeds at once; the stack cannot grow past its first 50.
    std::string teeth;
    // Sixty pairs of open and boundary plus a final open pixel make a row 121 wide with 61
    // separate runs, each of which needs its own seed.
    for (int i = 0; i < 61; ++i) teeth += i == 60 ? "." : ".#";
    const Drawing comb({std::string(teeth.size(), '.'), teeth});
    std::vector<uint8_t> combImage = comb.px;
    {
        coretest::FailingAllocator fail(1);  // the stack's first storage only
        EXPECT_EQ(FloodFillRegion(combImage.data(), comb.width, 2, comb.width, 0, 0, 128, 255, nullptr, box), -4);
    }
    // Starts again from the unfilled drawing, since the run that gave up may have written 128
    // already, and a seed holding 128 fills nothing.
    combImage = comb.px;
    // The same comb succeeds once the stack can grow: 121 pixels in the upper row and 61 teeth
    // make 182. The box may be null as well as the list.
    EXPECT_EQ(FloodFillRegion(combImage.data(), comb.width, 2, comb.width, 0, 0, 128, 255, nullptr, nullptr),
              comb.width + 61);
    // Without a list every pixel is still counted.
    EXPECT_EQ(FloodFillRegion(img.data(), 4, 3, 4, 1, 1, 128, 255, nullptr, nullptr), 12);
}

}  // namespace
}  // namespace pyxora
