// Code 39: nine elements of which three are wide, the optional modulo-43 check character and the
// full-ASCII shift pairs.
#include "linear/elements.h"

namespace pyxora::linear {
namespace {

// Code 39: nine elements, wide = 1, first element most significant; index = value.
constexpr std::array<int, 44> kCode39Patterns = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109, 0x049, 0x148, 0x019, 0x118,
    0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};
// Start and stop character. The data readers and FinishCode39 refuse it, so values that reach the
// text or the check sum stay in 0..42.
constexpr int kCode39Star = 43;

// Direct lookup from the nine wide/narrow bits, hence 512 entries, with -1 where no character has
// that pattern. Filled once, on first use.
const std::array<int8_t, 512>& Code39Index()
{
    static const std::array<int8_t, 512> index = [] {
        std::array<int8_t, 512> t{};
        t.fill(-1);
        for (std::size_t v = 0; v < kCode39Patterns.size(); ++v)
            t[static_cast<std::size_t>(kCode39Patterns[v])] = static_cast<int8_t>(v);
        return t;
    }();
    return index;
}

// Six narrow elements of one module and three wide ones of two make the 12 modules.
constexpr Geometry kGeometry{.widest = 2,
                             .elements = 9,
                             .modules = 12,
                             .startElements = 0,
                             .startModules = 0,
                             .stopElements = 0,
                             .stopModules = 0,
                             .quietBefore = 10,
                             .quietAfter = 10,
                             .outerStartBar = 1,
                             .outerStopBar = 1};

}  // namespace

// Counts of 1 and 2 become bits 0 and 1, first element highest. 1 2 1 1 2 1 2 1 1 gives 010010100,
// or 0x094, which is value 43. The range test on each count keeps the key within the 512 entries.
int LookupCode39(const int* c, int, ReadType)
{
    int key = 0, wide = 0;
    for (int i = 0; i < 9; ++i) {
        if (c[i] < 1 || c[i] > 2) return kElementNotInTable;
        key = key * 2 + (c[i] - 1);
        wide += c[i] - 1;
    }
    if (wide != 3) return kElementNotInTable;
    const int v = Code39Index()[static_cast<std::size_t>(key)];
    return v < 0 ? kElementNotInTable : v;
}

namespace {

ElementRead ReadCode39(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeometry, LookupCode39, r, t, b);
}

bool IsCode39Star(int v)
{
    return v == kCode39Star;
}
// Nine runs and a gap per character, with no gap after the last: n is 10c - 1, and 29 runs are the
// least, holding one data character between two stars.
bool CountCode39(int n)
{
    return n >= 0 && (n + 1) % 10 == 0 && (n + 1) / 10 >= 3;
}
int CharsCode39(int n)
{
    return (n + 1) / 10 - 2;
}

// Writes one entry per data character, -1 for an unread one or a star, and returns 0 regardless.
// The stars at the ends are not read again here.
int ReadCharsCode39(const int32_t* runs, int n, int* values)
{
    const int count = CharsCode39(n);
    WidthGuard guard(1.5);
    for (int i = 0; i < count; ++i) {
        // Run 10 is the first past the start star and its gap.
        const ElementRead r = ReadCode39(runs + 10 * (i + 1), ReadType::kData, false);
        const int v = guard.Accept(r.width) ? r.value : -1;
        values[i] = (v < 0 || v == kCode39Star) ? -1 : v;
    }
    return 0;
}

// Validates every value before any is used as an index, then takes off the check character if
// asked and expands the shift pairs.
int FinishCode39(const int* values, int count, const FinishOptions& options, char* out, int capacity)
{
    int n = count;
    if (n < 1) return kFinishRejected;
    for (int i = 0; i < n; ++i)
        if (values[i] < 0 || values[i] >= kCode39Star) return kFinishRejected;
    // The check is the plain sum of the other values modulo 43: 10 and 11 call for 21. It is
    // dropped from the text. A lone 0 passes with nothing left, and the empty text is rejected at
    // the end.
    if (options.code39Check) {
        int sum = 0;
        for (int i = 0; i < n - 1; ++i) sum += values[i];
        if (sum % 43 != values[n - 1]) return kFinishRejected;
        --n;
    }
    TextOut text(out, capacity);
    for (int i = 0; i < n; ++i) {
        const char c = kCode39Alphabet[values[i]];
        // In full-ASCII mode these four characters only introduce a pair. The next value must be
        // 10..35, and a shift at the end of the data is refused.
        if (options.code39FullAscii && (c == '$' || c == '%' || c == '/' || c == '+')) {
            if (i + 1 >= n || values[i + 1] < 10 || values[i + 1] > 35) return kFinishRejected;
            const int shift = c == '$' ? 0 : c == '%' ? 1 : c == '/' ? 2 : 3;
            // The increment consumes the second half of the pair, so the loop does not emit it
            // again. Subtracting 10 gives a letter position 0..25.
            if (!text.Put(FullAsciiByte(shift, values[++i] - 10))) return kFinishRejected;
        } else if (!text.Put(c)) {
            return kFinishRejected;
        }
    }
    return text.length() > 0 ? text.length() : kFinishRejected;
}

}  // namespace

const SymbologyRow kCode39Row = {
    .symbology = kCode39,
    .id = kIdCode39,
    .name = "Code 39",
    .alphabet = 43,
    .geometry = kGeometry,
    .ops = {.startTest = IsCode39Star,
            .stopTest = IsCode39Star,
            .countValid = CountCode39,
            .readElements = ReadCode39,
            .characterCount = CharsCode39,
            .readCharacters = ReadCharsCode39,
            .finish = FinishCode39},
};

}  // namespace pyxora::linear
