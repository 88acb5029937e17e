// EAN 13 (UPC A among them), EAN 8 and UPC E: four elements in seven modules, the two digit sets,
// the leading digit or check digit carried by the set pattern, and the modulo-10 check.
#include "linear/elements.h"

#include <algorithm>
#include <climits>

namespace pyxora::linear {
namespace {

// EAN / UPC set A (odd parity) digits as space, bar, space, bar; set B is each reversed.
constexpr std::array<int, 10> kEanSetA = {3211, 2221, 2122, 1411, 1132, 1231, 1114, 1312, 1213, 3112};
// Leading digit of EAN 13 by the set pattern of the six left digits (bit 5 = first digit, 1 = B).
constexpr std::array<int, 10> kEan13Parity = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
// UPC E check digit by the set pattern of its six digits (number system 0; 1 = B).
constexpr std::array<int, 10> kUpcEParity = {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25};

// The rest of this code takes 0..9 as a set A digit and 10..19 as the same digit in set B, so v %
// 10 is the digit and v >= 10 tells the set.
const BaseFourIndex<10, 4>& EanIndex()
{
    static const BaseFourIndex<10, 4> index(kEanSetA, true);
    return index;
}

constexpr Geometry kGeoEan13{.widest = 4,
                             .elements = 4,
                             .modules = 7,
                             .startElements = 3,
                             .startModules = 3,
                             .stopElements = 3,
                             .stopModules = 3,
                             .quietBefore = 9,
                             .quietAfter = 7,
                             .outerStartBar = 1,
                             .outerStopBar = 1};
constexpr Geometry kGeoEan8{.widest = 4,
                            .elements = 4,
                            .modules = 7,
                            .startElements = 3,
                            .startModules = 3,
                            .stopElements = 3,
                            .stopModules = 3,
                            .quietBefore = 7,
                            .quietAfter = 7,
                            .outerStartBar = 1,
                            .outerStopBar = 1};
// Unlike the two EAN forms, the closing guard has six elements, and there is no middle guard.
constexpr Geometry kGeoUpcE{.widest = 4,
                            .elements = 4,
                            .modules = 7,
                            .startElements = 3,
                            .startModules = 3,
                            .stopElements = 6,
                            .stopModules = 6,
                            .quietBefore = 9,
                            .quietAfter = 7,
                            .outerStartBar = 1,
                            .outerStopBar = 1};

// Finds the digit next to the guard and checks the guard's elements, each one module. A start read
// has three guard counts before the digit, so 1 1 1 3 2 1 1 is digit 0; a stop read has guardAfter
// counts behind it. A data read looks at four counts only.
int LookupEanDigit(const int* c, int guardAfter, ReadType type)
{
    const int* digit = c;
    if (type == ReadType::kStart) {
        if (c[0] != 1 || c[1] != 1 || c[2] != 1) return kElementBadStartGuard;
        digit = c + 3;
    } else if (type == ReadType::kStop) {
        for (int i = 0; i < guardAfter; ++i)
            if (c[4 + i] != 1) return kElementBadStopGuard;
    }
    const int v = EanIndex().Find(digit);
    return v < 0 ? kElementNotInTable : v;
}

}  // namespace

int LookupEan(const int* c, int, ReadType type)
{
    return LookupEanDigit(c, 3, type);
}
// Six closing guard elements must follow the last digit, against three for EAN.
int LookupUpcE(const int* c, int, ReadType type)
{
    return LookupEanDigit(c, 6, type);
}

namespace {

ElementRead ReadEan13(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeoEan13, LookupEan, r, t, b);
}
ElementRead ReadEan8(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeoEan8, LookupEan, r, t, b);
}
ElementRead ReadUpcE(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeoUpcE, LookupUpcE, r, t, b);
}

// End test for EAN 8, whose digits all come from set A; a set B value of 10..19 fails it.
bool SetA(int v)
{
    return v >= 0 && v < 10;
}
// Guards of 3, 5 and 3 elements around two halves of six digits: 3 + 24 + 5 + 24 + 3.
bool CountEan13(int n)
{
    return n == 59;
}
// The same guards around two halves of four digits: 3 + 16 + 5 + 16 + 3.
bool CountEan8(int n)
{
    return n == 43;
}
// Six digits between a guard of 3 and one of 6: 3 + 24 + 6.
bool CountUpcE(int n)
{
    return n == 33;
}
// Only twelve digits are drawn; FinishEan13 finds the thirteenth from the sets of the left half.
int CharsEan13(int)
{
    return 12;
}
int CharsEan8(int)
{
    return 8;
}
int CharsUpcE(int)
{
    return 6;
}

