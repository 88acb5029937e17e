/*
 * Turns a finished module grid into text. The bands are copied out of the grid and decoded in
 * pairs until version, level and mask are known; these select the table entry that, with a private
 * copy of the modules, goes to the symbol decoder. HanXinDecodeMatrix wraps this for the module
 * table: it checks the matrix header first and packs the text into a result record that the caller
 * then owns.
 */
#include "hanxin/hx_matrix.h"

#include <array>
#include <cstddef>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_function_info.h"
#include "hanxin/hx_tables.h"

namespace pyxora {

namespace {

using Band = std::array<uint8_t, kHanXinBandModules>;

// The four bands of function information, each as 17 modules in reading order.
struct Bands {
    Band a{}, b{}, c{}, d{};
};

// Needs n of at least 23, which DecodeHanXinModules checks: the bands use rows and columns from 0
// to 8 and from n - 9 to n - 1.
Bands ReadBands(const uint8_t* modules, int n)
{
    Bands s;
    Band* bands[4] = {&s.a, &s.b, &s.c, &s.d};
    for (int band = 0; band < 4; ++band) {
        for (int i = 0; i < kHanXinBandModules; ++i) {
            int row = 0, col = 0;
            HanXinBandModule(n, band, i, &row, &col);
            (*bands[band])[static_cast<std::size_t>(i)] =
                modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(col)] !=
                        0
                    ? 1
                    : 0;
        }
    }
    return s;
}

// The outputs are written only after the size check, so a failed pair cannot spoil values that an
// earlier pair delivered.
bool DecodePair(const Band& first, const Band& second, int n, int* version, int* level, int* mask)
{
    std::array<uint8_t, kHanXinFunctionInfoModules> seq{};
    std::copy(first.begin(), first.end(), seq.begin());
    std::copy(second.begin(), second.end(), seq.begin() + kHanXinBandModules);
    int v = 0, l = 0, k = 0;
    if (!DecodeFunctionBands(seq.data(), &v, &l, &k)) return false;
    if (21 + 2 * v != n) return false;  // a version that does not fit this matrix counts as failed
    *version = v;
    *level = l;
    *mask = k;
    return true;
}

}  // namespace

void HanXinBandModule(int n, int band, int i, int* row, int* col)
{
    // The first nine modules run along the band's first arm, the other eight along its second.
    const bool first = i < 9;
    // The module where the arms meet belongs to the first arm. For n = 23, band 0 runs from (8, 0)
    // to (8, 8), then from (7, 8) up to (0, 8); band 1 runs from (0, 14) to (8, 14), then from (8,
    // 15) to (8, 22).
    const int j = first ? i : i - 9;
    switch (band) {
    case 0:
        *row = first ? 8 : 7 - j;
        *col = first ? j : 8;
        break;
    case 1:
        *row = first ? j : 8;
        *col = first ? n - 9 : n - 8 + j;
        break;
    case 2:
        *row = first ? n - 1 - j : n - 9;
        *col = first ? 8 : 7 - j;
        break;
    default:
        *row = first ? n - 9 : n - 8 + j;
        *col = first ? n - 1 - j : n - 9;
        break;
    }
}

int DecodeHanXinModules(const uint8_t* modules, int width, int height, std::string* text)
{
    if (modules == nullptr || text == nullptr || width != height || width < 23) return kDecodeBadArgument;
    const int n = width;
    const Bands bands = ReadBands(modules, n);
    int version = 0, level = 0, mask = 0;
    bool found = false;
    // Band c is tried only when b fails. Both a and d are gone through, and when both give a
    // result, the values from d stand.
    for (const Band* first : {&bands.a, &bands.d}) {
        if (DecodePair(*first, bands.b, n, &version, &level, &mask)) {
            found = true;
        } else if (DecodePair(*first, bands.c, n, &version, &level, &mask)) {
            found = true;
        }
    }
    if (!found) return kDecodeNotFound;
    const HanXinVersionInfo* info = HanXinVersionTable::Instance().Find(version, level);
    if (info == nullptr) return kDecodeNotFound;
    // The symbol works on this copy through a raw pointer, so the copy must outlive the
    // DecodeHanXinSymbol call.
    std::vector<uint8_t> copy(modules, modules + static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (uint8_t& m : copy) m = m != 0 ? 1 : 0;
    HanXinSymbol symbol;
    symbol.info = info;
    symbol.mask = mask;
    symbol.modules = copy.data();
    symbol.size = n;
    const int rc = DecodeHanXinSymbol(symbol);
    // The bad-argument code is kept for a matrix refused on entry; from the symbol decoder it
    // becomes "not found", and other codes pass through.
    if (rc != 0) return rc == kDecodeBadArgument ? kDecodeNotFound : rc;
    *text = std::move(symbol.text);
    return kDecodeOk;
}

int32_t HanXinDecodeMatrix(DecoderHandle, const ModuleMatrix* matrix, DecodeResult** results)
{
    if (matrix == nullptr || results == nullptr) return kDecodeMissing;
    if (matrix->tag != kModuleMatrixTag) return kDecodeWrongTag;
    if (matrix->format != kModuleMatrixFormat) return kDecodeBadFormat;
    // The result place is cleared only after these checks, so an earlier return leaves it as it
    // was.
    if (matrix->width <= 0 || matrix->height <= 0) return kDecodeBadArgument;
    *results = nullptr;
    std::string text;
    const int rc = DecodeHanXinModules(matrix->modules, matrix->width, matrix->height, &text);
    if (rc != kDecodeOk) return rc;
    DecodeResult* record = AllocDecodeResults(1);
    if (record == nullptr) return kDecodeNoMemory;
    // Until it is handed over through the result place, the record belongs to this function and
    // must be freed on failure.
    if (SetDecodeResultText(record, text.data(), text.size(), kSymbologyHanXin) != kDecodeOk) {
        FreeDecodeResults(record, 1);
        return kDecodeNoMemory;
    }
    record->symbology = kSymbologyHanXin;
    *results = record;
    return kDecodeOk;
}

}  // namespace pyxora
