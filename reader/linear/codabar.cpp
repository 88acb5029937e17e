// Codabar: seven elements classified narrow or wide by their widths (no module grid), the start and
// stop characters a..d, no check.
#include "linear/elements.h"

#include <algorithm>

namespace pyxora::linear {
namespace {

// Codabar: seven elements (bar first), wide = 1, first element most significant. Values 0..15 are
// the data characters of kCodabarAlphabet, 16..19 the start/stop characters a..d.
constexpr std::array<int, 20> kCodabarPatterns = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,
                                                  0x0C, 0x18, 0x45, 0x51, 0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E};
// Indexed by value 0..15. The start and stop characters have no entry, so callers must refuse 16
// and above before indexing.
constexpr char kCodabarAlphabet[] = "0123456789-$:/.+";
constexpr int kCodabarFirstStartStop = 16;

constexpr Geometry kGeometry{.widest = 2,
                             .elements = 7,
                             .modules = 10,
                             .startElements = 0,
                             .startModules = 0,
                             .stopElements = 0,
                             .stopModules = 0,
                             .quietBefore = 10,
                             .quietAfter = 10,
                             .outerStartBar = 1,
                             .outerStopBar = 2};

}  // namespace

// Ranks the bars and the spaces separately by width and lets the larger gap decide how many are
// wide. Widths 2 2 2 2 2 5 5 give bar gaps 3 and 0 (one wide bar) and space gaps 3 and 0 (one wide
// space), so elements 5 and 6 are marked. On false, wide may be partly filled and must not be
// used.
bool ClassifyCodabar(const int32_t* widths, bool start, int* wide, bool onePixelBars)
{
    int bars[4] = {0, 2, 4, 6};
    int spaces[3] = {1, 3, 5};
    // Widest first, equals in line order (a stable sort; insertion keeps it for a handful).
    auto sortWidestFirst = [&](int* index, int n) {
        for (int i = 1; i < n; ++i) {
            const int moving = index[i];
            int k = i;
            for (; k > 0 && widths[moving] > widths[index[k - 1]]; --k) index[k] = index[k - 1];
            index[k] = moving;
        }
    };
    sortWidestFirst(bars, 4);
    sortWidestFirst(spaces, 3);
    // 64 bits keep the doubled and quadrupled widths below from overflowing.
    const int64_t b0 = widths[bars[0]], b1 = widths[bars[1]], b2 = widths[bars[2]], b3 = widths[bars[3]];
    const int64_t s0 = widths[spaces[0]], s1 = widths[spaces[1]], s2 = widths[spaces[2]];
    for (int i = 0; i < 7; ++i) wide[i] = 0;
    // g1 parts the widest bar from the other three, g3 parts the narrowest from the other three.
    // Equal gaps, as with four equal bars, decide nothing and are rejected.
    const int64_t g1 = b0 - b1, g3 = b2 - b3;
    bool oneWideBar;
    if (g1 > g3) {
        oneWideBar = true;
        // The bars taken as narrow must agree within a factor of two, otherwise the split is not
        // believable. The branch below asks the same of three wide bars.
        if (b1 > 2 * b2 || b1 > 2 * b3) return false;
        wide[bars[0]] = 1;
    } else if (g3 > g1) {
        oneWideBar = false;
        if (b0 > 2 * b1 || b0 > 2 * b2) return false;
        wide[bars[0]] = wide[bars[1]] = wide[bars[2]] = 1;
    } else {
        return false;
    }
    // Table entries with three wide bars have no wide space, so the spaces stay narrow and only an
    // outstanding widest one is refused.
    if (!oneWideBar) {
        if (s0 > 2 * s1) return false;
    } else {
        // With one wide bar, one space is wide (data) or two are (data characters never have two,
        // start/stop characters do). The larger gap decides, and a tie is rejected.
        const int64_t h1 = s0 - s1, h2 = s1 - s2;
        if (h2 > h1) {
            if (s0 > 2 * s1) return false;
            wide[spaces[0]] = wide[spaces[1]] = 1;
        } else if (h2 < h1) {
            if (s1 > 2 * s2) return false;
            wide[spaces[0]] = 1;
        } else {
            return false;
        }
    }
    // Only a start read compares bars with spaces: the narrowest of each must lie within a factor
    // of four.
    if (start) {
        if (b3 > 4 * s2 || s2 > 4 * b3) return false;
        // b1 is the widest of the three narrow bars, so 1 here means all three are a single pixel
        // wide.
        if (oneWideBar && b1 == 1 && !onePixelBars) return false;
    }
    return true;
}

