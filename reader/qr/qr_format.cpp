// Format check and version estimate of one candidate, read beside its finders before any grid is
// fitted.
#include "qr/qr_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decode/lines.h"
#include "qr/bch.h"
#include "qr/qr_finders.h"
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

// The triple counts its finders from 0, while the names here count from 1. Finder 2 is the upper
// left corner of the symbol, finder 3 lies right of it and finder 1 below it.
const QrFinder& F1(const QrFitBase& b)
{
    return b.triple.f[0];
}
const QrFinder& F2(const QrFitBase& b)
{
    return b.triple.f[1];
}
const QrFinder& F3(const QrFitBase& b)
{
    return b.triple.f[2];
}

// k module steps of finder f across (edge A direction) from (px, py).
void Across(const QrFitBase& b, const QrFinder& f, double k, double px, double py, double* x, double* y)
{
    const LineSegment& e = b.triple.edgeA;
    StepAlongDirectionF(e.x1, e.y1, e.x2, e.y2, k * f.sizeAcross, px, py, x, y);
}
// k module steps along (edge B direction, toward finder 2 from finder 1).
void Along(const QrFitBase& b, const QrFinder& f, double k, double px, double py, double* x, double* y)
{
    const LineSegment& e = b.triple.edgeB;
    StepAlongDirectionF(e.x1, e.y1, e.x2, e.y2, k * f.sizeAlong, px, py, x, y);
}

// A step direction of Across and Along with its length worked out once, for readers that take
// many steps along the same edges: Step gives what StepAlongDirectionF gives for that edge.
struct Direction {
    double dx = 0, dy = 0, length = 0;
    bool none = true;
    // Members are initialised in declaration order, so `none` can read dx and dy only while it
    // stays declared after them.
    explicit Direction(const LineSegment& e)
        : dx(static_cast<double>(e.x2) - e.x1), dy(static_cast<double>(e.y2) - e.y1), none(dx == 0.0 && dy == 0.0)
    {
        if (!none) length = std::sqrt(dx * dx + dy * dy);
    }
    void Step(double distance, double px, double py, double* x, double* y) const
    {
        // A segment whose ends coincide has no direction: the point stays put, and the division by
        // a zero length below is never reached.
        if (none) {
            *x = px;
            *y = py;
            return;
        }
        const double k = distance / length;
        *x = px + k * dx;
        *y = py + k * dy;
    }
};

double Dist(const QrFinder& a, const QrFinder& b)
{
    return Distance(a.cx, a.cy, b.cx, b.cy);
}

}  // namespace

// ---- Format -------------------------------------------------------------------------------------

int DecodeFormatReading(const uint8_t* bytes, QrFormatResult* result)
{
    int unreadable = 0;
    uint32_t word = 0;
    for (int k = 0; k < 15; ++k) {
        if (bytes[k] == 2) ++unreadable;
        // An unreadable module enters the word as a light one, so it is at worst one wrong bit for
        // the error correction.
        if (bytes[k] == 1) word |= 1u << k;
    }
    // Five unreadable modules still pass. The halves joined in RunFormatCheck hold 8 and 7
    // modules, so a reading with a half that was never sampled is refused here.
    if (unreadable > 5) return kQrTooManyUnreadable;
    // QR symbols store the format word XORed with 0x5412; the same XOR takes it off again before
    // correction.
    const int corrected = DecodeFormatBits(word ^ 0x5412u, nullptr);
    if (corrected < 0) return kQrWordUncorrectable;
    static const int kLevel[4] = {kQrLevelM, kQrLevelL, kQrLevelH, kQrLevelQ};
    // Bits 14 and 13 index the table: 1 and 0 give v = 2, which is level H. The result is written
    // only from here on, so a failed reading leaves it untouched.
    const int v = ((corrected >> 14) & 1) * 2 + ((corrected >> 13) & 1);
    result->level = kLevel[v];
    result->mask = (corrected >> 10) & 7;
    return 0;
}

