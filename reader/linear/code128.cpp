// Code 128: three code sets, the shift and the FNC characters, the weighted modulo-103 check.
#include "linear/elements.h"

namespace pyxora::linear {
namespace {

// Code 128: module counts of bar, space, bar, space, bar, space for values 0..106 (106 = Stop
// without its closing bar).
constexpr std::array<int, 107> kCode128Patterns = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213, 221312, 231212, 112232, 122132,
    122231, 113222, 123122, 123221, 223211, 221132, 221231, 213212, 223112, 312131, 311222, 321122, 321221, 312212,
    322112, 322211, 212123, 212321, 232121, 111323, 131123, 131321, 112313, 132113, 132311, 211313, 231113, 231311,
    112133, 112331, 132131, 113123, 113321, 133121, 313121, 211331, 231131, 213113, 213311, 213131, 311123, 311321,
    331121, 312113, 312311, 332111, 314111, 221411, 431111, 111224, 111422, 121124, 121421, 141122, 141221, 112214,
    112412, 122114, 122411, 142112, 142211, 241211, 221114, 413111, 241112, 134111, 111242, 121142, 121241, 114212,
    124112, 124211, 411212, 421112, 421211, 212141, 214121, 412121, 111143, 111341, 131141, 114113, 114311, 411113,
    411311, 113141, 114131, 311141, 411131, 211412, 211214, 211232, 233111};

// Built on the first call; the language makes that initialisation happen once even when threads
// arrive together.
const BaseFourIndex<107, 6>& Code128Index()
{
    static const BaseFourIndex<107, 6> index(kCode128Patterns);
    return index;
}

// The stop pattern has one more element than the others, a closing bar of two modules, making 13
// modules instead of 11.
constexpr Geometry kGeometry{.widest = 4,
                             .elements = 6,
                             .modules = 11,
                             .startElements = 0,
                             .startModules = 0,
                             .stopElements = 1,
                             .stopModules = 2,
                             .quietBefore = 10,
                             .quietAfter = 10,
                             .outerStartBar = 2,
                             .outerStopBar = 2};

}  // namespace

// Maps six module counts to a value. c[6] is read only for a stop, so only then must the caller
// supply a seventh count.
int LookupCode128(const int* c, int, ReadType type)
{
    if (c[0] + c[1] + c[2] + c[3] + c[4] + c[5] != 11) return kElementInconsistent;
    // The bars of every table pattern add up to an even number, such as 2+2+2 for 212222. An odd
    // total is therefore reported as a misread, not as an unknown pattern.
    if ((c[0] + c[2] + c[4]) % 2 != 0) return kElementInconsistent;
    const int v = Code128Index().Find(c);
    if (v < 0) return kElementNotInTable;
    if (type == ReadType::kStop && c[6] != 2) return kElementNotInTable;
    return v;
}

namespace {

ElementRead ReadCode128(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeometry, LookupCode128, r, t, b);
}

bool IsCode128Start(int v)
{
    return v >= 103 && v <= 105;
}
bool IsCode128Stop(int v)
{
    return v == 106;
}
// There are no gaps between characters, and the closing bar adds one run, so n is 6c + 1. The
// least is start, one data character, check and stop: 25 runs.
bool CountCode128(int n)
{
    return n >= 1 && (n - 1) % 6 == 0 && (n - 1) / 6 >= 4;
}
// Leaves out the stop but keeps the start and check characters, so 25 runs give 3.
int CharsCode128(int n)
{
    return (n - 1) / 6 - 1;
}

// Reads start, data and check characters in order. Position 0 must hold a start value and the
// later ones must not hold a start or stop; whatever breaks this becomes -1, while the return
// stays 0.
int ReadCharsCode128(const int32_t* runs, int n, int* values)
{
    const int count = CharsCode128(n);
    WidthGuard guard(1.5);
    for (int i = 0; i < count; ++i) {
        const ElementRead r = ReadCode128(runs + 6 * i, ReadType::kData, false);
        const bool widthOk = guard.Accept(r.width);
        int v = widthOk ? r.value : -1;
        if (i == 0 && !IsCode128Start(v)) v = -1;
        if (i > 0 && (IsCode128Start(v) || IsCode128Stop(v))) v = -1;
        values[i] = v < 0 ? -1 : v;
    }
    return 0;
}

