/*
 * Turns a sampled QR matrix into text in a single pass. QrDecodeMatrix checks the record and
 * passes a private copy to QrDecodeBitstream, which runs the steps in a fixed order. The format
 * word supplies the mask and the level; the function map then steers both unmasking and codeword
 * placement, and the level picks the block shape for deinterleaving and correction. The steps
 * share nothing but the buffers that QrDecodeBitstream allocates, and a nonzero code from one step
 * ends the run.
 */
#include "qr/qr_bitstream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qr/bch.h"
#include "qr/reed_solomon.h"

namespace pyxora {
namespace {

constexpr uint32_t kFormatMask = 0x5412;
constexpr int kMinSize = 21;
// Also sizes the stack buffer in UnmaskWhere, so a larger n must not get that far.
constexpr int kMaxSize = 177;

// A malloc'd, zeroed scratch buffer freed on every path.
struct Scratch {
    uint8_t* p;
    // A size of zero still requests one byte, so a null p means out of memory and nothing else.
    explicit Scratch(size_t size) : p(static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1))) {}
    ~Scratch() { std::free(p); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Every mask repeats along a row every twelve columns: each row's pattern is worked out for twelve
// columns and repeated, so the condition is not evaluated module by module.
constexpr int kMaskPeriod = 12;

template<typename Condition>
void UnmaskWhere(uint8_t* matrix, const uint8_t* functionMap, int n, Condition holds)
{
    uint8_t pattern[kMaxSize + kMaskPeriod];
    for (int i = 0; i < n; ++i) {
        uint8_t* row = matrix + i * n;
        const uint8_t* fn = functionMap + i * n;
        for (int j = 0; j < kMaskPeriod; ++j) pattern[j] = holds(i, j) ? 1 : 0;
        // With n = 21, columns 12 to 20 repeat columns 0 to 8.
        for (int j = kMaskPeriod; j < n; ++j) pattern[j] = pattern[j - kMaskPeriod];
        // fn[j] == 0 yields 1 for a data module and 0 for a function module, so function modules
        // are XORed with 0 and keep their value. Only bit 0 can change, which keeps a 0/1 matrix
        // 0/1.
        for (int j = 0; j < n; ++j) row[j] ^= static_cast<uint8_t>(pattern[j] & (fn[j] == 0));
    }
}

// Clips to the map: a rectangle that hangs over an edge marks just its inner part.
void MarkRect(uint8_t* map, int n, int row, int col, int rows, int cols)
{
    for (int r = row; r < row + rows; ++r) {
        for (int c = col; c < col + cols; ++c) {
            if (r >= 0 && r < n && c >= 0 && c < n) map[r * n + c] = 1;
        }
    }
}

// Offset of block b in the data buffer: b1 blocks of k1 codewords come first, then those of k2.
// With b1 = 2, k1 = 15 and k2 = 16, block 3 starts at 30 + 16 = 46.
int BlockStart(const QrBlockShape& s, int b)
{
    return b < s.b1 ? b * s.k1 : s.b1 * s.k1 + (b - s.b1) * s.k2;
}

}  // namespace

int ReadFormatInformation(const uint8_t* matrix, int n, QrFormatInfo* info)
{
    if (matrix == nullptr || info == nullptr || n < kMinSize || n > kMaxSize) return -5;
    auto at = [&](int row, int col) -> uint32_t { return matrix[row * n + col] & 1u; };

    // Bits 0 to 7 run down column 8 and bits 8 to 14 run left along row 8. Row 6 and column 6 are
    // stepped over because the timing patterns cross there.
    uint32_t first = 0;
    int j = 0;
    for (int row = 0; row <= 5; ++row) first |= at(row, 8) << j++;
    first |= at(7, 8) << j++;
    first |= at(8, 8) << j++;
    first |= at(8, 7) << j++;
    for (int col = 5; col >= 0; --col) first |= at(8, col) << j++;

    // Bits 0 to 7 come from the right end of row 8, bits 8 to 14 from the foot of column 8. The
    // dark module at row n - 8 is not part of the word and is not read.
    uint32_t second = 0;
    j = 0;
    for (int col = n - 1; col >= n - 8; --col) second |= at(8, col) << j++;
    for (int row = n - 7; row <= n - 1; ++row) second |= at(row, 8) << j++;

    int d1 = 0;
    int d2 = 0;
    const int w1 = DecodeFormatBits(first ^ kFormatMask, &d1);
    const int w2 = DecodeFormatBits(second ^ kFormatMask, &d2);
    if (w1 < 0 && w2 < 0) return kQrFormatUnreadable;
    const bool useSecond = w1 < 0 || (w2 >= 0 && d2 < d1);
    const int word = useSecond ? w2 : w1;
    // Bits 13 and 14 carry the level and bits 10 to 12 the mask. XOR with 1 turns the level bits
    // 01, 00, 11, 10 into 0, 1, 2, 3.
    info->word = word;
    info->copy = useSecond ? 2 : 1;
    info->distance = useSecond ? d2 : d1;
    // Level bits 01 L, 00 M, 11 Q, 10 H.
    info->level = ((word >> 13) & 3) ^ 1;
    info->mask = (word >> 10) & 7;
    return 0;
}

int BuildFunctionMap(int version, int n, const QrCentre* centres, int centreCount, uint8_t* map)
{
    if (version < kQrMinVersion || version > kQrMaxVersion || n != QrSymbolSize(version) || map == nullptr ||
        centreCount < 0 || centreCount > kQrMaxAlignmentCentres || (centreCount > 0 && centres == nullptr)) {
        return -5;
    }
    std::memset(map, 0, static_cast<size_t>(n) * n);
    // Finder patterns with their separators, and the format areas beside them.
    MarkRect(map, n, 0, 0, 9, 9);
    MarkRect(map, n, 0, n - 8, 9, 8);
    // The ninth column, column 8, covers the second format copy and the dark module.
    MarkRect(map, n, n - 8, 0, 8, 9);
    // Timing patterns.
    MarkRect(map, n, 6, 8, 1, n - 16);
    // The strip fills the gap between the corner areas: for n = 21 it is 5 modules long, rows 8 to
    // 12.
    MarkRect(map, n, 8, 6, n - 16, 1);
    for (int i = 0; i < centreCount; ++i) {
        MarkRect(map, n, centres[i].y - 2, centres[i].x - 2, 5, 5);
    }
    // Symbols from version 7 up carry two 6 by 3 version areas next to the finders; for n = 45 the
    // upper one takes columns 34 to 36.
    if (version >= 7) {
        MarkRect(map, n, 0, n - 11, 6, 3);
        MarkRect(map, n, n - 11, 0, 3, 6);
    }
    return 0;
}

void Unmask(uint8_t* matrix, const uint8_t* functionMap, int n, int mask)
{
    // i = row, j = column.
    switch (mask) {
    case 0:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return (i + j) % 2 == 0; });
        break;
    case 1:
        UnmaskWhere(matrix, functionMap, n, [](int i, int) { return i % 2 == 0; });
        break;
    case 2:
        UnmaskWhere(matrix, functionMap, n, [](int, int j) { return j % 3 == 0; });
        break;
    case 3:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return (i + j) % 3 == 0; });
        break;
    case 4:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return (i / 2 + j / 3) % 2 == 0; });
        break;
    case 5:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return (i * j) % 2 + (i * j) % 3 == 0; });
        break;
    case 6:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return ((i * j) % 2 + (i * j) % 3) % 2 == 0; });
        break;
    // Mask 7. The mask field has three bits, so QrDecodeBitstream passes nothing above 7.
    default:
        UnmaskWhere(matrix, functionMap, n, [](int i, int j) { return (((i + j) % 2) + (i * j) % 3) % 2 == 0; });
        break;
    }
}