// Finder 2 is required and the other two are optional. The first reading that decodes ends the
// check, so the order of offsets and of readings decides which one wins.
int RunFormatCheck(const QrFitBase& base, QrFormatResult* result)
{
    if (!F2(base).Valid()) return kQrCornerEmpty;
    const bool has1 = F1(base).Valid(), has3 = F3(base).Valid();
    // The offset moves a whole line of samples toward or away from its finder: column 8 is 5
    // modules from the centre column 3, so the passes sample at 5, 4.7 and 5.3 modules.
    for (double t : {0.0, -0.3, 0.3}) {
        uint8_t copy1[15], copy2[15];
        std::memset(copy1, 2, sizeof copy1);
        std::memset(copy2, 2, sizeof copy2);
        double sx, sy, x, y;
        const QrFinder& f2 = F2(base);
        // Reader 1: column 8 beside finder 2.
        Across(base, f2, 5 + t, f2.cx, f2.cy, &sx, &sy);
        // Steps count upward from centre row 3, so 3 is row 0 and -5 is row 8. Step -3 is left out
        // because row 6 belongs to the timing pattern.
        static const int k1[8] = {3, 2, 1, 0, -1, -2, -4, -5};
        for (int i = 0; i < 8; ++i) {
            Along(base, f2, k1[i], sx, sy, &x, &y);
            copy1[i] = static_cast<uint8_t>(ModuleColourAt(base, x, y));
        }
        // Reader 2: row 8 below finder 2.
        Along(base, f2, -(5 + t), f2.cx, f2.cy, &sx, &sy);
        // From centre column 3 these are column 7 and then 5 down to 0; step 3 would land on the
        // timing pattern in column 6.
        static const int k2[7] = {4, 2, 1, 0, -1, -2, -3};
        for (int i = 0; i < 7; ++i) {
            Across(base, f2, k2[i], sx, sy, &x, &y);
            copy1[8 + i] = static_cast<uint8_t>(ModuleColourAt(base, x, y));
        }
        if (has3) {  // Reader 3: row 8 below finder 3.
            const QrFinder& f3 = F3(base);
            Along(base, f3, -(5 + t), f3.cx, f3.cy, &sx, &sy);
            static const int k3[8] = {3, 2, 1, 0, -1, -2, -3, -4};
            for (int i = 0; i < 8; ++i) {
                Across(base, f3, k3[i], sx, sy, &x, &y);
                copy2[i] = static_cast<uint8_t>(ModuleColourAt(base, x, y));
            }
        }
        if (has1) {  // Reader 4: column 8 beside finder 1.
            const QrFinder& f1 = F1(base);
            Across(base, f1, 5 + t, f1.cx, f1.cy, &sx, &sy);
            static const int k4[7] = {3, 2, 1, 0, -1, -2, -3};
            for (int i = 0; i < 7; ++i) {
                Along(base, f1, k4[i], sx, sy, &x, &y);
                copy2[8 + i] = static_cast<uint8_t>(ModuleColourAt(base, x, y));
            }
        }
        // The copies are also tried with their halves exchanged, since damage may spoil a
        // different half of each. Without finder 3 the first half of copy2 is all 2, so only
        // mixed[0] and mixed[2] can decode.
        uint8_t mixed[4][15];
        std::memcpy(mixed[0], copy1, 15);
        std::memcpy(mixed[1], copy2, 15);
        std::memcpy(mixed[2], copy1, 8);
        std::memcpy(mixed[2] + 8, copy2 + 8, 7);
        std::memcpy(mixed[3], copy2, 8);
        std::memcpy(mixed[3] + 8, copy1 + 8, 7);
        for (auto& reading : mixed)
            if (DecodeFormatReading(reading, result) == 0) return 0;
    }
    return kQrNoFormat;
}

// ---- Version ------------------------------------------------------------------------------------

int DecodeVersionWord(const uint8_t* bytes, double spacing, double size)
{
    int unreadable = 0;
    uint32_t word = 0;
    for (int k = 0; k < 18; ++k) {
        if (bytes[k] == 2) ++unreadable;
        if (bytes[k] == 1) word |= 1u << k;
    }
    if (unreadable > 6) return kQrTooManyUnreadable;
    const int corrected = DecodeVersionBits(word, nullptr);
    if (corrected < 0) return kQrWordUncorrectable;
    const int version = (corrected >> 12) & 0x3F;
    if (version <= 6 || version > 40) return kQrNoVersion;
    // Finder centres lie 4 * version + 10 modules apart. For version 7 at 4 pixels a module that
    // is 38 * 4 = 152 pixels, and spacings from 121.6 to 190 are accepted, which rejects a word
    // corrected to a version the geometry contradicts.
    const double e = (4.0 * version + 10.0) * size;
    if (spacing < 0.8 * e || spacing > 1.25 * e) return kQrNoVersion;
    return version;
}

