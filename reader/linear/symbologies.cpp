#include "linear/symbologies.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace pyxora::linear {
namespace {

// ---- Pattern tables -----------------------------------------------------------------------------

// Code 128: module counts of bar, space, bar, space, bar, space for values 0..106 (106 = Stop
// without its closing bar).
constexpr std::array<int, 107> kCode128Patterns = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213, 221312, 231212, 112232,
    122132, 122231, 113222, 123122, 123221, 223211, 221132, 221231, 213212, 223112, 312131, 311222, 321122,
    321221, 312212, 322112, 322211, 212123, 212321, 232121, 111323, 131123, 131321, 112313, 132113, 132311,
    211313, 231113, 231311, 112133, 112331, 132131, 113123, 113321, 133121, 313121, 211331, 231131, 213113,
    213311, 213131, 311123, 311321, 331121, 312113, 312311, 332111, 314111, 221411, 431111, 111224, 111422,
    121124, 121421, 141122, 141221, 112214, 112412, 122114, 122411, 142112, 142211, 241211, 221114, 413111,
    241112, 134111, 111242, 121142, 121241, 114212, 124112, 124211, 411212, 421112, 421211, 212141, 214121,
    412121, 111143, 111341, 131141, 114113, 114311, 411113, 411311, 113141, 114131, 311141, 411131, 211412,
    211214, 211232, 233111};

// Code 93: values 0..47 (43..46 the shifts, 47 start/stop without the closing bar).
constexpr std::array<int, 48> kCode93Patterns = {
    131112, 111213, 111312, 111411, 121113, 121212, 121311, 111114, 131211, 141111, 211113, 211212,
    211311, 221112, 221211, 231111, 112113, 112212, 112311, 122112, 132111, 111123, 111222, 111321,
    121122, 131121, 212112, 212211, 211122, 211221, 221121, 222111, 112122, 112221, 122121, 123111,
    121131, 311112, 311211, 321111, 112131, 113121, 211131, 121221, 312111, 311121, 122211, 111141};

// Code 39: nine elements, wide = 1, first element most significant; index = value.
constexpr std::array<int, 44> kCode39Patterns = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109, 0x049, 0x148, 0x019, 0x118,
    0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};
constexpr char kCode39Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr int kCode39Star = 43;

// EAN / UPC set A (odd parity) digits as space, bar, space, bar; set B is each reversed.
constexpr std::array<int, 10> kEanSetA = {3211, 2221, 2122, 1411, 1132, 1231, 1114, 1312, 1213, 3112};
// Leading digit of EAN 13 by the set pattern of the six left digits (bit 5 = first digit, 1 = B).
constexpr std::array<int, 10> kEan13Parity = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
// UPC E check digit by the set pattern of its six digits (number system 0; 1 = B).
constexpr std::array<int, 10> kUpcEParity = {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25};

// Two of five: five elements, wide = 1, first element most significant.
constexpr std::array<int, 10> kTwoOfFive = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};

// Codabar: seven elements (bar first), wide = 1, first element most significant. Values 0..15 are
// the data characters of kCodabarAlphabet, 16..19 the start/stop characters a..d.
constexpr std::array<int, 20> kCodabarPatterns = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,
                                                  0x0C, 0x18, 0x45, 0x51, 0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E};
constexpr char kCodabarAlphabet[] = "0123456789-$:/.+";
constexpr int kCodabarFirstStartStop = 16;

// Lookup tables indexed by module counts 1..4 in base 4, built once.
template <std::size_t N, std::size_t Digits>
struct BaseFourIndex {
  std::array<int16_t, 1u << (2 * Digits)> value{};
  explicit BaseFourIndex(const std::array<int, N>& patterns, bool reversedAsSecondSet = false) {
    value.fill(-1);
    for (std::size_t v = 0; v < N; ++v) {
      value[static_cast<std::size_t>(Key(patterns[v], false))] = static_cast<int16_t>(v);
      if (reversedAsSecondSet) value[static_cast<std::size_t>(Key(patterns[v], true))] = static_cast<int16_t>(v + N);
    }
  }
  static int Key(int decimal, bool reversed) {
    int digits[Digits];
    for (std::size_t i = 0; i < Digits; ++i) {
      digits[Digits - 1 - i] = decimal % 10;
      decimal /= 10;
    }
    int key = 0;
    for (std::size_t i = 0; i < Digits; ++i) key = key * 4 + digits[reversed ? Digits - 1 - i : i] - 1;
    return key;
  }
  // -1 when a count is out of 1..4 or the pattern is unknown.
  int Find(const int* counts) const {
    int key = 0;
    for (std::size_t i = 0; i < Digits; ++i) {
      if (counts[i] < 1 || counts[i] > 4) return -1;
      key = key * 4 + counts[i] - 1;
    }
    return value[static_cast<std::size_t>(key)];
  }
};