// Reads twelve digits, keeping 10..19 on the left because the choice of sets carries the leading
// digit. Unread digits become -1 and the return is 0.
int ReadCharsEan13(const int32_t* runs, int, int* values)
{
    WidthGuard guard(1.5);
    for (int i = 0; i < 12; ++i) {
        // The right half starts at run 32, after the start guard, 24 digit runs and the five
        // middle guard runs. Its digits begin with a bar instead of a space, but the lookup goes
        // by widths alone, so the same patterns serve.
        const int offset = i < 6 ? 3 + 4 * i : 32 + 4 * (i - 6);
        const ElementRead r = ReadEan13(runs + offset, ReadType::kData, false);
        int v = guard.Accept(r.width) ? r.value : -1;
        if (i >= 6 && v >= 10) v = -1;  // the right half has one set only
        values[i] = v < 0 ? -1 : v;
    }
    return 0;
}

// Stricter than the other two: the width limit is 1.19, and the first digit is read together with
// its guard. If that read fails, all eight entries become -1 and the start guard code is returned.
int ReadCharsEan8(const int32_t* runs, int, int* values)
{
    WidthGuard guard(1.19);
    const ElementRead first = ReadEan8(runs, ReadType::kStart, false);
    if (first.value < 0) {
        for (int i = 0; i < 8; ++i) values[i] = -1;
        return kElementBadStartGuard;
    }
    // The result is ignored; the call shows the guard the first width before the later ones.
    guard.Accept(first.width);
    values[0] = first.value < 10 ? first.value : -1;
    for (int i = 1; i < 8; ++i) {
        // Digit 3 starts at run 15 and digit 4 at 24, beyond the five middle guard runs.
        const int offset = i < 4 ? 3 + 4 * i : 24 + 4 * (i - 4);
        const ElementRead r = ReadEan8(runs + offset, ReadType::kData, false);
        const int v = guard.Accept(r.width) ? r.value : -1;
        values[i] = (v < 0 || v >= 10) ? -1 : v;
    }
    return 0;
}

// Keeps set B values as 10..19, since FinishUpcE needs the sets to find the check digit.
int ReadCharsUpcE(const int32_t* runs, int, int* values)
{
    WidthGuard guard(1.5);
    for (int i = 0; i < 6; ++i) {
        const ElementRead r = ReadUpcE(runs + 3 + 4 * i, ReadType::kData, false);
        const int v = guard.Accept(r.width) ? r.value : -1;
        values[i] = v < 0 ? -1 : v;
    }
    return 0;
}

// Rebuilds the leading digit from the sets of the left half, then checks all thirteen digits. Sets
// A B B A A B make 011001, or 0x19, so the leading digit is 5. Six set A digits give 0, which is
// the UPC A case.
int FinishEan13(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count != 12) return kFinishRejected;
    int digits[13];
    int parity = 0;
    for (int i = 0; i < 12; ++i) {
        const int v = values[i];
        if (v < 0 || v >= 20 || (i >= 6 && v >= 10)) return kFinishRejected;
        if (i < 6) parity = parity * 2 + (v >= 10 ? 1 : 0);
        digits[i + 1] = v % 10;
    }
    digits[0] = -1;
    for (int d = 0; d < 10; ++d)
        if (kEan13Parity[static_cast<std::size_t>(d)] == parity) digits[0] = d;
    // Only ten of the 64 set patterns stand for a digit; the others are rejected.
    if (digits[0] < 0) return kFinishRejected;
    // The last argument is 1 for thirteen digits and 3 for eight or twelve. With weights
    // alternating between 1 and 3, the check digit then weighs 1 each time.
    if (!Mod10(digits, 13, 1)) return kFinishRejected;
    return PutDigits(digits, 13, out, capacity);
}

// All eight digits, check included, are drawn in the symbol, so nothing is derived from the sets
// and any value of 10 or more is rejected.
int FinishEan8(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count != 8) return kFinishRejected;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (values[i] < 0 || values[i] >= 10) return kFinishRejected;
        digits[i] = values[i];
    }
    if (!Mod10(digits, 8, 3)) return kFinishRejected;
    return PutDigits(digits, 8, out, capacity);
}

