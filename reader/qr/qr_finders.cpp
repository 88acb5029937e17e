// Finder patterns: row and column scans for the 1:1:3:1:1 run sequence, clusters grown along the
// labelled run ends, and each finder confirmed by filling its dark centre in a window.
#include "qr/qr_finders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decode/lines.h"
#include "qr/qr_candidates.h"

namespace pyxora {
namespace {

constexpr uint8_t kVisited = 0x01;
constexpr size_t kLabelSlack = 8;
constexpr uint8_t kRowFirst = 0x80;
constexpr uint8_t kRowLast = 0x40;
constexpr uint8_t kColFirst = 0x20;
constexpr uint8_t kColLast = 0x10;

struct RunHit {
    int32_t start[5];
    int32_t end;   // exclusive end of the fifth run
    int32_t line;  // row of a row hit, column of a column hit
};

struct Cluster {
    bool used = false;
    int32_t lines = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    RunHit hit{};
};

struct Span {
    int32_t x, y;
};

struct Scan {
    const uint8_t* binary;
    int32_t width, height, stride;
    // Labels of the row scan (row after row, stride apart) and of the column scan (column after
    // column, height apart), so that following a cluster from line to line reads neighbouring
    // bytes. The visited mark is one for both: the positions the row grouping marks are carried
    // into the column labels before the column scan writes its own.
    std::vector<uint8_t> labels, colLabels;
    // Both label planes are all zero: the last scan cleared the places it labelled. (Planes are
    // at least the size of the image scanned, and may be larger.)
    bool labelsClear = false;
    std::vector<ImagePoint> rowVisited;
    std::vector<RunHit> rowHits, colHits;
    std::vector<Cluster> rowClusters, colClusters;
    std::vector<uint8_t> scratch;  // window being filled
    std::vector<Span> stack;       // seeds of the fill
    std::vector<uint32_t> cellItems;
    // Line buffers of the scan.
    std::vector<int32_t> runs, starts, passing;
    std::vector<uint8_t> columns, columnMin;
};

// Buffers of an image's size are kept from one frame to the next by the thread: a camera thread
// decodes frame after frame, and on a frame of noise fresh buffers cost about as much in page
// faults as the scan itself. Buffers of images far above a camera frame are not kept.
constexpr size_t kKeptScanBytes = size_t{2} << 20;

Scan& ThreadScan()
{
    thread_local Scan scan{};
    return scan;
}

bool Dark(const Scan& s, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < s.width && y < s.height && s.binary[static_cast<size_t>(y) * s.stride + x] == 0;
}

// The 1:1:3:1:1 test of five runs (dark, light, dark, light, dark) with s = r1 + r2 + r3: s within
// 5 x limit, each outer run between s/40 and 3s/5, the middle run at least 2s/5. Every test is
// evaluated and the results combined without a branch: on noise and text, runs pass or fail them
// at random.
inline bool FinderRatios(const int32_t* r, int32_t limit)
{
    const int64_t s = static_cast<int64_t>(r[1]) + r[2] + r[3];
    bool ok = (40 * static_cast<int64_t>(r[2]) >= 16 * s) & (s <= 5 * static_cast<int64_t>(limit));
    for (int i : {0, 1, 3, 4}) {
        const int64_t v = 40 * static_cast<int64_t>(r[i]);
        ok &= (v >= s) & (v <= 24 * s);
    }
    return ok;
}

// Scans one line (row or column) and records hits and labels.
void ScanLine(Scan& s, const uint8_t* line, int32_t length, int32_t limit, int32_t index, bool rows,
              std::vector<int32_t>& runs, std::vector<int32_t>& starts)
{
    const int count = RunLengths(line, length, runs.data(), starts.data());
    if (count <= 4) return;
    // The run positions that pass, listed without a branch per position: first those whose
    // middle run is long enough (the cheap test that turns away most runs of noise and text),
    // then those of them that pass every test.
    int32_t* passing = s.passing.data();
    int middle = 0;
    for (int k = 0; k + 4 < count; k += 2) {
        const int64_t r2 = runs[k + 2], sum = static_cast<int64_t>(runs[k + 1]) + r2 + runs[k + 3];
        passing[middle] = k;
        middle += 40 * r2 >= 16 * sum ? 1 : 0;
    }
    int found = 0;
    for (int h = 0; h < middle; ++h) {
        const int k = passing[h];
        passing[found] = k;
        found += FinderRatios(&runs[k], limit) ? 1 : 0;
    }
    for (int h = 0; h < found; ++h) {
        const int k = passing[h];
        RunHit hit{};
        for (int r = 0; r < 5; ++r) hit.start[r] = starts[k + r];
        hit.end = starts[k + 4] + runs[k + 4];
        hit.line = index;
        const int32_t first = starts[k + 2];
        const int32_t last = starts[k + 2] + runs[k + 2] - 1;
        if (rows) {
            s.rowHits.push_back(hit);
            s.labels[static_cast<size_t>(index) * s.stride + first] = kRowFirst;
            s.labels[static_cast<size_t>(index) * s.stride + last] = kRowLast;
        } else {
            s.colHits.push_back(hit);
            s.colLabels[static_cast<size_t>(index) * s.height + first] = kColFirst;
            s.colLabels[static_cast<size_t>(index) * s.height + last] = kColLast;
        }
    }
}

// Follows a label into the next line, whose labels are `labels` and `limit` long: the position
// itself, then -1, -2, +1, +2.
bool Follow(const uint8_t* labels, int32_t limit, int32_t* pos, uint8_t label)
{
    const int32_t at = *pos;
    if (std::endian::native == std::endian::little && at >= 2 && at + 2 < limit) {
        // The five places at once, without a branch per place: one bit per labelled place (bit k
        // for at - 2 + k), and the step to take for each pattern of bits, the order above kept.
        static const int8_t kStep[32] = {0, -2, -1, -1, 0, 0, 0, 0, 1, -2, -1, -1, 0, 0, 0, 0,
                                         2, -2, -1, -1, 0, 0, 0, 0, 1, -2, -1, -1, 0, 0, 0, 0};
        uint64_t word = 0;
        std::memcpy(&word, labels + at - 2, 8);  // the planes' slack keeps this inside
        const uint64_t marked = (word & (uint64_t{0x0101010101} * label)) >> std::countr_zero(label);
        const uint32_t bits = static_cast<uint32_t>((marked & 1) | ((marked >> 7) & 2) | ((marked >> 14) & 4) |
                                                    ((marked >> 21) & 8) | ((marked >> 28) & 16));
        *pos = at + kStep[bits];
        return bits != 0;
    }
    static const int kSteps[5] = {0, -1, -2, 1, 2};
    for (int step : kSteps) {
        const int32_t p = at + step;
        if (p < 0 || p >= limit) continue;
        if (labels[p] & label) {
            *pos = p;
            return true;
        }
    }
    return false;
}

template<bool kRows>
void GroupHits(Scan& s)
{
    const std::vector<RunHit>& hits = kRows ? s.rowHits : s.colHits;
    std::vector<Cluster>& clusters = kRows ? s.rowClusters : s.colClusters;
    constexpr uint8_t firstLabel = kRows ? kRowFirst : kColFirst;
    constexpr uint8_t lastLabel = kRows ? kRowLast : kColLast;
    const int32_t lineLimit = kRows ? s.height : s.width;
    const int32_t lineLength = kRows ? s.width : s.height;
    const size_t lineStride = kRows ? static_cast<size_t>(s.stride) : static_cast<size_t>(s.height);
    uint8_t* labels = kRows ? s.labels.data() : s.colLabels.data();
    auto lineAt = [&](int32_t line) { return labels + static_cast<size_t>(line) * lineStride; };
    auto visit = [&](int32_t line, int32_t pos) {
        lineAt(line)[pos] |= kVisited;
        if (kRows) s.rowVisited.push_back({pos, line});
    };
    for (const RunHit& hit : hits) {
        int32_t p1 = hit.start[2];
        int32_t p2 = hit.start[3] - 1;
        if ((lineAt(hit.line)[p1] & kVisited) || (lineAt(hit.line)[p2] & kVisited)) continue;
        visit(hit.line, p1);
        visit(hit.line, p2);
        int32_t lines = 1;
        int32_t w1 = p1, w2 = p2;
        int32_t line = hit.line;
        while (line + 1 < lineLimit) {
            int32_t q1 = p1, q2 = p2;
            const uint8_t* next = lineAt(line + 1);
            if (!Follow(next, lineLength, &q1, firstLabel)) break;
            if (!Follow(next, lineLength, &q2, lastLabel)) break;
            ++line;
            p1 = q1;
            p2 = q2;
            if (p2 - p1 > w2 - w1) {
                w1 = p1;
                w2 = p2;
            }
            visit(line, p1);
            visit(line, p2);
            ++lines;
        }
        if (static_cast<int64_t>(lines) * 10 < hit.end - hit.start[0]) continue;
        Cluster c;
        c.lines = lines;
        c.hit = hit;
        if (kRows) {
            c.left = w1;
            c.right = w2;
            c.top = hit.line;
            c.bottom = line;
        } else {
            c.left = hit.line;
            c.right = line;
            c.top = w1;
            c.bottom = w2;
        }
        clusters.push_back(c);
    }
}

// Clears the places of both label planes a scan wrote: the ends of the middle runs of its hits,
// and the row scan's visited marks carried into the column plane.
void ClearLabels(Scan& s)
{
    for (const RunHit& hit : s.rowHits) {
        uint8_t* line = s.labels.data() + static_cast<size_t>(hit.line) * s.stride;
        line[hit.start[2]] = 0;
        line[hit.start[3] - 1] = 0;
    }
    for (const RunHit& hit : s.colHits) {
        uint8_t* line = s.colLabels.data() + static_cast<size_t>(hit.line) * s.height;
        line[hit.start[2]] = 0;
        line[hit.start[3] - 1] = 0;
    }
    for (const ImagePoint& v : s.rowVisited) s.colLabels[static_cast<size_t>(v.x) * s.height + v.y] = 0;
    s.labelsClear = true;
}

bool BoxesOverlap(const Cluster& a, const Cluster& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Fill {
    QrWindow window;
    int32_t count = 0;
    int32_t box[4] = {0, 0, 0, 0};
    int64_t sumX = 0, sumY = 0;
};

// Fills the 8-connected region of non-light pixels around (sx, sy) of a w x h window with 127,
// keeping the pixel count, the coordinate sums and the box. A region that reaches the window's
// border is of no use to the caller: the fill stops there and returns false.
bool FillRegionInside(uint8_t* px, int32_t w, int32_t h, int32_t sx, int32_t sy, std::vector<Span>& stack, Fill* f)
{
    constexpr uint8_t kLight = 255, kFilled = 127;
    auto open = [](uint8_t v) { return v != kLight && v != kFilled; };
    int32_t least[2] = {w, h}, greatest[2] = {-1, -1};
    int64_t count = 0, sumX = 0, sumY = 0;
    // The seeds are stack[0 .. top); room is made before each row's seeds are written.
    size_t top = 0;
    auto room = [&](size_t more) {
        if (stack.size() < top + more) stack.resize(std::max(2 * stack.size(), top + more));
    };
    room(1);
    stack[top++] = {sx, sy};
    // The seed itself is taken whatever its value; every other pixel only when open.
    bool first = true;
    while (top > 0) {
        const Span p = stack[--top];
        uint8_t* row = px + static_cast<size_t>(p.y) * w;
        if (!first && !open(row[p.x])) continue;
        first = false;
        int32_t left = p.x, right = p.x;
        while (left > 0 && open(row[left - 1])) --left;
        while (right + 1 < w && open(row[right + 1])) ++right;
        if (left == 0 || right == w - 1 || p.y == 0 || p.y == h - 1) return false;
        std::memset(row + left, kFilled, static_cast<size_t>(right - left + 1));
        const int64_t n = right - left + 1;
        count += n;
        sumX += n * (left + right) / 2;
        sumY += n * p.y;
        least[0] = std::min(least[0], left);
        greatest[0] = std::max(greatest[0], right);
        least[1] = std::min(least[1], p.y);
        greatest[1] = std::max(greatest[1], p.y);
        for (int32_t ny : {p.y + 1, p.y - 1}) {
            const uint8_t* next = px + static_cast<size_t>(ny) * w;
            room(static_cast<size_t>(right - left + 3));
            // A seed at the start of every open run, kept without a branch (on noise runs start at
            // random); diagonal neighbours join the region.
            bool inRun = false;
            for (int32_t x = left - 1; x <= right + 1; ++x) {
                const bool o = open(next[x]);
                stack[top] = {x, ny};
                top += (o && !inRun) ? 1 : 0;
                inRun = o;
            }
        }
    }
    f->count = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    f->sumX = sumX;
    f->sumY = sumY;
    f->box[0] = least[0];
    f->box[1] = least[1];
    f->box[2] = greatest[0];
    f->box[3] = greatest[1];
    return true;
}

// Copies a window centred on (cx, cy) into the scan's scratch buffer and fills its centre with
// 127. False on a failed fill or a fill reaching the window border; on success the window is moved
// into f.
bool FillCentre(Scan& s, int32_t cx, int32_t cy, int32_t ww, int32_t wh, Fill* f)
{
    if (ww <= 0 || wh <= 0) return false;
    s.scratch.resize(static_cast<size_t>(ww) * wh);
    if (CopyImageWindow(s.scratch.data(), ww, wh, cx, cy, s.binary, s.width, s.height, s.stride, 255) != 0)
        return false;
    if (!FillRegionInside(s.scratch.data(), ww, wh, ww / 2, wh / 2, s.stack, f)) return false;
    f->window.pixels = s.scratch;
    f->window.width = ww;
    f->window.height = wh;
    f->window.left = cx - ww / 2;
    f->window.top = cy - wh / 2;
    return true;
}

bool FillClearOfBorders(const Fill& f)
{
    return f.box[0] > 0 && f.box[1] > 0 && f.box[2] < f.window.width - 1 && f.box[3] < f.window.height - 1;
}

uint8_t WindowAt(const QrWindow& w, int32_t x, int32_t y)
{
    const int32_t wx = x - w.left, wy = y - w.top;
    if (wx < 0 || wy < 0 || wx >= w.width || wy >= w.height) return 0;
    return w.pixels[static_cast<size_t>(wy) * w.width + wx];
}

bool InWindow(const QrWindow& w, int32_t x, int32_t y)
{
    const int32_t wx = x - w.left, wy = y - w.top;
    return wx >= 0 && wy >= 0 && wx < w.width && wy < w.height;
}

void AppendFinder(Fill& f, double weight, std::vector<QrFinder>* finders, std::vector<QrWindow>* windows)
{
    QrFinder q;
    const int64_t n = f.count;
    const int64_t fx = (n + 512 * f.sumX) / (2 * n);
    const int64_t fy = (n + 512 * f.sumY) / (2 * n);
    q.cx256 = static_cast<int32_t>(static_cast<int64_t>(f.window.left) * 256 + fx);
    q.cy256 = static_cast<int32_t>(static_cast<int64_t>(f.window.top) * 256 + fy);
    q.cx = static_cast<int32_t>(f.window.left + (fx + 128) / 256);
    q.cy = static_cast<int32_t>(f.window.top + (fy + 128) / 256);
    q.left = f.window.left + f.box[0];
    q.top = f.window.top + f.box[1];
    q.right = f.window.left + f.box[2];
    q.bottom = f.window.top + f.box[3];
    q.weight = weight;
    q.joined = weight < 1.0 ? 1 : 0;
    q.fill = f.count;
    q.window = static_cast<int32_t>(windows->size());
    windows->push_back(std::move(f.window));
    finders->push_back(q);
}

void PairClusters(Scan& s, std::vector<QrFinder>* finders, std::vector<QrWindow>* windows, QrDeadline* deadline)
{
    // Row clusters of two lines or more are listed by the 16 x 16 cells their boxes cover, so that
    // a column cluster meets only its neighbours, still in the row clusters' order.
    constexpr int32_t kCell = 16;
    const int32_t cellsX = s.width / kCell + 1, cellsY = s.height / kCell + 1;
    std::vector<uint32_t> cellStart(static_cast<size_t>(cellsX) * cellsY + 1, 0);
    auto cellRange = [&](const Cluster& c, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
        *x0 = std::clamp(c.left, 0, s.width - 1) / kCell;
        *x1 = std::clamp(c.right, 0, s.width - 1) / kCell;
        *y0 = std::clamp(c.top, 0, s.height - 1) / kCell;
        *y1 = std::clamp(c.bottom, 0, s.height - 1) / kCell;
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> fillAt;
        if (pass == 1) {
            for (size_t i = 1; i < cellStart.size(); ++i) cellStart[i] += cellStart[i - 1];
            fillAt.assign(cellStart.begin(), cellStart.end() - 1);
            s.cellItems.resize(cellStart.back());
        }
        for (size_t r = 0; r < s.rowClusters.size(); ++r) {
            const Cluster& row = s.rowClusters[r];
            if (row.lines < 2) continue;
            int32_t x0, y0, x1, y1;
            cellRange(row, &x0, &y0, &x1, &y1);
            for (int32_t cy = y0; cy <= y1; ++cy)
                for (int32_t cx = x0; cx <= x1; ++cx) {
                    const size_t cell = static_cast<size_t>(cy) * cellsX + cx;
                    if (pass == 0)
                        ++cellStart[cell + 1];
                    else
                        s.cellItems[fillAt[cell]++] = static_cast<uint32_t>(r);
                }
        }
    }
    std::vector<uint32_t> near;
    size_t checked = 0;
    for (Cluster& col : s.colClusters) {
        if ((++checked & 15) == 0 && deadline && deadline->Expired()) return;
        // A finder's centre is three modules across, so even at a pixel per module it is crossed by
        // more than one scan line; single-line clusters (noise) are not paired.
        if (col.lines < 2) continue;
        near.clear();
        int32_t x0, y0, x1, y1;
        cellRange(col, &x0, &y0, &x1, &y1);
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx) {
                const size_t cell = static_cast<size_t>(cy) * cellsX + cx;
                near.insert(near.end(), s.cellItems.begin() + cellStart[cell],
                            s.cellItems.begin() + cellStart[cell + 1]);
            }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (uint32_t index : near) {
            Cluster& row = s.rowClusters[index];
            if (row.used || row.lines < 2) continue;
            if (!BoxesOverlap(col, row)) continue;
            const int32_t mx = (std::max(col.left, row.left) + std::min(col.right, row.right)) / 2;
            const int32_t my = (std::max(col.top, row.top) + std::min(col.bottom, row.bottom)) / 2;
            if (!Dark(s, mx, my)) continue;
            const int32_t uw = std::max(col.right, row.right) - std::min(col.left, row.left) + 1;
            const int32_t uh = std::max(col.bottom, row.bottom) - std::min(col.top, row.top) + 1;
            if ((++checked & 15) == 0 && deadline && deadline->Expired()) return;
            Fill f;
            if (!FillCentre(s, mx, my, 3 * uw, 3 * uh, &f)) continue;
            if (f.count <= 8 || !FillClearOfBorders(f)) continue;
            const int32_t w = f.box[2] - f.box[0] + 1, h = f.box[3] - f.box[1] + 1;
            if (3 * w < h || 3 * h < w || w > (7 * s.width) / 21 || h > (7 * s.height) / 21) continue;
            const RunHit& hit = row.hit;
            if (!InWindow(f.window, hit.start[0], hit.line) || !InWindow(f.window, hit.start[4], hit.line)) continue;
            double weight = 0.0;
            if (WindowAt(f.window, hit.start[0], hit.line) == 127) {
                weight = 0.8;
            } else if (w <= (3 * s.width) / 21 && h <= (3 * s.height) / 21 && w <= f.window.width / 2 &&
                       h <= f.window.height / 2) {
                weight = 1.0;
            } else {
                continue;
            }
            col.used = true;
            row.used = true;
            AppendFinder(f, weight, finders, windows);
            break;
        }
    }
}

// A cluster seen in one direction only, of three lines or more: marked used when it lies over a
// paired cluster, or when its centre fills into its outer ring (a blurred finder) and is taken.
void AcceptCluster(Scan& s, bool rows, Cluster& c, const std::vector<const Cluster*>& used,
                   std::vector<QrFinder>* finders, std::vector<QrWindow>* windows)
{
    for (const Cluster* o : used)
        if (BoxesOverlap(c, *o)) {
            c.used = true;
            return;
        }
    const int32_t cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
    if (!Dark(s, cx, cy)) return;
    const int32_t side = 3 * (rows ? c.right - c.left + 1 : c.bottom - c.top + 1);
    Fill f;
    if (!FillCentre(s, cx, cy, side, side, &f)) return;
    if (f.count <= 8 || !FillClearOfBorders(f)) return;
    const int32_t w = f.box[2] - f.box[0] + 1, h = f.box[3] - f.box[1] + 1;
    if (2 * w < h || 2 * h < w || w > (7 * s.width) / 21 || h > (7 * s.height) / 21) return;
    const RunHit& hit = c.hit;
    const int32_t x0 = rows ? hit.start[0] : hit.line, y0 = rows ? hit.line : hit.start[0];
    const int32_t x4 = rows ? hit.start[4] : hit.line, y4 = rows ? hit.line : hit.start[4];
    if (!InWindow(f.window, x0, y0) || !InWindow(f.window, x4, y4)) return;
    if (WindowAt(f.window, x0, y0) != 127 || WindowAt(f.window, x4, y4) != 127) return;
    c.used = true;
    AppendFinder(f, 0.6, finders, windows);
}

// A cluster left unconfirmed as a lead, when it may be a finder of modules of two pixels or more
// whose centre is crossed by a module and a half of lines or more (the runs of noise and print
// seldom are).
void KeepLead(const Cluster& c, bool rows, std::vector<QrFinderLead>* leads)
{
    const int32_t extent = c.hit.end - c.hit.start[0];
    if (extent < 14 || 14 * c.lines < 3 * extent) return;
    QrFinderLead lead;
    lead.rows = rows;
    lead.lines = c.lines;
    lead.left = c.left;
    lead.top = c.top;
    lead.right = c.right;
    lead.bottom = c.bottom;
    std::copy(c.hit.start, c.hit.start + 5, lead.start);
    lead.end = c.hit.end;
    lead.line = c.hit.line;
    leads->push_back(lead);
}

void AcceptSingle(Scan& s, bool rows, std::vector<QrFinder>* finders, std::vector<QrWindow>* windows,
                  QrDeadline* deadline, std::vector<QrFinderLead>* leads)
{
    std::vector<Cluster>& mine = rows ? s.rowClusters : s.colClusters;
    const std::vector<Cluster>& others = rows ? s.colClusters : s.rowClusters;
    std::vector<const Cluster*> used;
    for (const Cluster& o : others)
        if (o.used) used.push_back(&o);
    size_t checked = 0;
    for (Cluster& c : mine) {
        if (c.used || c.lines < 3) continue;
        if ((++checked & 15) == 0 && deadline && deadline->Expired()) return;
        AcceptCluster(s, rows, c, used, finders, windows);
        if (!c.used && leads) KeepLead(c, rows, leads);
    }
}

// Pairs and accepts the clusters of a scan; the count of finders kept.
int PickFinders(Scan& s, std::vector<QrFinder>* finders, std::vector<QrWindow>* windows, QrDeadline* deadline,
                std::vector<QrFinderLead>* leads)
{
    std::vector<QrFinder> found;
    PairClusters(s, &found, windows, deadline);
    AcceptSingle(s, true, &found, windows, deadline, leads);
    AcceptSingle(s, false, &found, windows, deadline, leads);
    std::stable_sort(found.begin(), found.end(), [](const QrFinder& a, const QrFinder& b) {
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.fill > b.fill;
    });
    if (found.size() > static_cast<size_t>(kQrMaxFinders)) found.resize(kQrMaxFinders);
    *finders = std::move(found);
    return static_cast<int>(finders->size());
}

// The runs crossing a finder's centre along one direction: the dark run holding the centre, then
// on each side (0 towards -direction, 1 towards +direction) a light run and the outer dark run.
struct CrossRuns {
    int32_t centre = 0;
    int32_t light[2] = {0, 0};
    int32_t outer[2] = {0, 0};
};

// Counts the runs outward from (cx, cy) in steps of (dx, dy), each run at most `reach` steps. An
// outer run is cut at `reach` or at the image border (it may run on into a dark neighbour); false
// when the centre or a light run does not end within reach and inside the image, or a run is
// empty.
bool RunsThroughCentre(const Scan& s, int32_t cx, int32_t cy, int32_t dx, int32_t dy, int32_t reach, CrossRuns* r)
{
    const uint8_t* centre = s.binary + static_cast<size_t>(cy) * s.stride + cx;
    r->centre = 1;
    for (int side = 0; side < 2; ++side) {
        const int32_t sx = side == 0 ? -dx : dx, sy = side == 0 ? -dy : dy;
        // Steps that stay inside the image.
        int32_t room = std::max(s.width, s.height);
        if (sx != 0) room = std::min(room, sx > 0 ? s.width - 1 - cx : cx);
        if (sy != 0) room = std::min(room, sy > 0 ? s.height - 1 - cy : cy);
        const ptrdiff_t step = static_cast<ptrdiff_t>(sy) * s.stride + sx;
        const uint8_t* p = centre;
        int32_t taken = 0;
        auto run = [&](bool dark) {
            int32_t n = 0;
            while (n < reach && taken < room && (p[step] == 0) == dark) {
                p += step;
                ++n;
                ++taken;
            }
            return n;
        };
        const int32_t half = run(true);
        if (half >= reach || taken >= room) return false;
        const int32_t light = run(false);
        if (light == 0 || light >= reach || taken >= room) return false;
        const int32_t outer = run(true);
        if (outer == 0) return false;
        r->centre += half;
        r->light[side] = light;
        r->outer[side] = outer;
    }
    return true;
}

// A finder's 1:1:3 core with one outer ring of about a module and the other at least half one (it
// may run on into a dark neighbour), at a module size (in pixels along the line, `step` pixels a
// step) within 2.5 times of `module` either way.
bool CrossRunsFitFinder(const CrossRuns& r, double step, double module)
{
    const double m = (r.light[0] + r.centre + r.light[1]) / 5.0;
    if (2 * r.centre < 4 * m) return false;
    for (int32_t light : r.light)
        if (2 * light < m || light > 2 * m) return false;
    const int32_t shorter = std::min(r.outer[0], r.outer[1]);
    if (2 * shorter < m || shorter > 2 * m) return false;
    const double pixels = m * step;
    return pixels * 2.5 >= module && pixels <= 2.5 * module;
}

bool LeadOverFinder(const QrFinderLead& lead, const QrFinder& f)
{
    const int32_t w = f.right - f.left + 1, h = f.bottom - f.top + 1;
    return lead.left <= f.right + w && f.left - w <= lead.right && lead.top <= f.bottom + h && f.top - h <= lead.bottom;
}

// One lead's second look: the cross-check through its centre, then the fill of its dark centre.
bool ConfirmLead(Scan& s, const QrFinderLead& lead, Fill* f)
{
    const int32_t extent = lead.end - lead.start[0];
    const int32_t cx = (lead.left + lead.right) / 2, cy = (lead.top + lead.bottom) / 2;
    if (!Dark(s, cx, cy)) return false;
    const double module = extent / 7.0;
    const int32_t reach = extent + 2;
    const int32_t across[3][2] = {{lead.rows ? 0 : 1, lead.rows ? 1 : 0}, {1, 1}, {1, -1}};
    bool crossed = false;
    for (const auto& d : across) {
        CrossRuns r;
        const double step = d[0] != 0 && d[1] != 0 ? M_SQRT2 : 1.0;
        if (RunsThroughCentre(s, cx, cy, d[0], d[1], reach, &r) && CrossRunsFitFinder(r, step, module)) {
            crossed = true;
            break;
        }
    }
    if (!crossed) return false;
    // A lead's lines may run the image's length (bars seen in one direction only), but the fill
    // never leaves the image: a window of twice the image's size and three pixels more, centred
    // inside it, holds the whole image and a light pixel all round, and no larger one fills
    // otherwise.
    const int32_t side = 3 * std::max(lead.right - lead.left + 1, lead.bottom - lead.top + 1);
    const int32_t sideX = std::min(side, 2 * s.width + 3), sideY = std::min(side, 2 * s.height + 3);
    if (!FillCentre(s, cx, cy, sideX, sideY, f)) return false;
    if (f->count <= 8 || !FillClearOfBorders(*f)) return false;
    const int32_t w = f->box[2] - f->box[0] + 1, h = f->box[3] - f->box[1] + 1;
    if (3 * w < h || 3 * h < w || 2 * w > f->window.width || 2 * h > f->window.height) return false;
    // The fill is the centre that the lead's middle run crossed, clear of the rings its outer runs
    // crossed.
    auto at = [&](int32_t along) {
        return lead.rows ? WindowAt(f->window, along, lead.line) : WindowAt(f->window, lead.line, along);
    };
    const int32_t middle = lead.start[2] + (lead.start[3] - lead.start[2]) / 2;
    return at(middle) == 127 && at(lead.start[0]) != 127 && at(lead.end - 1) != 127;
}

#if defined(__SSE2__)
// Turns sixteen rows of sixteen bytes into sixteen columns: four rounds of interleaving the first
// eight registers with the last eight.
void Transpose16(__m128i* r)
{
    __m128i t[16];
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        for (int i = 0; i < 16; ++i) r[i] = t[i];
    }
}
#endif

// Copies the first n columns of the image at `image` into `columns`, column after column, each
// `height` bytes long.
void GatherColumns(const uint8_t* image, int32_t stride, int32_t n, int32_t height, uint8_t* columns)
{
    const size_t s = static_cast<size_t>(stride), h = static_cast<size_t>(height);
    int32_t y = 0;
#if defined(__SSE2__)
    for (; y + 16 <= height; y += 16) {
        const uint8_t* rows = image + static_cast<size_t>(y) * s;
        int32_t k = 0;
        for (; k + 16 <= n; k += 16) {
            __m128i r[16];
            for (int j = 0; j < 16; ++j)
                r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + static_cast<size_t>(j) * s + k));
            Transpose16(r);
            for (int j = 0; j < 16; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + static_cast<size_t>(k + j) * h + y), r[j]);
        }
        for (; k < n; ++k)
            for (int j = 0; j < 16; ++j)
                columns[static_cast<size_t>(k) * h + y + j] = rows[static_cast<size_t>(j) * s + k];
    }