const BaseFourIndex<107, 6>& Code128Index() {
  static const BaseFourIndex<107, 6> index(kCode128Patterns);
  return index;
}
const BaseFourIndex<48, 6>& Code93Index() {
  static const BaseFourIndex<48, 6> index(kCode93Patterns);
  return index;
}
const BaseFourIndex<10, 4>& EanIndex() {
  static const BaseFourIndex<10, 4> index(kEanSetA, true);
  return index;
}

const std::array<int8_t, 512>& Code39Index() {
  static const std::array<int8_t, 512> index = [] {
    std::array<int8_t, 512> t{};
    t.fill(-1);
    for (std::size_t v = 0; v < kCode39Patterns.size(); ++v) t[static_cast<std::size_t>(kCode39Patterns[v])] = static_cast<int8_t>(v);
    return t;
  }();
  return index;
}

int FindFiveBit(int key) {
  for (int d = 0; d < 10; ++d)
    if (kTwoOfFive[static_cast<std::size_t>(d)] == key) return d;
  return -1;
}

// ---- Geometry -----------------------------------------------------------------------------------

constexpr Geometry kGeoCode128{4, 6, 11, 0, 0, 1, 2, 10, 10, 2, 2};
constexpr Geometry kGeoCode39{2, 9, 12, 0, 0, 0, 0, 10, 10, 1, 1};
constexpr Geometry kGeoCode93{4, 6, 9, 0, 0, 1, 1, 0, 0, 1, 1};
constexpr Geometry kGeoEan13{4, 4, 7, 3, 3, 3, 3, 9, 7, 1, 1};
constexpr Geometry kGeoEan8{4, 4, 7, 3, 3, 3, 3, 7, 7, 1, 1};
constexpr Geometry kGeoUpcE{4, 4, 7, 3, 3, 6, 6, 9, 7, 1, 1};
constexpr Geometry kGeoInterleaved25{2, 10, 14, 4, 4, 3, 4, 10, 10, 2, 2};
constexpr Geometry kGeoCodabar{2, 7, 10, 0, 0, 0, 0, 10, 10, 1, 2};

// ---- Module-count reader --------------------------------------------------------------------------

constexpr int kMaxElements = 16;

// Rounds scaled / f: the quotient, plus one when it is 0 or the remainder is at least half of f.
int RoundCount(int64_t scaled, int64_t f) {
  const int64_t q = scaled > 0 ? scaled / f : 0;
  const int64_t r = scaled - q * f;
  const int64_t n = q + ((q == 0 || 2 * r >= f) ? 1 : 0);
  return n > 1000 ? 1000 : static_cast<int>(n);
}

// Carries the rounding error along the elements (forward or backward). `flip` >= 0 rounds that
// element the other way. Writes the remainders. False when a count leaves 1..widest.
bool CarryRound(const int64_t* scaled, int n, int64_t f, int widest, bool forward, int flip, int* counts,
                int64_t* remainders) {
  int64_t carry = 0;
  for (int step = 0; step < n; ++step) {
    const int i = forward ? step : n - 1 - step;
    const int64_t s = scaled[i] + carry;
    int c = RoundCount(s, f);
    int64_t r = s - int64_t{c} * f;
    if (i == flip) {
      if (r > 0) ++c;
      else if (r < 0) --c;
      else return false;
      r = s - int64_t{c} * f;
    }
    if (c < 1 || c > widest) return false;
    counts[i] = c;
    remainders[i] = r;
    carry = r;
  }
  return true;
}

int LargestRemainder(const int64_t* remainders, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (std::llabs(remainders[i]) > std::llabs(remainders[best])) best = i;
  return best;
}

}  // namespace

int ElementsFor(const Geometry& g, ReadType type) {
  switch (type) {
    case ReadType::kStart: return g.elements + g.startElements;
    case ReadType::kStop: return g.elements + g.stopElements;
    case ReadType::kData: break;
  }
  return g.elements;
}

int ModulesFor(const Geometry& g, ReadType type) {
  switch (type) {
    case ReadType::kStart: return g.modules + g.startModules;
    case ReadType::kStop: return g.modules + g.stopModules;
    case ReadType::kData: break;
  }
  return g.modules;
}

