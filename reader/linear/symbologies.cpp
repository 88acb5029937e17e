// The table of the eight rows in search order; each row is defined in its symbology's file.
#include "linear/elements.h"

namespace pyxora::linear {
namespace {

// Entries follow the Symbology enum, since Row uses that value as the index: kEan8 = 4 must find
// kEan8Row. Changing one order alone would hand callers another symbology's geometry and
// operations.
const SymbologyRow* const kRows[kSymbologyCount] = {&kCode128Row, &kCode39Row, &kCode93Row,        &kEan13Row,
                                                    &kEan8Row,    &kUpcERow,   &kInterleaved25Row, &kCodabarRow};

}  // namespace

// `order` must lie in 0..kSymbologyCount - 1; it is not checked here.
const SymbologyRow& Row(int order)
{
    return *kRows[order];
}
const SymbologyRow& CodabarOnePixelRow()
{
    return kCodabarOnePixelRow;
}

int LookupPattern(Symbology symbology, const int* counts, int n, ReadType type)
{
    switch (symbology) {
    case kCode128:
        return LookupCode128(counts, n, type);
    case kCode39:
        return LookupCode39(counts, n, type);
    case kCode93:
        return LookupCode93(counts, n, type);
    case kEan13:
    case kEan8:
        return LookupEan(counts, n, type);
    case kUpcE:
        return LookupUpcE(counts, n, type);
    case kInterleaved25:
        return LookupInterleaved25(counts, n, type);
    // Codabar lands here: ClassifyCodabar sorts its elements into narrow and wide, so it has no
    // module counts to look up.
    default:
        return kElementNotInTable;
    }
}

}  // namespace pyxora::linear