// Checks the sum first, then walks the data while tracking code set, shift and FNC4 state.
// values[0] is the start character and the last value is the check.
int FinishCode128(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count < 3 || !IsCode128Start(values[0])) return kFinishRejected;
    const int data = count - 2;
    int64_t sum = values[0];
    // The start character counts once and data character i counts i times. Start 104 with the
    // single value 33 gives 137, and 137 mod 103 is 34, the check value expected.
    for (int i = 1; i <= data; ++i) sum += int64_t{i} * values[i];
    if (sum % 103 != values[count - 1]) return kFinishRejected;

    TextOut text(out, capacity);
    // The third byte of this prefix is rewritten below when FNC1 opens the data, so the prefix
    // must go out first.
    if (!text.Put("]C0")) return kFinishRejected;
    enum Set { kA, kB, kC };
    Set set = values[0] == 103 ? kA : values[0] == 104 ? kB : kC;
    bool shift = false;
    bool fnc4Pending = false, fnc4Latched = false;
    for (int i = 1; i <= data; ++i) {
        const int v = values[i];
        // Copied and cleared before use, so a shift reaches exactly one character and leaves set
        // itself unchanged.
        const bool shifted = shift;
        shift = false;
        const Set current = shifted ? (set == kA ? kB : kA) : set;
        if (shifted && v >= 96) return kFinishBadShift;
        // Tested before the sets part ways because 102 means FNC1 in all three. In first place it
        // turns the prefix into ]C1, in second place into ]C2 unless it is already ]C1; elsewhere
        // it becomes byte 29.
        if (v == 102) {  // FNC1
            if (i == 1)
                text.data()[2] = '1';
            else if (i == 2 && text.data()[2] == '0')
                text.data()[2] = '2';
            else if (!text.Put(29))
                return kFinishRejected;
            continue;
        }
        if (current == kC) {
            if (v < 100) {
                // Two digits per value with the leading zero kept: 7 gives 07.
                if (!text.Put('0' + v / 10) || !text.Put('0' + v % 10)) return kFinishRejected;
            } else if (v == 100) {
                set = kB;
            } else if (v == 101) {
                set = kA;
            } else {
                return kFinishRejected;
            }
            continue;
        }
        if (v < 96) {
            // Value 65 is byte 1 in set A and byte 97 in set B. Below 64 both sets agree.
            int byte = current == kA ? (v < 64 ? v + 32 : v - 64) : v + 32;
            // A single FNC4 inverts the latch for one character, so 128 is added when exactly one
            // of the two flags is set.
            if (fnc4Latched != fnc4Pending) byte += 128;
            fnc4Pending = false;
            if (!text.Put(byte)) return kFinishRejected;
            continue;
        }
        // Must precede the switch, where 100 and 101 are set changes: each is FNC4 in the set it
        // would otherwise select.
        const bool fnc4 = (current == kA && v == 101) || (current == kB && v == 100);
        if (fnc4) {
            // A second FNC4 before any data character flips the latch instead of marking one
            // character.
            if (fnc4Pending) {
                fnc4Latched = !fnc4Latched;
                fnc4Pending = false;
            } else {
                fnc4Pending = true;
            }
            continue;
        }
        switch (v) {
        case 96:  // FNC3
        case 97:  // FNC2
            break;
        case 98:  // Shift
            // A shift in the last data position has no character to act on.
            if (i == data) return kFinishBadShift;
            shift = true;
            break;
        case 99:
            set = kC;
            break;
        case 100:  // Code B in set A
            set = kB;
            break;
        case 101:  // Code A in set B
            set = kA;
            break;
        default:
            return kFinishRejected;
        }
    }
    return text.length();
}

}  // namespace

const SymbologyRow kCode128Row = {
    .symbology = kCode128,
    .id = kIdCode128,
    .name = "Code 128",
    .alphabet = 107,
    .geometry = kGeometry,
    .ops = {.startTest = IsCode128Start,
            .stopTest = IsCode128Stop,
            .countValid = CountCode128,
            .readElements = ReadCode128,
            .characterCount = CharsCode128,
            .readCharacters = ReadCharsCode128,
            .finish = FinishCode128},
};

}  // namespace pyxora::linear