ElementRead ReadModuleCounts(const Geometry& g, PatternLookup lookup, const int32_t* runs, ReadType type,
                             bool backward) {
  ElementRead out;
  const int n = ElementsFor(g, type);
  const int m = ModulesFor(g, type);
  int32_t w[kMaxElements];
  int64_t f = 0;
  int32_t wmax = 0, wmin = INT32_MAX;
  for (int i = 0; i < n; ++i) {
    w[i] = backward ? runs[n - 1 - i] : runs[i];
    if (w[i] < 0) return out;
    f += w[i];
    wmax = std::max(wmax, w[i]);
    wmin = std::min(wmin, w[i]);
  }
  if (wmin == 0) return out;
  if (wmax / wmin > 4 * g.widest) return out;

  int64_t scaled[kMaxElements];
  for (int i = 0; i < n; ++i) scaled[i] = int64_t{w[i]} * m;

  int code = kElementInconsistent;
  bool found = false;
  int64_t bestError = 0;
  int counts[kMaxElements];
  int64_t rem[kMaxElements];
  int64_t forwardRem[kMaxElements];
  int64_t backwardRem[kMaxElements];
  bool forwardOk = false, backwardOk = false;
  int lastCounts[kMaxElements];
  bool tested = false;

  for (int rounding = 1; rounding <= 5; ++rounding) {
    bool ok = true;
    switch (rounding) {
      case 1:
        for (int i = 0; i < n; ++i) counts[i] = std::min(RoundCount(scaled[i], f), g.widest);
        break;
      case 2:
        ok = forwardOk = CarryRound(scaled, n, f, g.widest, true, -1, counts, forwardRem);
        break;
      case 3:
        ok = forwardOk && CarryRound(scaled, n, f, g.widest, true, LargestRemainder(forwardRem, n), counts, rem);
        break;
      case 4:
        ok = backwardOk = CarryRound(scaled, n, f, g.widest, false, -1, counts, backwardRem);
        break;
      case 5:
        ok = backwardOk && CarryRound(scaled, n, f, g.widest, false, LargestRemainder(backwardRem, n), counts, rem);
        break;
    }
    if (!ok) continue;
    // A rounding that repeats the last tested counts gives the same outcome again.
    if (tested && std::equal(counts, counts + n, lastCounts)) continue;
    tested = true;
    std::copy(counts, counts + n, lastCounts);
    for (int i = 0; i + 1 < n && ok; ++i)
      ok = int64_t{counts[i] - counts[i + 1]} * (int64_t{w[i]} - w[i + 1]) >= 0;
    if (!ok) continue;
    const int value = lookup(counts, n, type);
    code = value;
    if (value < 0) continue;
    int64_t error = 0;
    for (int i = 0; i < n; ++i) error += std::llabs(scaled[i] - int64_t{counts[i]} * f);
    if (!found || error < bestError) {
      found = true;
      bestError = error;
      out.value = value;
    }
    if (bestError == 0) break;  // no later rounding can do better
  }
  if (!found) out.value = code;
  out.width = type == ReadType::kData ? f : f * g.modules / m;
  return out;
}