#endif
    for (; y < height; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * s;
        for (int32_t k = 0; k < n; ++k) columns[static_cast<size_t>(k) * h + y] = row[k];
    }
}

}  // namespace

int ConfirmFinderLeads(const uint8_t* binary, int32_t width, int32_t height, int32_t stride,
                       const std::vector<QrFinderLead>& leads, std::vector<QrFinder>* finders,
                       std::vector<QrWindow>* windows, QrDeadline* deadline)
{
    Scan& s = ThreadScan();
    s.binary = binary;
    s.width = width;
    s.height = height;
    s.stride = std::max(stride, width);
    int added = 0;
    size_t checked = 0;
    for (const QrFinderLead& lead : leads) {
        if (added >= kQrMaxLeadFinders) break;
        if ((++checked & 15) == 0 && deadline && deadline->Expired()) break;
        if (std::any_of(finders->begin(), finders->end(),
                        [&](const QrFinder& f) { return f.Valid() && LeadOverFinder(lead, f); }))
            continue;
        Fill f;
        if (!ConfirmLead(s, lead, &f)) continue;
        AppendFinder(f, 1.0, finders, windows);
        ++added;
    }
    return added;
}

int RunLengths(const uint8_t* line, int32_t length, int32_t* runs, int32_t* starts)
{
    if (length <= 0) return -7;
    const void* firstDark = std::memchr(line, 0, static_cast<size_t>(length));
    if (!firstDark) return -7;
    const int32_t first = static_cast<int32_t>(static_cast<const uint8_t*>(firstDark) - line);
    const int32_t last =
        static_cast<int32_t>(static_cast<const uint8_t*>(memrchr(line, 0, static_cast<size_t>(length))) - line);
    int32_t changes = 0;
    starts[0] = first;
    uint32_t dark = 1;
    int32_t i = first + 1;
#if defined(__SSE2__)
    // Sixteen pixels at a time: a mask of the dark ones, and each change of colour taken from the
    // mask against itself one pixel back.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const uint32_t at = (mask ^ ((mask << 1) | dark)) & 0xFFFFu;
        dark = mask >> 15;
        if (at == 0) continue;
        // As below, without a branch per change: noise changes colour at random places.
        for (int32_t b = 0; b < 16; ++b) {
            starts[changes + 1] = i + b;
            changes += static_cast<int32_t>((at >> b) & 1u);
        }
    }
