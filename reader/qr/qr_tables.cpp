/*
 * Answers layout questions about a QR symbol from two constant tables and a few version ranges:
 * how its codewords split into blocks, how many errors a block may have corrected, how many bits
 * are left over and where the alignment patterns sit. BlockStructure is the one reader of the
 * block table; the codeword totals and the correction limit go through it and turn its false into
 * 0. AlignmentCoordinates is the one reader of the alignment table, and AlignmentCentres pairs up
 * the coordinates it returns. Version v is stored at index v - 1, so a range check precedes each
 * lookup. No state changes here, so calls may come in any order.
 */
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

// The table fills these fields by position, so reordering them would silently change the meaning
// of every row. The length k1 + 1 is not stored; BlockStructure derives it.
struct LevelRow {
    uint8_t e;   // error-correction codewords per block
    uint8_t b1;  // blocks with k1 data codewords
    uint8_t k1;
    uint8_t b2;  // blocks with k1 + 1 data codewords
};
struct VersionRow {
    // Indexed by QrLevel (L = 0 to H = 3). The two level bits in a symbol's format information are
    // numbered differently (L is 01, M is 00) and must be translated before they are used here.
    LevelRow level[4];  // L, M, Q, H
};

// ISO/IEC 18004, error-correction characteristics.
constexpr VersionRow kBlocks[kQrMaxVersion] = {
    {{{7, 1, 19, 0}, {10, 1, 16, 0}, {13, 1, 13, 0}, {17, 1, 9, 0}}},            // 1
    {{{10, 1, 34, 0}, {16, 1, 28, 0}, {22, 1, 22, 0}, {28, 1, 16, 0}}},          // 2
    {{{15, 1, 55, 0}, {26, 1, 44, 0}, {18, 2, 17, 0}, {22, 2, 13, 0}}},          // 3
    {{{20, 1, 80, 0}, {18, 2, 32, 0}, {26, 2, 24, 0}, {16, 4, 9, 0}}},           // 4
    {{{26, 1, 108, 0}, {24, 2, 43, 0}, {18, 2, 15, 2}, {22, 2, 11, 2}}},         // 5
    {{{18, 2, 68, 0}, {16, 4, 27, 0}, {24, 4, 19, 0}, {28, 4, 15, 0}}},          // 6
    {{{20, 2, 78, 0}, {18, 4, 31, 0}, {18, 2, 14, 4}, {26, 4, 13, 1}}},          // 7
    {{{24, 2, 97, 0}, {22, 2, 38, 2}, {22, 4, 18, 2}, {26, 4, 14, 2}}},          // 8
    {{{30, 2, 116, 0}, {22, 3, 36, 2}, {20, 4, 16, 4}, {24, 4, 12, 4}}},         // 9
    {{{18, 2, 68, 2}, {26, 4, 43, 1}, {24, 6, 19, 2}, {28, 6, 15, 2}}},          // 10
    {{{20, 4, 81, 0}, {30, 1, 50, 4}, {28, 4, 22, 4}, {24, 3, 12, 8}}},          // 11
    {{{24, 2, 92, 2}, {22, 6, 36, 2}, {26, 4, 20, 6}, {28, 7, 14, 4}}},          // 12
    {{{26, 4, 107, 0}, {22, 8, 37, 1}, {24, 8, 20, 4}, {22, 12, 11, 4}}},        // 13
    {{{30, 3, 115, 1}, {24, 4, 40, 5}, {20, 11, 16, 5}, {24, 11, 12, 5}}},       // 14
    {{{22, 5, 87, 1}, {24, 5, 41, 5}, {30, 5, 24, 7}, {24, 11, 12, 7}}},         // 15
    {{{24, 5, 98, 1}, {28, 7, 45, 3}, {24, 15, 19, 2}, {30, 3, 15, 13}}},        // 16
    {{{28, 1, 107, 5}, {28, 10, 46, 1}, {28, 1, 22, 15}, {28, 2, 14, 17}}},      // 17
    {{{30, 5, 120, 1}, {26, 9, 43, 4}, {28, 17, 22, 1}, {28, 2, 14, 19}}},       // 18
    {{{28, 3, 113, 4}, {26, 3, 44, 11}, {26, 17, 21, 4}, {26, 9, 13, 16}}},      // 19
    {{{28, 3, 107, 5}, {26, 3, 41, 13}, {30, 15, 24, 5}, {28, 15, 15, 10}}},     // 20
    {{{28, 4, 116, 4}, {26, 17, 42, 0}, {28, 17, 22, 6}, {30, 19, 16, 6}}},      // 21
    {{{28, 2, 111, 7}, {28, 17, 46, 0}, {30, 7, 24, 16}, {24, 34, 13, 0}}},      // 22
    {{{30, 4, 121, 5}, {28, 4, 47, 14}, {30, 11, 24, 14}, {30, 16, 15, 14}}},    // 23
    {{{30, 6, 117, 4}, {28, 6, 45, 14}, {30, 11, 24, 16}, {30, 30, 16, 2}}},     // 24
    {{{26, 8, 106, 4}, {28, 8, 47, 13}, {30, 7, 24, 22}, {30, 22, 15, 13}}},     // 25
    {{{28, 10, 114, 2}, {28, 19, 46, 4}, {28, 28, 22, 6}, {30, 33, 16, 4}}},     // 26
    {{{30, 8, 122, 4}, {28, 22, 45, 3}, {30, 8, 23, 26}, {30, 12, 15, 28}}},     // 27
    {{{30, 3, 117, 10}, {28, 3, 45, 23}, {30, 4, 24, 31}, {30, 11, 15, 31}}},    // 28
    {{{30, 7, 116, 7}, {28, 21, 45, 7}, {30, 1, 23, 37}, {30, 19, 15, 26}}},     // 29
    {{{30, 5, 115, 10}, {28, 19, 47, 10}, {30, 15, 24, 25}, {30, 23, 15, 25}}},  // 30
    {{{30, 13, 115, 3}, {28, 2, 46, 29}, {30, 42, 24, 1}, {30, 23, 15, 28}}},    // 31
    {{{30, 17, 115, 0}, {28, 10, 46, 23}, {30, 10, 24, 35}, {30, 19, 15, 35}}},  // 32
    {{{30, 17, 115, 1}, {28, 14, 46, 21}, {30, 29, 24, 19}, {30, 11, 15, 46}}},  // 33
    {{{30, 13, 115, 6}, {28, 14, 46, 23}, {30, 44, 24, 7}, {30, 59, 16, 1}}},    // 34
    {{{30, 12, 121, 7}, {28, 12, 47, 26}, {30, 39, 24, 14}, {30, 22, 15, 41}}},  // 35
    {{{30, 6, 121, 14}, {28, 6, 47, 34}, {30, 46, 24, 10}, {30, 2, 15, 64}}},    // 36
    {{{30, 17, 122, 4}, {28, 29, 46, 14}, {30, 49, 24, 10}, {30, 24, 15, 46}}},  // 37
    {{{30, 4, 122, 18}, {28, 13, 46, 32}, {30, 48, 24, 14}, {30, 42, 15, 32}}},  // 38
    {{{30, 20, 117, 4}, {28, 40, 47, 7}, {30, 43, 24, 22}, {30, 10, 15, 67}}},   // 39
    {{{30, 19, 118, 6}, {28, 18, 47, 31}, {30, 34, 24, 34}, {30, 20, 15, 61}}},  // 40
};

