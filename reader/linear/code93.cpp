// Code 93: six elements in nine modules, the shift characters and the two modulo-47 checks.
#include "linear/elements.h"

namespace pyxora::linear {
namespace {

// Code 93: values 0..47 (43..46 the shifts, 47 start/stop without the closing bar).
constexpr std::array<int, 48> kCode93Patterns = {
    131112, 111213, 111312, 111411, 121113, 121212, 121311, 111114, 131211, 141111, 211113, 211212,
    211311, 221112, 221211, 231111, 112113, 112212, 112311, 122112, 132111, 111123, 111222, 111321,
    121122, 131121, 212112, 212211, 211122, 211221, 221121, 222111, 112122, 112221, 122121, 123111,
    121131, 311112, 311211, 321111, 112131, 113121, 211131, 121221, 312111, 311121, 122211, 111141};

// Built once, on the first lookup, and shared by all later ones.
const BaseFourIndex<48, 6>& Code93Index()
{
    static const BaseFourIndex<48, 6> index(kCode93Patterns);
    return index;
}

// The stop carries one extra element, a closing bar of one module.
constexpr Geometry kGeometry{.widest = 4,
                             .elements = 6,
                             .modules = 9,
                             .startElements = 0,
                             .startModules = 0,
                             .stopElements = 1,
                             .stopModules = 1,
                             .quietBefore = 0,
                             .quietAfter = 0,
                             .outerStartBar = 1,
                             .outerStopBar = 1};

}  // namespace

// The six counts are looked up before the closing bar is tested, so an unknown pattern and a bad
// closing bar get different codes. c[6] is needed only for a stop read.
int LookupCode93(const int* c, int, ReadType type)
{
    const int v = Code93Index().Find(c);
    if (v < 0) return kElementNotInTable;
    if (type == ReadType::kStop && c[6] != 1) return kElementBadStopGuard;
    return v;
}

namespace {

ElementRead ReadCode93(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeometry, LookupCode93, r, t, b);
}

bool IsCode93StartStop(int v)
{
    return v == 47;
}
// Six runs per character plus the closing bar, so n is 6c + 1. The least is start, one data
// character, two checks and stop: 31 runs.
bool CountCode93(int n)
{
    return n >= 1 && (n - 1) % 6 == 0 && (n - 1) / 6 >= 5;
}
// Data and both check characters, without start and stop: 31 runs give 3.
int CharsCode93(int n)
{
    return (n - 1) / 6 - 2;
}

// Starts at run 6, past the start character; there are no gaps to skip. Unread characters and a
// start/stop value become -1, and the return is 0 in either case.
int ReadCharsCode93(const int32_t* runs, int n, int* values)
{
    const int count = CharsCode93(n);
    WidthGuard guard(1.5);
    for (int i = 0; i < count; ++i) {
        const ElementRead r = ReadCode93(runs + 6 * (i + 1), ReadType::kData, false);
        const int v = guard.Accept(r.width) ? r.value : -1;
        values[i] = (v < 0 || v == 47) ? -1 : v;
    }
    return 0;
}

// Weights run from 1 at the right-hand end up to maxWeight, then begin again at 1. Values 10, 11
// give 11*1 + 10*2 = 31, the first check. Adding it gives 31*1 + 11*2 + 10*3 = 83, and 83 mod 47
// is 36, the second check.
int Code93Check(const int* values, int n, int maxWeight)
{
    int64_t sum = 0;
    for (int i = n - 1, weight = 1; i >= 0; --i) {
        sum += int64_t{weight} * values[i];
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return static_cast<int>(sum % 47);
}

int FinishCode93(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count < 3) return kFinishRejected;
    // Comes before the sums and the alphabet lookup, so neither sees a -1 or the start/stop value.
    for (int i = 0; i < count; ++i)
        if (values[i] < 0 || values[i] >= 47) return kFinishRejected;
    const int data = count - 2;
    if (Code93Check(values, data, 20) != values[data]) return kFinishRejected;
    // The second check also covers the first one, hence one more value, and its weights wrap at 15
    // instead of 20.
    if (Code93Check(values, data + 1, 15) != values[data + 1]) return kFinishRejected;
    TextOut text(out, capacity);
    for (int i = 0; i < data; ++i) {
        const int v = values[i];
        if (v >= 43) {
            // The partner must lie within the data: a shift just before the checks must not take
            // the first check character as its second half.
            if (i + 1 >= data || values[i + 1] < 10 || values[i + 1] > 35) return kFinishBadShift;
            // Values 43..46 become shift numbers 0..3, and the increment skips the partner.
            if (!text.Put(FullAsciiByte(v - 43, values[++i] - 10))) return kFinishRejected;
        } else if (!text.Put(kCode39Alphabet[v])) {
            return kFinishRejected;
        }
    }
    return text.length() > 0 ? text.length() : kFinishRejected;
}

}  // namespace

const SymbologyRow kCode93Row = {
    .symbology = kCode93,
    .id = kIdCode93,
    .name = "Code 93",
    .alphabet = 48,
    .geometry = kGeometry,
    .ops = {.startTest = IsCode93StartStop,
            .stopTest = IsCode93StartStop,
            .countValid = CountCode93,
            .readElements = ReadCode93,
            .characterCount = CharsCode93,
            .readCharacters = ReadCharsCode93,
            .finish = FinishCode93},
};

}  // namespace pyxora::linear