// Takes the check digit from the set pattern, expands the six digits to UPC A and tests the sum
// there. The result is the short form: 0, the six digits, the check digit. Digits 425261 with
// check 4 expand to 042100005264 and are returned as 04252614.
int FinishUpcE(const int* values, int count, const FinishOptions&, char* out, int capacity)
{
    if (count != 6) return kFinishRejected;
    int d[6];
    int parity = 0;
    for (int i = 0; i < 6; ++i) {
        if (values[i] < 0 || values[i] >= 20) return kFinishRejected;
        d[i] = values[i] % 10;
        parity = parity * 2 + (values[i] >= 10 ? 1 : 0);
    }
    // Every kUpcEParity entry has its top bit set, so for number system 0 the first digit always
    // comes from set B.
    if (values[0] < 10) return kFinishRejected;  // number system 1
    int check = -1;
    for (int c = 0; c < 10; ++c)
        if (kUpcEParity[static_cast<std::size_t>(c)] == parity) check = c;
    if (check < 0) return kFinishRejected;
    // UPC A expansion: number system 0, ten digits, the check digit.
    int a[12] = {0};
    // The sixth digit selects where the zeros go back in: after the third digit for 0..2, and
    // further right for 3, 4 and 5..9.
    const int last = d[5];
    if (last <= 2) {
        const int e[10] = {d[0], d[1], last, 0, 0, 0, 0, d[2], d[3], d[4]};
        std::copy(e, e + 10, a + 1);
    } else if (last == 3) {
        // With a third digit of 0..2 the same number has a form ending in that digit, so this one
        // is refused. The tests in the next two branches likewise refuse a second spelling of one
        // number.
        if (d[2] < 3) return kFinishRejected;
        const int e[10] = {d[0], d[1], d[2], 0, 0, 0, 0, 0, d[3], d[4]};
        std::copy(e, e + 10, a + 1);
    } else if (last == 4) {
        if (d[3] == 0) return kFinishRejected;
        const int e[10] = {d[0], d[1], d[2], d[3], 0, 0, 0, 0, 0, d[4]};
        std::copy(e, e + 10, a + 1);
    } else {
        if (d[4] == 0) return kFinishRejected;
        const int e[10] = {d[0], d[1], d[2], d[3], d[4], 0, 0, 0, 0, last};
        std::copy(e, e + 10, a + 1);
    }
    // a[0] stays 0 as the number system. The sum then sets the check digit from the set pattern
    // against the digits themselves, so a misread in either shows up.
    a[11] = check;
    if (!Mod10(a, 12, 3)) return kFinishRejected;
    const int digits[8] = {0, d[0], d[1], d[2], d[3], d[4], d[5], check};
    return PutDigits(digits, 8, out, capacity);
}

}  // namespace

// Lays out the ideal symbol for the given values: the module count of every element and the index
// of the digit it belongs to, -1 for guards. Both arrays need room for all the elements. Returns
// their number, or 0 when the symbology or the count does not fit.
int EanElementModules(Symbology symbology, const int* values, int elements, int* modules, int* owner)
{
    int chars, rightFrom, middle;
    switch (symbology) {
    case kEan13:
        chars = 12, rightFrom = 6, middle = 5;
        break;
    case kEan8:
        chars = 8, rightFrom = 4, middle = 5;
        break;
    case kUpcE:
        // rightFrom equals the digit count, so no digit is moved past a middle guard.
        chars = 6, rightFrom = 6, middle = 0;
        break;
    default:
        return 0;
    }
    const int total = 3 + 4 * chars + middle + (symbology == kUpcE ? 6 : 3);
    if (elements != total) return 0;
    // Every element starts out as a one-module guard; the loop below overwrites those that belong
    // to digits.
    for (int k = 0; k < total; ++k) modules[k] = 1, owner[k] = -1;  // guards
    for (int i = 0; i < chars; ++i) {
        const int offset = 3 + 4 * i + (i >= rightFrom ? middle : 0);
        const int v = values[i];
        // An unread digit gets pattern 0, so its four elements have 0 modules but still name their
        // owner.
        int pattern = v >= 0 && v < 20 ? kEanSetA[static_cast<std::size_t>(v % 10)] : 0;
        // Takes the decimal digits off the right end. Value 0 fills 3 2 1 1 from the last element
        // back; value 10 is the same digit mirrored, 1 1 2 3.
        for (int e = 3; e >= 0; --e, pattern /= 10) modules[offset + (v >= 10 ? 3 - e : e)] = pattern % 10;
        for (int e = 0; e < 4; ++e) owner[offset + e] = i;
    }
    return total;
}