#endif
    // Each pixel is written as the start of a next run and the count moves on only at a change of
    // colour: no data-dependent branch, as noise and text change colour every few pixels.
    for (; i <= last; ++i) {
        const uint32_t d = line[i] == 0 ? 1 : 0;
        starts[changes + 1] = i;
        changes += d != dark ? 1 : 0;
        dark = d;
    }
    const int count = changes + 1;
    for (int k = 0; k + 1 < count; ++k) runs[k] = starts[k + 1] - starts[k];
    runs[count - 1] = last + 1 - starts[count - 1];
    return count;
}

bool IsFinderRun(const int32_t* r, int32_t limit)
{
    return FinderRatios(r, limit);
}

int FindFinders(const uint8_t* binary, int32_t width, int32_t height, int32_t stride, std::vector<QrFinder>* finders,
                std::vector<QrWindow>* windows, QrDeadline* deadline, std::vector<QrFinderLead>* leads)
{
    finders->clear();
    if (leads) leads->clear();
    Scan& s = ThreadScan();
    s.binary = binary;
    s.width = width;
    s.height = height;
    s.stride = std::max(stride, width);
    // The label planes are kept from one call to the next, all zero, and cleared after a scan only
    // where it wrote; planes a scan left unclear are cleared whole.
    // Each plane has kLabelSlack bytes beyond its last line, so that Follow reads its five places
    // as one word.
    const size_t rowPlane = static_cast<size_t>(s.stride) * height, colPlane = static_cast<size_t>(width) * height;
    if (!s.labelsClear) {
        s.labels.assign(rowPlane + kLabelSlack, 0);
        s.colLabels.assign(colPlane + kLabelSlack, 0);
    }
    if (s.labels.size() < rowPlane + kLabelSlack) s.labels.resize(rowPlane + kLabelSlack, 0);
    if (s.colLabels.size() < colPlane + kLabelSlack) s.colLabels.resize(colPlane + kLabelSlack, 0);
    s.labelsClear = false;
    s.rowVisited.clear();
    s.rowHits.clear();
    s.colHits.clear();
    s.rowClusters.clear();
    s.colClusters.clear();
    s.cellItems.clear();
    const size_t room = static_cast<size_t>(width) + height + 2;
    s.runs.resize(room);
    s.starts.resize(room);
    s.passing.resize(room);
    std::vector<int32_t>& runs = s.runs;
    std::vector<int32_t>& starts = s.starts;
    for (int32_t y = 2; y <= height - 3; ++y)
        ScanLine(s, binary + static_cast<size_t>(y) * s.stride, width, width / 21, y, true, runs, starts);
    GroupHits<true>(s);
    for (const ImagePoint& v : s.rowVisited) s.colLabels[static_cast<size_t>(v.x) * height + v.y] |= kVisited;
    // Columns are gathered a band at a time, so that the image is read row by row.
    constexpr int32_t kBand = 32;
    std::vector<uint8_t>& columns = s.columns;
    columns.resize(static_cast<size_t>(kBand) * height);
    // Which columns hold a dark pixel (the least value of each column): bands without one are not
    // gathered.
    std::vector<uint8_t>& columnMin = s.columnMin;
    columnMin.assign(static_cast<size_t>(width), 255);
    uint8_t* least = columnMin.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = binary + static_cast<size_t>(y) * s.stride;
        for (int32_t x = 0; x < width; ++x) least[x] = std::min(least[x], row[x]);
    }
    for (int32_t x0 = 2; x0 <= width - 3; x0 += kBand) {
        const int32_t n = std::min(kBand, width - 2 - x0);
        if (!std::memchr(columnMin.data() + x0, 0, static_cast<size_t>(n))) continue;
        GatherColumns(binary + x0, s.stride, n, height, columns.data());
        for (int32_t k = 0; k < n; ++k)
            ScanLine(s, columns.data() + static_cast<size_t>(k) * height, height, height / 21, x0 + k, false, runs,
                     starts);
    }
    GroupHits<false>(s);
    const int count =
        s.rowClusters.size() + s.colClusters.size() < 2 ? -5 : PickFinders(s, finders, windows, deadline, leads);
    if (s.labels.capacity() > kKeptScanBytes) {
        s = Scan{};
    } else if (2 * (s.rowHits.size() + s.colHits.size()) + s.rowVisited.size() < rowPlane / 4) {
        ClearLabels(s);
    }
    return count;
}

int ModuleColourAt(const QrFitBase& base, double x, double y)
{
    // NaN fails every comparison, infinities the bounds; inside them x + 0.5 is positive, where a
    // conversion truncates as trunc does.
    if (!(x >= 0 && y >= 0 && x <= base.width - 1 && y <= base.height - 1)) return 2;
    const int32_t px = static_cast<int32_t>(x + 0.5);
    const int32_t py = static_cast<int32_t>(y + 0.5);
    if (px >= base.width || py >= base.height) return 2;
    return base.binary[static_cast<size_t>(py) * base.stride + px] == 0 ? 1 : 0;
}

}  // namespace pyxora