namespace {

// Reads one character from seven runs into a table value. A backward read flips the runs first, so
// classification and lookup see them in symbol order.
ElementRead ReadCodabarAs(const int32_t* runs, ReadType type, bool backward, bool onePixelBars)
{
    ElementRead out;
    int32_t w[7];
    for (int i = 0; i < 7; ++i) {
        w[i] = backward ? runs[6 - i] : runs[i];
        // Returns before classification, so the ratio tests only ever see positive widths.
        if (w[i] <= 0) return out;
        out.width += w[i];
    }
    int wide[7];
    if (!ClassifyCodabar(w, type == ReadType::kStart, wide, onePixelBars)) return out;
    int key = 0;
    // Packs the flags with the first element highest: 0 0 0 0 0 1 1 becomes 3, which the table
    // lists as value 0.
    for (int i = 0; i < 7; ++i) key = key * 2 + wide[i];
    out.value = kElementNotInTable;
    for (int v = 0; v < 20; ++v)
        if (kCodabarPatterns[static_cast<std::size_t>(v)] == key) out.value = v;
    // At either end only 16..19 will do. A data character there gets the start guard code for a
    // stop read too.
    if (type != ReadType::kData && out.value >= 0 && out.value < kCodabarFirstStartStop)
        out.value = kElementBadStartGuard;
    return out;
}

ElementRead ReadCodabar(const int32_t* runs, ReadType type, bool backward)
{
    return ReadCodabarAs(runs, type, backward, false);
}
ElementRead ReadCodabarOnePixel(const int32_t* runs, ReadType type, bool backward)
{
    return ReadCodabarAs(runs, type, backward, true);
}

bool IsCodabarStartStop(int v)
{
    return v >= kCodabarFirstStartStop && v < 20;
}
// A character takes seven runs plus a gap, and the last has no gap, so n is 8c - 1. At least
// start, one data character and stop are needed: 23 runs make 3.
bool CountCodabar(int n)
{
    return n >= 0 && (n + 1) % 8 == 0 && (n + 1) / 8 >= 3;
}
int CharsCodabar(int n)
{
    return (n + 1) / 8 - 2;
}

// Fills values with the data characters, -1 for each one unread, and returns 0 in either case. If
// the start character fails, every entry stays -1.
int ReadCharsCodabarAs(const int32_t* runs, int n, int* values, bool onePixelBars)
{
    const int count = CharsCodabar(n);
    for (int i = 0; i < count; ++i) values[i] = -1;
    const ElementRead start = ReadCodabarAs(runs, ReadType::kStart, false, onePixelBars);
    if (!IsCodabarStartStop(start.value)) return 0;
    WidthGuard guard(1.5);
    for (int i = 0; i < count; ++i) {
        // Run 8 is the first after the start character and its gap. The plain reader serves both
        // variants, since onePixelBars matters only to a start read.
        const ElementRead r = ReadCodabar(runs + 8 * (i + 1), ReadType::kData, false);
        // Accept runs for every character in line order, whether or not its value was found.
        const int v = guard.Accept(r.width) ? r.value : -1;
        values[i] = (v < 0 || IsCodabarStartStop(v)) ? -1 : v;
    }
    return 0;
}
int ReadCharsCodabar(const int32_t* runs, int n, int* values)
{
    return ReadCharsCodabarAs(runs, n, values, false);
}
int ReadCharsCodabarOnePixel(const int32_t* runs, int n, int* values)
{
    return ReadCharsCodabarAs(runs, n, values, true);
}

// Turns data values into text. The start and stop characters are not among the values, and with no
// check character a single unread value rejects the whole symbol.
int FinishCodabar(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count < 1) return kFinishRejected;
    TextOut text(out, capacity);
    for (int i = 0; i < count; ++i) {
        if (values[i] < 0 || values[i] >= kCodabarFirstStartStop) return kFinishRejected;
        if (!text.Put(kCodabarAlphabet[values[i]])) return kFinishRejected;
    }
    return text.length();
}

}  // namespace

const SymbologyRow kCodabarRow = {
    .symbology = kCodabar,
    .id = kIdCodabar,
    .name = "Codabar",
    .alphabet = 20,
    .geometry = kGeometry,
    .ops = {.startTest = IsCodabarStartStop,
            .stopTest = IsCodabarStartStop,
            .countValid = CountCodabar,
            .readElements = ReadCodabar,
            .characterCount = CharsCodabar,
            .readCharacters = ReadCharsCodabar,
            .finish = FinishCodabar},
};

// Differs from kCodabarRow only in its two read functions, which let the start character have
// one-pixel narrow bars.
const SymbologyRow kCodabarOnePixelRow = {
    .symbology = kCodabar,
    .id = kIdCodabar,
    .name = "Codabar",
    .alphabet = 20,
    .geometry = kGeometry,
    .ops = {.startTest = IsCodabarStartStop,
            .stopTest = IsCodabarStartStop,
            .countValid = CountCodabar,
            .readElements = ReadCodabarOnePixel,
            .characterCount = CharsCodabar,
            .readCharacters = ReadCharsCodabarOnePixel,
            .finish = FinishCodabar},
};

}  // namespace pyxora::linear
