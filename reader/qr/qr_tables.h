// QR Code per-version tables: error-correction block structure and alignment pattern positions.
#pragma once

#include <cstdint>

namespace pyxora {

inline constexpr int kQrMinVersion = 1;
inline constexpr int kQrMaxVersion = 40;
inline constexpr int kQrMaxAlignmentCoords = 7;
inline constexpr int kQrMaxAlignmentCentres = 46;

// Error-correction levels as numbered in the decoder.
enum QrLevel : int { kQrLevelL = 0, kQrLevelM = 1, kQrLevelQ = 2, kQrLevelH = 3 };

// Blocks of one (version, level): b1 blocks of k1 data codewords, then b2 blocks of k2 = k1 + 1
// (k2 is 0 when b2 is 0); every block carries e error-correction codewords.
struct QrBlockShape {
    int b1 = 0;
    int k1 = 0;
    int b2 = 0;
    int k2 = 0;
    int e = 0;
};

// Symbol side in modules, 4 * version + 17.
constexpr int QrSymbolSize(int version)
{
    return 4 * version + 17;
}

// False for a version outside 1..40 or a level outside 0..3.
bool BlockStructure(int version, int level, QrBlockShape* shape);
// Codeword totals of the symbol; 0 for a bad version or level.
int DataCodewordCount(int version, int level);
int EcCodewordCount(int version, int level);
// Number of errors a block of this symbol may have corrected: (e - p) / 2, where p codewords of
// the small symbols serve only to detect errors. 0 for a bad version or level.
int CorrectableErrors(int version, int level);
// Bits left over after the last codeword in the data area (0, 3, 4 or 7).
int RemainderBits(int version);

// Row/column coordinates of the alignment pattern centres; returns their count (0 for version 1
// or a bad version).
int AlignmentCoordinates(int version, int coords[kQrMaxAlignmentCoords]);

struct QrCentre {
    int x = 0;
    int y = 0;
};
// Every pair of coordinates except those that fall on a finder pattern; returns the count.
int AlignmentCentres(int version, QrCentre centres[kQrMaxAlignmentCentres]);

}  // namespace pyxora