int ReadCodewords(const uint8_t* matrix, const uint8_t* functionMap, int n, uint8_t* codewords, int count)
{
    const int total = 8 * count;
    int bit = 0;
    bool upward = true;
    // Collects the OR of the data modules, so one test after the loop finds a value above 1.
    uint8_t bad = 0;
    for (int right = n - 1; right >= 1; right -= 2) {
        // n is odd, so right runs through even columns down to 8. Moving 6 to 5 makes the last
        // pairs 5-4, 3-2 and 1-0.
        if (right == 6) right = 5;  // the vertical timing column holds no data
        for (int i = 0; i < n; ++i) {
            const int row = upward ? n - 1 - i : i;
            const int idx = row * n + right;
            for (int dx = 0; dx < 2; ++dx) {
                if (functionMap[idx - dx]) continue;
                const uint8_t v = matrix[idx - dx];
                bad |= v;
                // Up to seven bits past total pass as remainder bits; an eighth shows that count
                // does not fit the map.
                if (bit < total) {
                    // Bits are ORed in, most significant first, so codewords must arrive zeroed.
                    codewords[bit >> 3] |= static_cast<uint8_t>((v & 1) << (7 - (bit & 7)));
                } else if (bit - total >= 7) {
                    return kQrBadModule;  // more data modules than codewords and remainder bits
                }
                ++bit;
            }
        }
        upward = !upward;
    }
    return (bad > 1 || bit < total) ? kQrBadModule : 0;
}

void Deinterleave(const uint8_t* codewords, const QrBlockShape& s, uint8_t* data, uint8_t* ec)
{
    const int blocks = s.b1 + s.b2;
    int i = 0;
    for (int j = 0; j < s.k1; ++j) {
        for (int b = 0; b < blocks; ++b) data[BlockStart(s, b) + j] = codewords[i++];
    }
    // Only the second group has a codeword at index k1, which relies on k2 being k1 + 1. These sit
    // between the common data columns and the error-correction codewords.
    for (int b = s.b1; b < blocks; ++b) data[BlockStart(s, b) + s.k1] = codewords[i++];
    for (int j = 0; j < s.e; ++j) {
        for (int b = 0; b < blocks; ++b) ec[b * s.e + j] = codewords[i++];
    }
}