// Only the first count entries of coord mean anything; the initialiser fills the rest with 0,
// which is not a position.
struct AlignmentRow {
    uint8_t count;
    uint8_t coord[kQrMaxAlignmentCoords];
};

// ISO/IEC 18004, alignment pattern positions; index 0 is version 1 (none).
constexpr AlignmentRow kAlignment[kQrMaxVersion] = {
    {0, {}},                              // 1
    {2, {6, 18}},                         // 2
    {2, {6, 22}},                         // 3
    {2, {6, 26}},                         // 4
    {2, {6, 30}},                         // 5
    {2, {6, 34}},                         // 6
    {3, {6, 22, 38}},                     // 7
    {3, {6, 24, 42}},                     // 8
    {3, {6, 26, 46}},                     // 9
    {3, {6, 28, 50}},                     // 10
    {3, {6, 30, 54}},                     // 11
    {3, {6, 32, 58}},                     // 12
    {3, {6, 34, 62}},                     // 13
    {4, {6, 26, 46, 66}},                 // 14
    {4, {6, 26, 48, 70}},                 // 15
    {4, {6, 26, 50, 74}},                 // 16
    {4, {6, 30, 54, 78}},                 // 17
    {4, {6, 30, 56, 82}},                 // 18
    {4, {6, 30, 58, 86}},                 // 19
    {4, {6, 34, 62, 90}},                 // 20
    {5, {6, 28, 50, 72, 94}},             // 21
    {5, {6, 26, 50, 74, 98}},             // 22
    {5, {6, 30, 54, 78, 102}},            // 23
    {5, {6, 28, 54, 80, 106}},            // 24
    {5, {6, 32, 58, 84, 110}},            // 25
    {5, {6, 30, 58, 86, 114}},            // 26
    {5, {6, 34, 62, 90, 118}},            // 27
    {6, {6, 26, 50, 74, 98, 122}},        // 28
    {6, {6, 30, 54, 78, 102, 126}},       // 29
    {6, {6, 26, 52, 78, 104, 130}},       // 30
    {6, {6, 30, 56, 82, 108, 134}},       // 31
    {6, {6, 34, 60, 86, 112, 138}},       // 32
    {6, {6, 30, 58, 86, 114, 142}},       // 33
    {6, {6, 34, 62, 90, 118, 146}},       // 34
    {7, {6, 30, 54, 78, 102, 126, 150}},  // 35
    {7, {6, 24, 50, 76, 102, 128, 154}},  // 36
    {7, {6, 28, 54, 80, 106, 132, 158}},  // 37
    {7, {6, 32, 58, 84, 110, 136, 162}},  // 38
    {7, {6, 26, 54, 82, 110, 138, 166}},  // 39
    {7, {6, 30, 58, 86, 114, 142, 170}},  // 40
};