namespace {

int ReadVersionBlock(const QrFitBase& base, bool lowerLeft, double spacing, double size)
{
    // The steps of Across and Along, with the edges' lengths taken once for all 54 places.
    const Direction across(base.triple.edgeA), along(base.triple.edgeB);
    uint8_t bits[18];
    for (double r : {0.0, -0.3, 0.3}) {
        for (int rho = 0; rho < 3; ++rho)
            for (int k = 0; k < 6; ++k) {
                double sx, sy, x, y;
                if (lowerLeft) {
                    const QrFinder& f = F1(base);
                    // The block's three rows lie 7, 6 and 5 modules above the centre of finder 1,
                    // and its six columns are 0 to 5. The other branch reads the mirrored block
                    // left of finder 3, so both fill bits in the same order.
                    along.Step(((7 - rho) - r) * f.sizeAlong, f.cx, f.cy, &sx, &sy);
                    across.Step((k - 3) * f.sizeAcross, sx, sy, &x, &y);
                } else {
                    const QrFinder& f = F3(base);
                    across.Step((rho + r - 7) * f.sizeAcross, f.cx, f.cy, &sx, &sy);
                    along.Step((3 - k) * f.sizeAlong, sx, sy, &x, &y);
                }
                bits[3 * k + rho] = static_cast<uint8_t>(ModuleColourAt(base, x, y));
            }
        const int v = DecodeVersionWord(bits, spacing, size);
        if (v >= 7 && v <= 40) return v;
    }
    return kQrVersionUnreadable;
}

}  // namespace

int EstimateVersion(const QrFitBase& base, int* second)
{
    *second = -1;
    if (!F2(base).Valid()) return kQrCornerEmpty;
    const bool has1 = F1(base).Valid(), has3 = F3(base).Valid();
    double spacingB = -1, sizeB = -1, spacingA = -1, sizeA = -1;
    if (has1) {
        sizeB = (F1(base).sizeAlong + F2(base).sizeAlong) / 2;
        spacingB = Dist(F1(base), F2(base));
    }
    if (has3) {
        sizeA = (F3(base).sizeAcross + F2(base).sizeAcross) / 2;
        spacingA = Dist(F2(base), F3(base));
    }
    // The spacing formula solved for the version: 152 pixels at 4 a module is 38 modules, and (38
    // - 10) / 4 = 7. A side without its finder gives 0, which means no estimate.
    const int vB = has1 && sizeB > 0 ? RoundAddHalf((spacingB / sizeB - 10) * 0.25) : 0;
    const int vA = has3 && sizeA > 0 ? RoundAddHalf((spacingA / sizeA - 10) * 0.25) : 0;
    if (vB <= 0 && vA <= 0) return kQrNoVersion;
    const int v = vB > 0 ? vB : vA;
    // The side of finder 1 leads; a differing small estimate from the other side becomes the
    // second guess.
    if (vB > 0 && vA > 0 && vA != vB && vA <= 6) *second = vA;
    auto readBlocks = [&](int* rB, int* rA) {
        *rB = has1 ? ReadVersionBlock(base, true, spacingB, sizeB) : 0;
        *rA = has3 ? ReadVersionBlock(base, false, spacingA, sizeA) : 0;
    };
    int rB = 0, rA = 0;
    if (v >= 1 && v <= 6) {
        // A spacing that rounds to 6 may belong to a version 7 symbol: its version block, when one
        // reads, is the guess after the first.
        if (v == 6 && *second < 0) {
            readBlocks(&rB, &rA);
            if (rB > 0 || rA > 0) *second = rB > 0 ? rB : rA;
        }
        return v;
    }
    readBlocks(&rB, &rA);
    if (rB <= 0 && rA <= 0) {
        // Likewise a spacing that rounds to 7 with no readable block: version 6 is tried.
        *second = -1;
        return v == 7 ? 6 : kQrNoVersion;
    }
    // From version 7 up, a block that reads replaces the estimate from the spacing.
    const int r = rB > 0 ? rB : rA;
    *second = (rB > 0 && rA > 0 && rA != rB && rA >= 7 && rA <= 40) ? rA : -1;
    return r;
}

}  // namespace pyxora