int CorrectBlocks(uint8_t* data, const uint8_t* ec, const QrBlockShape& s, int maxErrors)
{
    uint8_t poly[256];
    const int blocks = s.b1 + s.b2;
    for (int b = 0; b < blocks; ++b) {
        const int k = b < s.b1 ? s.k1 : s.k2;
        uint8_t* d = data + BlockStart(s, b);
        const uint8_t* c = ec + b * s.e;
        // The decoder gets the block reversed: error-correction codewords at 0 to e - 1, then the
        // data, with the first data codeword at index k + e - 1. k + e must fit in poly.
        for (int i = 0; i < s.e; ++i) poly[i] = c[s.e - 1 - i];
        for (int i = 0; i < k; ++i) poly[s.e + i] = d[k - 1 - i];
        if (!RsDecodeBlock(poly, k + s.e, k, maxErrors)) return kQrUncorrectable;
        for (int i = 0; i < k; ++i) d[k - 1 - i] = poly[s.e + i];
    }
    return 0;
}

void BytesToBits(const uint8_t* bytes, int count, uint8_t* bits)
{
    // 0x41 becomes 0, 1, 0, 0, 0, 0, 0, 1.
    for (int i = 0; i < 8 * count; ++i) bits[i] = (bytes[i >> 3] >> (7 - (i & 7))) & 1;
}

int QrDecodeBitstream(uint8_t* matrix, int version, std::string* text, QrAppendHeader* header)
{
    if (matrix == nullptr || text == nullptr || version < kQrMinVersion || version > kQrMaxVersion) return -5;
    text->clear();
    const int n = QrSymbolSize(version);
    const size_t cells = static_cast<size_t>(n) * n;
    // Must precede the format step, which looks at bit 0 alone and would read a 2 as light.
    for (size_t i = 0; i < cells; ++i) {
        if (matrix[i] > 1) return kQrBadModule;
    }

    QrFormatInfo format;
    int rc = ReadFormatInformation(matrix, n, &format);
    if (rc != 0) return rc;

    QrCentre centres[kQrMaxAlignmentCentres];
    const int centreCount = AlignmentCentres(version, centres);
    Scratch map(cells);
    if (map.p == nullptr) return -4;
    rc = BuildFunctionMap(version, n, centres, centreCount, map.p);
    if (rc != 0) return rc;
    Unmask(matrix, map.p, n, format.mask);

    QrBlockShape shape;
    BlockStructure(version, format.level, &shape);
    const int dataCount = DataCodewordCount(version, format.level);
    const int ecCount = EcCodewordCount(version, format.level);
    Scratch codewords(static_cast<size_t>(dataCount) + ecCount);
    Scratch data(static_cast<size_t>(dataCount));
    Scratch ec(static_cast<size_t>(ecCount));
    Scratch bits(static_cast<size_t>(dataCount) * 8);
    if (codewords.p == nullptr || data.p == nullptr || ec.p == nullptr || bits.p == nullptr) return -4;

    rc = ReadCodewords(matrix, map.p, n, codewords.p, dataCount + ecCount);
    if (rc != 0) return rc;
    Deinterleave(codewords.p, shape, data.p, ec.p);
    rc = CorrectBlocks(data.p, ec.p, shape, CorrectableErrors(version, format.level));
    if (rc != 0) return rc;
    BytesToBits(data.p, dataCount, bits.p);

    char* decoded = nullptr;
    int decodedLength = 0;
    rc = QrDecodeSegments(version, bits.p, dataCount, &decoded, &decodedLength, header);
    if (rc != 0) return rc;
    // Catching the exception here lets the free below run when the copy cannot be allocated.
    try {
        if (decoded != nullptr) text->assign(decoded, static_cast<size_t>(decodedLength));
    } catch (const std::bad_alloc&) {
        rc = -4;
    }
    std::free(decoded);
    return rc;
}

int QrDecodeMatrix(const ModuleMatrix* matrix, std::string* text, QrAppendHeader* header)
{
    if (matrix == nullptr || text == nullptr) return -3;
    if (matrix->tag != kModuleMatrixTag) return -6;
    if (matrix->symbology != 32 && matrix->symbology != 34) return -5;
    const int w = matrix->width;
    if (w != matrix->height || w < kMinSize || w > kMaxSize || (w - 17) % 4 != 0 || matrix->modules == nullptr) {
        return -5;
    }
    const size_t cells = static_cast<size_t>(w) * w;
    Scratch copy(cells);
    if (copy.p == nullptr) return -4;
    std::memcpy(copy.p, matrix->modules, cells);
    // A width of 45 gives version 7.
    return QrDecodeBitstream(copy.p, (w - 17) / 4, text, header);
}

}  // namespace pyxora