bool ClassifyCodabar(const int32_t* widths, bool start, int* wide, bool onePixelBars) {
  int bars[4] = {0, 2, 4, 6};
  int spaces[3] = {1, 3, 5};
  auto wider = [&](int a, int b) { return widths[a] > widths[b]; };
  std::stable_sort(bars, bars + 4, wider);
  std::stable_sort(spaces, spaces + 3, wider);
  const int64_t b0 = widths[bars[0]], b1 = widths[bars[1]], b2 = widths[bars[2]], b3 = widths[bars[3]];
  const int64_t s0 = widths[spaces[0]], s1 = widths[spaces[1]], s2 = widths[spaces[2]];
  for (int i = 0; i < 7; ++i) wide[i] = 0;
  const int64_t g1 = b0 - b1, g3 = b2 - b3;
  bool oneWideBar;
  if (g1 > g3) {
    oneWideBar = true;
    if (b1 > 2 * b2 || b1 > 2 * b3) return false;
    wide[bars[0]] = 1;
  } else if (g3 > g1) {
    oneWideBar = false;
    if (b0 > 2 * b1 || b0 > 2 * b2) return false;
    wide[bars[0]] = wide[bars[1]] = wide[bars[2]] = 1;
  } else {
    return false;
  }
  if (!oneWideBar) {
    if (s0 > 2 * s1) return false;
  } else {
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
  if (start) {
    if (b3 > 4 * s2 || s2 > 4 * b3) return false;
    if (oneWideBar && b1 == 1 && !onePixelBars) return false;
  }
  return true;
}

namespace {

// ---- Lookups ------------------------------------------------------------------------------------

int LookupCode128(const int* c, int, ReadType type) {
  if (c[0] + c[1] + c[2] + c[3] + c[4] + c[5] != 11) return kElementInconsistent;
  if ((c[0] + c[2] + c[4]) % 2 != 0) return kElementInconsistent;
  const int v = Code128Index().Find(c);
  if (v < 0) return kElementNotInTable;
  if (type == ReadType::kStop && c[6] != 2) return kElementNotInTable;
  return v;
}

int LookupCode39(const int* c, int, ReadType) {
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

int LookupCode93(const int* c, int, ReadType type) {
  const int v = Code93Index().Find(c);
  if (v < 0) return kElementNotInTable;
  if (type == ReadType::kStop && c[6] != 1) return kElementBadStopGuard;
  return v;
}

int LookupEanDigit(const int* c, int guardAfter, ReadType type) {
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
int LookupEan(const int* c, int, ReadType type) { return LookupEanDigit(c, 3, type); }
int LookupUpcE(const int* c, int, ReadType type) { return LookupEanDigit(c, 6, type); }

int LookupInterleaved25(const int* c, int, ReadType type) {
  const int* pair = c;
  if (type == ReadType::kStart) {
    if (c[0] != 1 || c[1] != 1 || c[2] != 1 || c[3] != 1) return kElementBadStartGuard;
    pair = c + 4;
  } else if (type == ReadType::kStop) {
    if (c[10] != 2 || c[11] != 1 || c[12] != 1) return kElementBadStopGuard;
  }
  int bars = 0, spaces = 0;
  for (int i = 0; i < 5; ++i) {
    if (pair[2 * i] < 1 || pair[2 * i] > 2 || pair[2 * i + 1] < 1 || pair[2 * i + 1] > 2) return kElementNotInTable;
    bars = bars * 2 + pair[2 * i] - 1;
    spaces = spaces * 2 + pair[2 * i + 1] - 1;
  }
  const int first = FindFiveBit(bars), second = FindFiveBit(spaces);
  if (first < 0 || second < 0) return kElementNotInTable;
  return first * 10 + second;
}

// ---- Element readers per row ----------------------------------------------------------------------

ElementRead ReadCode128(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoCode128, LookupCode128, r, t, b); }
ElementRead ReadCode39(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoCode39, LookupCode39, r, t, b); }
ElementRead ReadCode93(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoCode93, LookupCode93, r, t, b); }
ElementRead ReadEan13(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoEan13, LookupEan, r, t, b); }
ElementRead ReadEan8(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoEan8, LookupEan, r, t, b); }
ElementRead ReadUpcE(const int32_t* r, ReadType t, bool b) { return ReadModuleCounts(kGeoUpcE, LookupUpcE, r, t, b); }
ElementRead ReadInterleaved25(const int32_t* r, ReadType t, bool b) {
  return ReadModuleCounts(kGeoInterleaved25, LookupInterleaved25, r, t, b);
}

ElementRead ReadCodabarAs(const int32_t* runs, ReadType type, bool backward, bool onePixelBars) {
  ElementRead out;
  int32_t w[7];
  for (int i = 0; i < 7; ++i) {
    w[i] = backward ? runs[6 - i] : runs[i];
    if (w[i] <= 0) return out;
    out.width += w[i];
  }
  int wide[7];
  if (!ClassifyCodabar(w, type == ReadType::kStart, wide, onePixelBars)) return out;
  int key = 0;
  for (int i = 0; i < 7; ++i) key = key * 2 + wide[i];
  out.value = kElementNotInTable;
  for (int v = 0; v < 20; ++v)
    if (kCodabarPatterns[static_cast<std::size_t>(v)] == key) out.value = v;
  if (type != ReadType::kData && out.value >= 0 && out.value < kCodabarFirstStartStop) out.value = kElementBadStartGuard;
  return out;
}

ElementRead ReadCodabar(const int32_t* runs, ReadType type, bool backward) {
  return ReadCodabarAs(runs, type, backward, false);
}
ElementRead ReadCodabarOnePixel(const int32_t* runs, ReadType type, bool backward) {
  return ReadCodabarAs(runs, type, backward, true);
}

// ---- Tests on values and element counts --------------------------------------------------------------

bool IsCode128Start(int v) { return v >= 103 && v <= 105; }
bool IsCode128Stop(int v) { return v == 106; }
bool IsCode39Star(int v) { return v == kCode39Star; }
bool IsCode93StartStop(int v) { return v == 47; }
bool AnyRead(int v) { return v >= 0; }
bool SetA(int v) { return v >= 0 && v < 10; }
bool IsCodabarStartStop(int v) { return v >= kCodabarFirstStartStop && v < 20; }