// Guards both array indices, since level may come in as any int, not just a QrLevel.
bool ValidShape(int version, int level)
{
    return version >= kQrMinVersion && version <= kQrMaxVersion && level >= 0 && level <= 3;
}

}  // namespace

bool BlockStructure(int version, int level, QrBlockShape* shape)
{
    // On failure *shape is left as it was, so a caller must test the result before reading it.
    if (!ValidShape(version, level) || shape == nullptr) return false;
    const LevelRow& row = kBlocks[version - 1].level[level];
    shape->b1 = row.b1;
    shape->k1 = row.k1;
    shape->b2 = row.b2;
    // A symbol with one block length reports k2 = 0 rather than a length no block has. Version 5
    // at level Q has b2 = 2 and k1 = 15, so k2 is 16; at level L b2 is 0 and so is k2.
    shape->k2 = row.b2 > 0 ? row.k1 + 1 : 0;
    shape->e = row.e;
    return true;
}

int DataCodewordCount(int version, int level)
{
    QrBlockShape s;
    if (!BlockStructure(version, level, &s)) return 0;
    // Version 5 at level Q: 2 * 15 + 2 * 16 = 62. With b2 = 0 the second product vanishes.
    return s.b1 * s.k1 + s.b2 * s.k2;
}

int EcCodewordCount(int version, int level)
{
    QrBlockShape s;
    if (!BlockStructure(version, level, &s)) return 0;
    // Long and short blocks carry the same e, so the block count is enough: version 5 at level Q
    // gives (2 + 2) * 18 = 72, which with its 62 data codewords makes 134.
    return (s.b1 + s.b2) * s.e;
}

int CorrectableErrors(int version, int level)
{
    QrBlockShape s;
    if (!BlockStructure(version, level, &s)) return 0;
    // Misdecode protection codewords of the small symbols.
    int p = 0;
    if (version == 1) {
        // Version 1 reserves codewords at all four levels: (7 - 3) / 2 = 2 for L, (10 - 2) / 2 = 4
        // for M, (13 - 1) / 2 = 6 for Q and (17 - 1) / 2 = 8 for H.
        p = level == kQrLevelL ? 3 : level == kQrLevelM ? 2 : 1;
    } else if (version == 2 && level == kQrLevelL) {
        p = 2;
    } else if (version == 3 && level == kQrLevelL) {
        p = 1;
    }
    // For every row of the table e - p is even, so the division drops nothing. Without p, version
    // 1 at level L would allow 3 corrections instead of 2.
    return (s.e - p) / 2;
}

int RemainderBits(int version)
{
    // Version 1 fills its data area exactly, so its true answer is 0, the same as for a bad
    // version.
    if (version < 2 || version > kQrMaxVersion) return 0;
    if (version <= 6) return 7;
    if (version >= 14 && version <= 20) return 3;
    if (version >= 21 && version <= 27) return 4;
    if (version >= 28 && version <= 34) return 3;
    // Reached by versions 7 to 13 and 35 to 40, which have no bits left over.
    return 0;
}

int AlignmentCoordinates(int version, int coords[kQrMaxAlignmentCoords])
{
    if (version < kQrMinVersion || version > kQrMaxVersion || coords == nullptr) return 0;
    const AlignmentRow& row = kAlignment[version - 1];
    // Writes only row.count entries; the rest of the caller's array keeps its old contents. The
    // values ascend from 6 to the symbol side minus 7, for example 25 - 7 = 18 for version 2.
    for (int i = 0; i < row.count; ++i) coords[i] = row.coord[i];
    return row.count;
}

int AlignmentCentres(int version, QrCentre centres[kQrMaxAlignmentCentres])
{
    int coords[kQrMaxAlignmentCoords];
    const int m = AlignmentCoordinates(version, coords);
    // Must come before coords[m - 1] is read: with m = 0 the array is uninitialised and the index
    // would be -1.
    if (m == 0 || centres == nullptr) return 0;
    const int last = coords[m - 1];
    int count = 0;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const int y = coords[i];
            const int x = coords[j];
            // Only the coordinate 6 is at most 8, so this drops exactly three pairs: (6, 6), (6,
            // last) and (last, 6). The fourth corner (last, last) has no finder and stays. That
            // leaves m * m - 3 centres: 1 for version 2 and 46 for m = 7, which is
            // kQrMaxAlignmentCentres.
            const bool onFinder = (x <= 8 && y <= 8) || (x <= 8 && y == last) || (y <= 8 && x == last);
            // Centres come out row by row, x rising within each y.
            if (!onFinder) centres[count++] = QrCentre{x, y};
        }
    }
    return count;
}

}  // namespace pyxora