// Measures on the guards, where every element should be equally wide, how much bars have grown at
// the expense of spaces, and takes that off the whole symbol. The widths in out are in quarter
// pixels, and out needs room for all the elements. On false it may be partly written.
bool InkSpreadCorrected(Symbology symbology, const int32_t* runs, int elements, int32_t* out)
{
    // Guard elements (one module each) by their index in the symbol's runs, start guard first.
    struct Span {
        int from, to;
    };
    Span guards[3];
    int spans = 0;
    switch (symbology) {
    case kEan13:
        if (elements != 59) return false;
        guards[0] = {0, 3}, guards[1] = {27, 32}, guards[2] = {56, 59}, spans = 3;
        break;
    case kEan8:
        if (elements != 43) return false;
        guards[0] = {0, 3}, guards[1] = {19, 24}, guards[2] = {40, 43}, spans = 3;
        break;
    case kUpcE:
        if (elements != 33) return false;
        // The start guard and the six closing elements; this form has no middle guard.
        guards[0] = {0, 3}, guards[1] = {27, 33}, spans = 2;
        break;
    default:
        return false;
    }
    int64_t bars = 0, spaces = 0;
    int barCount = 0, spaceCount = 0;
    for (int g = 0; g < spans; ++g) {
        for (int k = guards[g].from; k < guards[g].to; ++k) {
            // A symbol begins with a bar, so even indexes are bars and odd ones are spaces.
            if (k % 2 == 0) {
                bars += runs[k];
                ++barCount;
            } else {
                spaces += runs[k];
                ++spaceCount;
            }
        }
    }
    // Half the difference of the mean bar and the mean space, in quarter pixels: what every bar
    // gained and every space lost.
    const int64_t spread = (4 * bars * spaceCount - 4 * spaces * barCount) / (2 * int64_t{barCount} * spaceCount);
    // With EAN 13 guard bars of 3 pixels and spaces of 1, the sums are 18 over 6 bars and 5 over 5
    // spaces, and spread is (360 - 120) / 60 = 4 quarter pixels. Both kinds then come out as 8, or
    // two pixels.
    for (int k = 0; k < elements; ++k) {
        const int64_t w = 4 * int64_t{runs[k]} + (k % 2 == 0 ? -spread : spread);
        // An element no wider than the spread would vanish, so the whole correction is given up.
        if (w <= 0 || w > INT32_MAX) return false;
        out[k] = static_cast<int32_t>(w);
    }
    return true;
}

const SymbologyRow kEan13Row = {
    .symbology = kEan13,
    .id = kIdEan13,
    .name = "EAN 13",
    .alphabet = 20,
    .geometry = kGeoEan13,
    .ops = {.startTest = AnyRead,
            .stopTest = AnyRead,
            .countValid = CountEan13,
            .readElements = ReadEan13,
            .characterCount = CharsEan13,
            .readCharacters = ReadCharsEan13,
            .finish = FinishEan13},
};

// SetA at both ends agrees with FinishEan8, which accepts no set B digit anywhere.
const SymbologyRow kEan8Row = {
    .symbology = kEan8,
    .id = kIdEan8,
    .name = "EAN 8",
    .alphabet = 20,
    .geometry = kGeoEan8,
    .ops = {.startTest = SetA,
            .stopTest = SetA,
            .countValid = CountEan8,
            .readElements = ReadEan8,
            .characterCount = CharsEan8,
            .readCharacters = ReadCharsEan8,
            .finish = FinishEan8},
};

// The alphabet of 20 counts ten digits in each of two sets. The set must survive as far as
// FinishUpcE, which has no other source for the check digit.
const SymbologyRow kUpcERow = {
    .symbology = kUpcE,
    .id = kIdUpcE,
    .name = "UPC E",
    .alphabet = 20,
    .geometry = kGeoUpcE,
    .ops = {.startTest = AnyRead,
            .stopTest = AnyRead,
            .countValid = CountUpcE,
            .readElements = ReadUpcE,
            .characterCount = CharsUpcE,
            .readCharacters = ReadCharsUpcE,
            .finish = FinishUpcE},
};

}  // namespace pyxora::linear