bool CountCode128(int n) { return n >= 1 && (n - 1) % 6 == 0 && (n - 1) / 6 >= 4; }
bool CountCode39(int n) { return n >= 0 && (n + 1) % 10 == 0 && (n + 1) / 10 >= 3; }
bool CountCode93(int n) { return n >= 1 && (n - 1) % 6 == 0 && (n - 1) / 6 >= 5; }
bool CountEan13(int n) { return n == 59; }
bool CountEan8(int n) { return n == 43; }
bool CountUpcE(int n) { return n == 33; }
bool CountInterleaved25(int n) { return n >= 7 && (n - 7) % 10 == 0 && (n - 7) / 10 >= 1; }
bool CountCodabar(int n) { return n >= 0 && (n + 1) % 8 == 0 && (n + 1) / 8 >= 3; }

int CharsCode128(int n) { return (n - 1) / 6 - 1; }
int CharsCode39(int n) { return (n + 1) / 10 - 2; }
int CharsCode93(int n) { return (n - 1) / 6 - 2; }
int CharsEan13(int) { return 12; }
int CharsEan8(int) { return 8; }
int CharsUpcE(int) { return 6; }
int CharsInterleaved25(int n) { return (n - 7) / 5; }
int CharsCodabar(int n) { return (n + 1) / 8 - 2; }

// ---- Character readers ------------------------------------------------------------------------------

// Compares each read character's width with the previous one's.
class WidthGuard {
 public:
  explicit WidthGuard(double tolerance) : tolerance_(tolerance) {}
  // True when `width` is within the tolerance of the previous character's width.
  bool Accept(int64_t width) {
    const bool ok = previous_ <= 0 || !(double(width) > double(previous_) * tolerance_ ||
                                        double(previous_) > double(width) * tolerance_);
    previous_ = width;
    return ok;
  }

 private:
  double tolerance_;
  int64_t previous_ = 0;
};

