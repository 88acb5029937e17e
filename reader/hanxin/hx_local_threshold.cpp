#include "hanxin/hx_local_threshold.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <utility>
#include <vector>

namespace pyxora {
namespace {

// Thresholds are measured per tile of kTile x kTile modules, averaged over each tile and the tiles
// around it (3 x 3 tiles), and interpolated between tile centres.
constexpr int kTile = 8;
// A level read outside the image.
constexpr int kOutside = INT_MIN;

struct Split {
    double threshold = 0;
    double contrast = 0;  // light mean - dark mean
};

// The two-means split of a set of levels: start at their mean, then move to the midpoint of the
// means of the levels below and at or above the threshold until it stays put. Blur draws a lone
// module's level toward its surroundings, so the midpoint of the two means sits between a thin
// dark line and a thin light gap where the midpoint of the extremes would not. False for no
// levels or a single level.
template<class ForEach>
bool TwoMeans(ForEach forEach, Split* out)
{
    double sum = 0;
    int count = 0;
    forEach([&](int level) { sum += level, ++count; });
    if (count == 0) return false;
    double t = sum / count;
    double dark = 0, light = 0;
    for (int round = 0; round < 8; ++round) {
        double sumDark = 0, sumLight = 0;
        int nDark = 0, nLight = 0;
        forEach([&](int level) {
            if (level < t) {
                sumDark += level, ++nDark;
            } else {
                sumLight += level, ++nLight;
            }
        });
        if (nDark == 0 || nLight == 0) return false;
        dark = sumDark / nDark;
        light = sumLight / nLight;
        const double next = (dark + light) / 2;
        const bool settled = std::fabs(next - t) < 0.5;
        t = next;
        if (settled) break;
    }
    out->threshold = t;
    out->contrast = light - dark;
    return true;
}

// The grey level at a sub-pixel point (pixel centres at whole numbers), interpolated between the four
// pixels around it, edges clamped; kOutside when the pixel the point rounds to lies outside.
int LevelAt(const ImageView& grey, size_t stride, HxPointF p)
{
    if (!(std::fabs(p.x) < 1e9) || !(std::fabs(p.y) < 1e9)) return kOutside;
    if (!grey.Inside(int32_t(std::floor(p.x + 0.5)), int32_t(std::floor(p.y + 0.5)))) return kOutside;
    const double fx = std::floor(p.x), fy = std::floor(p.y);
    const double wx = p.x - fx, wy = p.y - fy;
    const int32_t x0 = std::clamp(int32_t(fx), 0, grey.width - 1), x1 = std::min(x0 + 1, grey.width - 1);
    const int32_t y0 = std::clamp(int32_t(fy), 0, grey.height - 1), y1 = std::min(y0 + 1, grey.height - 1);
    auto at = [&](int32_t x, int32_t y) { return double(grey.pixels[size_t(y) * stride + size_t(x)]); };
    const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
    const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
    return int(std::lround(top * (1 - wy) + bottom * wy));
}

// Blur mixes each module's centre level with its neighbours'. Twice a module's own level less the
// mean of its four neighbours' undoes most of that mixing, so a lone module keeps its
// contrast against the area around it while an even area keeps its level.
std::vector<int> Sharpened(const std::vector<int>& levels, int size)
{
    std::vector<int> out(levels);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const size_t i = size_t(r) * size_t(size) + size_t(c);
            if (levels[i] == kOutside) continue;
            int sum = 0, n = 0;
            for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                const int rr = r + dr, cc = c + dc;
                if (rr < 0 || cc < 0 || rr >= size || cc >= size) continue;
                const int level = levels[size_t(rr) * size_t(size) + size_t(cc)];
                if (level == kOutside) continue;
                sum += level, ++n;
            }
            if (n > 0) out[i] = int(std::lround(2.0 * levels[i] - double(sum) / n));
        }
    }
    return out;
}

}  // namespace