int ReadCharsCode128(const int32_t* runs, int n, int* values) {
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

int ReadCharsCode39(const int32_t* runs, int n, int* values) {
  const int count = CharsCode39(n);
  WidthGuard guard(1.5);
  for (int i = 0; i < count; ++i) {
    const ElementRead r = ReadCode39(runs + 10 * (i + 1), ReadType::kData, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[i] = (v < 0 || v == kCode39Star) ? -1 : v;
  }
  return 0;
}

int ReadCharsCode93(const int32_t* runs, int n, int* values) {
  const int count = CharsCode93(n);
  WidthGuard guard(1.5);
  for (int i = 0; i < count; ++i) {
    const ElementRead r = ReadCode93(runs + 6 * (i + 1), ReadType::kData, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[i] = (v < 0 || v == 47) ? -1 : v;
  }
  return 0;
}

int ReadCharsEan13(const int32_t* runs, int, int* values) {
  WidthGuard guard(1.5);
  for (int i = 0; i < 12; ++i) {
    const int offset = i < 6 ? 3 + 4 * i : 32 + 4 * (i - 6);
    const ElementRead r = ReadEan13(runs + offset, ReadType::kData, false);
    int v = guard.Accept(r.width) ? r.value : -1;
    if (i >= 6 && v >= 10) v = -1;  // the right half has one set only
    values[i] = v < 0 ? -1 : v;
  }
  return 0;
}

int ReadCharsEan8(const int32_t* runs, int, int* values) {
  WidthGuard guard(1.19);
  const ElementRead first = ReadEan8(runs, ReadType::kStart, false);
  if (first.value < 0) {
    for (int i = 0; i < 8; ++i) values[i] = -1;
    return kElementBadStartGuard;
  }
  guard.Accept(first.width);
  values[0] = first.value < 10 ? first.value : -1;
  for (int i = 1; i < 8; ++i) {
    const int offset = i < 4 ? 3 + 4 * i : 24 + 4 * (i - 4);
    const ElementRead r = ReadEan8(runs + offset, ReadType::kData, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[i] = (v < 0 || v >= 10) ? -1 : v;
  }
  return 0;
}

int ReadCharsUpcE(const int32_t* runs, int, int* values) {
  WidthGuard guard(1.5);
  for (int i = 0; i < 6; ++i) {
    const ElementRead r = ReadUpcE(runs + 3 + 4 * i, ReadType::kData, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[i] = v < 0 ? -1 : v;
  }
  return 0;
}

int ReadCharsInterleaved25(const int32_t* runs, int n, int* values) {
  const int pairs = (n - 7) / 10;
  WidthGuard guard(1.1);
  for (int p = 0; p < pairs; ++p) {
    const ReadType type = p == pairs - 1 ? ReadType::kStop : ReadType::kData;
    const ElementRead r = ReadInterleaved25(runs + 4 + 10 * p, type, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[2 * p] = v < 0 ? -1 : v / 10;
    values[2 * p + 1] = v < 0 ? -1 : v % 10;
  }
  return 0;
}

int ReadCharsCodabarAs(const int32_t* runs, int n, int* values, bool onePixelBars) {
  const int count = CharsCodabar(n);
  for (int i = 0; i < count; ++i) values[i] = -1;
  const ElementRead start = ReadCodabarAs(runs, ReadType::kStart, false, onePixelBars);
  if (!IsCodabarStartStop(start.value)) return 0;
  WidthGuard guard(1.5);
  for (int i = 0; i < count; ++i) {
    const ElementRead r = ReadCodabar(runs + 8 * (i + 1), ReadType::kData, false);
    const int v = guard.Accept(r.width) ? r.value : -1;
    values[i] = (v < 0 || IsCodabarStartStop(v)) ? -1 : v;
  }
  return 0;
}
int ReadCharsCodabar(const int32_t* runs, int n, int* values) { return ReadCharsCodabarAs(runs, n, values, false); }
int ReadCharsCodabarOnePixel(const int32_t* runs, int n, int* values) {
  return ReadCharsCodabarAs(runs, n, values, true);
}

// ---- Finishing steps ------------------------------------------------------------------------------

class TextOut {
 public:
  TextOut(char* out, int capacity) : out_(out), capacity_(capacity) {}
  bool Put(int byte) {
    if (length_ >= capacity_) return false;
    out_[length_++] = static_cast<char>(static_cast<unsigned char>(byte));
    return true;
  }
  bool Put(const char* s) {
    for (; *s != '\0'; ++s)
      if (!Put(*s)) return false;
    return true;
  }
  char* data() { return out_; }
  int length() const { return length_; }

 private:
  char* out_;
  int capacity_;
  int length_ = 0;
};

int FinishCode128(const int* values, int count, const FinishOptions&, char* out, int capacity) {
  if (count < 3 || !IsCode128Start(values[0])) return kFinishRejected;
  const int data = count - 2;
  int64_t sum = values[0];
  for (int i = 1; i <= data; ++i) sum += int64_t{i} * values[i];
  if (sum % 103 != values[count - 1]) return kFinishRejected;

  TextOut text(out, capacity);
  if (!text.Put("]C0")) return kFinishRejected;
  enum Set { kA, kB, kC };
  Set set = values[0] == 103 ? kA : values[0] == 104 ? kB : kC;
  bool shift = false;
  bool fnc4Pending = false, fnc4Latched = false;
  for (int i = 1; i <= data; ++i) {
    const int v = values[i];
    const bool shifted = shift;
    shift = false;
    const Set current = shifted ? (set == kA ? kB : kA) : set;
    if (shifted && v >= 96) return kFinishBadShift;
    if (v == 102) {  // FNC1
      if (i == 1) text.data()[2] = '1';
      else if (i == 2 && text.data()[2] == '0') text.data()[2] = '2';
      else if (!text.Put(29)) return kFinishRejected;
      continue;
    }
    if (current == kC) {
      if (v < 100) {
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
      int byte = current == kA ? (v < 64 ? v + 32 : v - 64) : v + 32;
      if (fnc4Latched != fnc4Pending) byte += 128;
      fnc4Pending = false;
      if (!text.Put(byte)) return kFinishRejected;
      continue;
    }
    const bool fnc4 = (current == kA && v == 101) || (current == kB && v == 100);
    if (fnc4) {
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

// The character a full-ASCII shift pair gives: '$', '%', '/', '+' (as 0..3) with a letter 0..25.
int FullAsciiByte(int shift, int letter) {
  static constexpr int kPercent[26] = {27, 28, 29, 30, 31, 59, 60, 61, 62, 63, 91, 92, 93,
                                       94, 95, 123, 124, 125, 126, 127, 0, 64, 96, 127, 127, 127};
  switch (shift) {
    case 0: return 1 + letter;
    case 1: return kPercent[letter];
    case 2: return '!' + letter;
    default: return 'a' + letter;
  }
}

int FinishCode39(const int* values, int count, const FinishOptions& options, char* out, int capacity) {
  int n = count;
  if (n < 1) return kFinishRejected;
  for (int i = 0; i < n; ++i)
    if (values[i] < 0 || values[i] >= kCode39Star) return kFinishRejected;
  if (options.code39Check) {
    int sum = 0;
    for (int i = 0; i < n - 1; ++i) sum += values[i];
    if (sum % 43 != values[n - 1]) return kFinishRejected;
    --n;
  }
  TextOut text(out, capacity);
  for (int i = 0; i < n; ++i) {
    const char c = kCode39Alphabet[values[i]];
    if (options.code39FullAscii && (c == '$' || c == '%' || c == '/' || c == '+')) {
      if (i + 1 >= n || values[i + 1] < 10 || values[i + 1] > 35) return kFinishRejected;
      const int shift = c == '$' ? 0 : c == '%' ? 1 : c == '/' ? 2 : 3;
      if (!text.Put(FullAsciiByte(shift, values[++i] - 10))) return kFinishRejected;
    } else if (!text.Put(c)) {
      return kFinishRejected;
    }
  }
  return text.length() > 0 ? text.length() : kFinishRejected;
}

int Code93Check(const int* values, int n, int maxWeight) {
  int64_t sum = 0;
  for (int i = n - 1, weight = 1; i >= 0; --i) {
    sum += int64_t{weight} * values[i];
    weight = weight == maxWeight ? 1 : weight + 1;
  }
  return static_cast<int>(sum % 47);
}

int FinishCode93(const int* values, int count, const FinishOptions&, char* out, int capacity) {
  if (count < 3) return kFinishRejected;
  for (int i = 0; i < count; ++i)
    if (values[i] < 0 || values[i] >= 47) return kFinishRejected;
  const int data = count - 2;
  if (Code93Check(values, data, 20) != values[data]) return kFinishRejected;
  if (Code93Check(values, data + 1, 15) != values[data + 1]) return kFinishRejected;
  TextOut text(out, capacity);
  for (int i = 0; i < data; ++i) {
    const int v = values[i];
    if (v >= 43) {
      if (i + 1 >= data || values[i + 1] < 10 || values[i + 1] > 35) return kFinishBadShift;
      if (!text.Put(FullAsciiByte(v - 43, values[++i] - 10))) return kFinishRejected;
    } else if (!text.Put(kCode39Alphabet[v])) {
      return kFinishRejected;
    }
  }
  return text.length() > 0 ? text.length() : kFinishRejected;
}

bool Mod10(const int* digits, int n, int firstWeight) {
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += digits[i] * ((i % 2 == 0) ? firstWeight : 4 - firstWeight);
  return sum % 10 == 0;
}

int PutDigits(const int* digits, int n, char* out, int capacity) {
  if (n > capacity) return kFinishRejected;
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>('0' + digits[i]);
  return n;
}

int FinishEan13(const int* values, int count, const FinishOptions&, char* out, int capacity) {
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
  if (digits[0] < 0) return kFinishRejected;
  if (!Mod10(digits, 13, 1)) return kFinishRejected;
  return PutDigits(digits, 13, out, capacity);
}

int FinishEan8(const int* values, int count, const FinishOptions&, char* out, int capacity) {
  if (count != 8) return kFinishRejected;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (values[i] < 0 || values[i] >= 10) return kFinishRejected;
    digits[i] = values[i];
  }
  if (!Mod10(digits, 8, 3)) return kFinishRejected;
  return PutDigits(digits, 8, out, capacity);
}

int FinishUpcE(const int* values, int count, const FinishOptions&, char* out, int capacity) {
  if (count != 6) return kFinishRejected;
  int d[6];
  int parity = 0;
  for (int i = 0; i < 6; ++i) {
    if (values[i] < 0 || values[i] >= 20) return kFinishRejected;
    d[i] = values[i] % 10;
    parity = parity * 2 + (values[i] >= 10 ? 1 : 0);
  }
  if (values[0] < 10) return kFinishRejected;  // number system 1
  int check = -1;
  for (int c = 0; c < 10; ++c)
    if (kUpcEParity[static_cast<std::size_t>(c)] == parity) check = c;
  if (check < 0) return kFinishRejected;
  // UPC A expansion: number system 0, ten digits, the check digit.
  int a[12] = {0};
  const int last = d[5];
  if (last <= 2) {
    const int e[10] = {d[0], d[1], last, 0, 0, 0, 0, d[2], d[3], d[4]};
    std::copy(e, e + 10, a + 1);
  } else if (last == 3) {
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
  a[11] = check;
  if (!Mod10(a, 12, 3)) return kFinishRejected;
  const int digits[8] = {0, d[0], d[1], d[2], d[3], d[4], d[5], check};
  return PutDigits(digits, 8, out, capacity);
}

int FinishInterleaved25(const int* values, int count, const FinishOptions& options, char* out, int capacity) {
  if (count < 2) return kFinishRejected;
  for (int i = 0; i < count; ++i)
    if (values[i] < 0 || values[i] >= 10) return kFinishRejected;
  int n = count;
  if (options.interleaved25Check) {
    if (!Mod10(values, count, 3)) return kFinishRejected;
    --n;
  }
  return PutDigits(values, n, out, capacity);
}

int FinishCodabar(const int* values, int count, const FinishOptions&, char* out, int capacity) {
  if (count < 1) return kFinishRejected;
  TextOut text(out, capacity);
  for (int i = 0; i < count; ++i) {
    if (values[i] < 0 || values[i] >= kCodabarFirstStartStop) return kFinishRejected;
    if (!text.Put(kCodabarAlphabet[values[i]])) return kFinishRejected;
  }
  return text.length();
}

const SymbologyRow kRows[kSymbologyCount] = {
    {kCode128, kIdCode128, "Code 128", 107, kGeoCode128,
     {IsCode128Start, IsCode128Stop, CountCode128, ReadCode128, CharsCode128, ReadCharsCode128, FinishCode128}},
    {kCode39, kIdCode39, "Code 39", 43, kGeoCode39,
     {IsCode39Star, IsCode39Star, CountCode39, ReadCode39, CharsCode39, ReadCharsCode39, FinishCode39}},
    {kCode93, kIdCode93, "Code 93", 48, kGeoCode93,
     {IsCode93StartStop, IsCode93StartStop, CountCode93, ReadCode93, CharsCode93, ReadCharsCode93, FinishCode93}},
    {kEan13, kIdEan13, "EAN 13", 20, kGeoEan13,
     {AnyRead, AnyRead, CountEan13, ReadEan13, CharsEan13, ReadCharsEan13, FinishEan13}},
    {kEan8, kIdEan8, "EAN 8", 20, kGeoEan8, {SetA, SetA, CountEan8, ReadEan8, CharsEan8, ReadCharsEan8, FinishEan8}},
    {kUpcE, kIdUpcE, "UPC E", 20, kGeoUpcE, {AnyRead, AnyRead, CountUpcE, ReadUpcE, CharsUpcE, ReadCharsUpcE, FinishUpcE}},
    {kInterleaved25, kIdInterleaved25, "Interleaved 2 of 5", 10, kGeoInterleaved25,
     {AnyRead, AnyRead, CountInterleaved25, ReadInterleaved25, CharsInterleaved25, ReadCharsInterleaved25,
      FinishInterleaved25}},
    {kCodabar, kIdCodabar, "Codabar", 20, kGeoCodabar,
     {IsCodabarStartStop, IsCodabarStartStop, CountCodabar, ReadCodabar, CharsCodabar, ReadCharsCodabar,
      FinishCodabar}},
};

const SymbologyRow kCodabarOnePixelRow = {
    kCodabar, kIdCodabar, "Codabar", 20, kGeoCodabar,
    {IsCodabarStartStop, IsCodabarStartStop, CountCodabar, ReadCodabarOnePixel, CharsCodabar,
     ReadCharsCodabarOnePixel, FinishCodabar}};

}  // namespace

const SymbologyRow& Row(int order) { return kRows[order]; }
const SymbologyRow& CodabarOnePixelRow() { return kCodabarOnePixelRow; }

int LookupPattern(Symbology symbology, const int* counts, int n, ReadType type) {
  switch (symbology) {
    case kCode128: return LookupCode128(counts, n, type);
    case kCode39: return LookupCode39(counts, n, type);
    case kCode93: return LookupCode93(counts, n, type);
    case kEan13:
    case kEan8: return LookupEan(counts, n, type);
    case kUpcE: return LookupUpcE(counts, n, type);
    case kInterleaved25: return LookupInterleaved25(counts, n, type);
    default: return kElementNotInTable;
  }
}

bool InkSpreadCorrected(Symbology symbology, const int32_t* runs, int elements, int32_t* out) {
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
      guards[0] = {0, 3}, guards[1] = {27, 33}, spans = 2;
      break;
    default:
      return false;
  }
  int64_t bars = 0, spaces = 0;
  int barCount = 0, spaceCount = 0;
  for (int g = 0; g < spans; ++g) {
    for (int k = guards[g].from; k < guards[g].to; ++k) {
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
  for (int k = 0; k < elements; ++k) {
    const int64_t w = 4 * int64_t{runs[k]} + (k % 2 == 0 ? -spread : spread);
    if (w <= 0 || w > INT32_MAX) return false;
    out[k] = static_cast<int32_t>(w);
  }
  return true;
}

int TextCapacity(int count) { return 2 * (count > 0 ? count : 0) + 8; }

}  // namespace pyxora::linear