bool ThresholdModulesLocally(const ImageView& grey, const HxPointF* centres, int size, uint8_t* modules)
{
    if (grey.pixels == nullptr || centres == nullptr || modules == nullptr || size <= 0 || grey.width <= 0 ||
        grey.height <= 0) {
        return false;
    }
    const size_t stride = size_t(std::max(grey.stride, grey.width));
    const size_t count = size_t(size) * size_t(size);
    std::vector<int> levels(count);
    for (size_t i = 0; i < count; ++i) levels[i] = LevelAt(grey, stride, centres[i]);
    auto all = [&](auto&& take) {
        for (const int level : levels)
            if (level != kOutside) take(level);
    };
    Split symbol;
    // Below this the two means are noise, not modules.
    constexpr double kLeastContrast = 8;
    if (!TwoMeans(all, &symbol) || symbol.contrast < kLeastContrast) return false;
    levels = Sharpened(levels, size);
    if (!TwoMeans(all, &symbol)) return false;

    // Each tile's own split, where it has one: a tile of nearly one colour (inside a corner pattern,
    // say) has none.
    const int tiles = (size + kTile - 1) / kTile;
    std::vector<double> own(size_t(tiles) * size_t(tiles), 0);
    std::vector<char> split(size_t(tiles) * size_t(tiles), 0);
    for (int ty = 0; ty < tiles; ++ty) {
        for (int tx = 0; tx < tiles; ++tx) {
            const int r1 = std::min(size, (ty + 1) * kTile), c1 = std::min(size, (tx + 1) * kTile);
            auto tile = [&](auto&& take) {
                for (int r = ty * kTile; r < r1; ++r)
                    for (int c = tx * kTile; c < c1; ++c) {
                        const int level = levels[size_t(r) * size_t(size) + size_t(c)];
                        if (level != kOutside) take(level);
                    }
            };
            Split local;
            const size_t t = size_t(ty) * size_t(tiles) + size_t(tx);
            if (TwoMeans(tile, &local) && local.contrast >= symbol.contrast / 3) {
                own[t] = local.threshold;
                split[t] = 1;
            }
        }
    }
    // A tile's threshold: the mean of the splits of itself and the tiles around it; the symbol's
    // where none of them has one.
    std::vector<double> thresholds(size_t(tiles) * size_t(tiles), symbol.threshold);
    for (int ty = 0; ty < tiles; ++ty) {
        for (int tx = 0; tx < tiles; ++tx) {
            double sum = 0;
            int n = 0;
            for (int y = std::max(0, ty - 1); y <= std::min(tiles - 1, ty + 1); ++y)
                for (int x = std::max(0, tx - 1); x <= std::min(tiles - 1, tx + 1); ++x) {
                    const size_t t = size_t(y) * size_t(tiles) + size_t(x);
                    if (split[t]) sum += own[t], ++n;
                }
            if (n > 0) thresholds[size_t(ty) * size_t(tiles) + size_t(tx)] = sum / n;
        }
    }
    auto tileAt = [&](int ty, int tx) {
        ty = std::clamp(ty, 0, tiles - 1);
        tx = std::clamp(tx, 0, tiles - 1);
        return thresholds[size_t(ty) * size_t(tiles) + size_t(tx)];
    };
    for (int r = 0; r < size; ++r) {
        const double fy = (r - (kTile - 1) / 2.0) / kTile;
        const int ty = int(std::floor(fy));
        const double wy = std::clamp(fy - ty, 0.0, 1.0);
        for (int c = 0; c < size; ++c) {
            const double fx = (c - (kTile - 1) / 2.0) / kTile;
            const int tx = int(std::floor(fx));
            const double wx = std::clamp(fx - tx, 0.0, 1.0);
            const double t = (1 - wy) * ((1 - wx) * tileAt(ty, tx) + wx * tileAt(ty, tx + 1)) +
                             wy * ((1 - wx) * tileAt(ty + 1, tx) + wx * tileAt(ty + 1, tx + 1));
            const size_t i = size_t(r) * size_t(size) + size_t(c);
            modules[i] = levels[i] != kOutside && levels[i] < t ? 1 : 0;
        }
    }
    return true;
}

}  // namespace pyxora
