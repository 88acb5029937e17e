// Format and version reading of a candidate: damaged format copies, unreadable bits, version
// blocks against the finder spacing, and guesses at the version 6/7 boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/binarize.h"
#include "qr/bch.h"
#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

// A symbol drawn upright, binarised, its finders found and the candidate with the upper-left
// finder as the corner.
struct Drawn {
    synth::Modules modules;
    synth::Gray grey{1, 1};
    std::vector<uint8_t> binary;
    std::vector<QrFinder> finders;
    std::vector<QrWindow> windows;
    QrTriple candidate;
    bool ok = false;

    QrFitBase Base() const
    {
        QrFitBase b;
        b.grey = grey.pixels.data();
        b.binary = binary.data();
        b.width = grey.width;
        b.height = grey.height;
        b.stride = grey.width;
        b.windows = &windows;
        b.triple = candidate;
        return b;
    }
};

void Draw(Drawn* d, double module)
{
    const int side = static_cast<int>((d->modules.cols + 10) * module);
    synth::Placement pl;
    pl.module = module;
    d->grey = qrtest::QrFrame(d->modules, side, side, pl);
    d->binary.assign(d->grey.pixels.size(), 0);
    ASSERT_EQ(BinarizeWithBlockThresholds(d->grey.pixels.data(), side, side, side, side / 16, side / 16,
                                          d->binary.data(), 0, 255),
              0);
    ASSERT_EQ(FindFinders(d->binary.data(), side, side, side, &d->finders, &d->windows), 3);
    std::vector<QrTriple> rotations;
    ASSERT_EQ(EvaluateTriple(d->finders[0], d->finders[1], d->finders[2], d->windows, &rotations), 3);
    for (const QrTriple& t : rotations)
        if (t.f[1].cx < t.f[2].cx && t.f[1].cy < t.f[0].cy) d->candidate = t;
    ASSERT_TRUE(d->candidate.f[1].Valid());
    d->ok = true;
}

Drawn Symbol(const std::vector<std::string>& args, double module)
{
    Drawn d;
    d.modules = qrtest::QrModules(args);
    if (d.modules.cols > 0) Draw(&d, module);
    return d;
}

void ScaleSizes(QrTriple* t, double factor)
{
    for (QrFinder& f : t->f) {
        f.sizeAcross *= factor;
        f.sizeAlong *= factor;
    }
}

// Module positions (row, column) of the 15 format bits, bit 0 first, as the readers take them.
struct Cell {
    int row, col;
};
std::vector<Cell> CopyOne()
{
    std::vector<Cell> c;
    for (int r : {0, 1, 2, 3, 4, 5, 7, 8}) c.push_back({r, 8});
    for (int col : {7, 5, 4, 3, 2, 1, 0}) c.push_back({8, col});
    return c;
}
std::vector<Cell> CopyTwo(int d)
{
    std::vector<Cell> c;
    for (int k = 0; k < 8; ++k) c.push_back({8, d - 1 - k});
    for (int k = 0; k < 7; ++k) c.push_back({d - 7 + k, 8});
    return c;
}

uint32_t WordAt(const synth::Modules& m, const std::vector<Cell>& cells)
{
    uint32_t w = 0;
    for (size_t k = 0; k < cells.size(); ++k)
        if (m.dark[size_t(cells[k].row) * m.cols + cells[k].col]) w |= 1u << k;
    return w;
}
void PutWord(synth::Modules* m, const std::vector<Cell>& cells, uint32_t w)
{
    for (size_t k = 0; k < cells.size(); ++k) m->dark[size_t(cells[k].row) * m->cols + cells[k].col] = (w >> k) & 1;
}
bool Uncorrectable(uint32_t raw)
{
    return DecodeFormatBits(raw ^ 0x5412u, nullptr) < 0;
}

class QrFormatVersion : public qrtest::BudgetOffTest {};

// Copy 1 unreadable: copy 2 gives the format. Halves of both copies damaged: the cross reading
// of the two good halves gives it, and the symbol decodes with it.
TEST_F(QrFormatVersion, DamagedCopiesAndCrossReadings)
{
    const std::vector<std::string> args = {"--vers=3", "--secure=3", "--mask=5", "-d", "format copies"};
    const synth::Modules clean = qrtest::QrModules(args);
    ASSERT_EQ(clean.cols, 29);
    const auto one = CopyOne(), two = CopyTwo(clean.cols);
    const uint32_t good1 = WordAt(clean, one), good2 = WordAt(clean, two);
    ASSERT_EQ(good1, good2);

    uint32_t garbage = 0;
    while (!Uncorrectable(garbage)) ++garbage;
    uint32_t low = 0, high = 0;  // garbage for bits 8..14 of copy 1 and bits 0..7 of copy 2
    while (!Uncorrectable((good1 & 0xFFu) | (low << 8))) ++low;
    while (!Uncorrectable(high | (good1 & 0x7F00u))) ++high;
    ASSERT_LT(low, 128u);
    ASSERT_LT(high, 256u);

    struct Case {
        const char* name;
        uint32_t copy1, copy2;
    } cases[] = {
        {"clean", good1, good2},
        {"copy 1 unreadable", garbage, good2},
        {"copy 2 unreadable", good1, garbage},
        {"good halves crossed", (good1 & 0xFFu) | (low << 8), high | (good1 & 0x7F00u)},
    };
    for (const Case& c : cases) {
        Drawn d;
        d.modules = clean;
        PutWord(&d.modules, one, c.copy1);
        PutWord(&d.modules, two, c.copy2);
        Draw(&d, 5);
        ASSERT_TRUE(d.ok) << c.name;
        QrFormatResult format;
        ASSERT_EQ(RunFormatCheck(d.Base(), &format), 0) << c.name;
        EXPECT_EQ(format.mask, 5) << c.name;
        EXPECT_EQ(format.level, 2) << c.name;  // Q
        // The whole candidate decodes: where neither copy of the matrix reads, with this format.
        QrFoundSymbol found;
        ASSERT_EQ(DecodeCandidate(d.Base(), d.candidate, &found), 0) << c.name;
        EXPECT_EQ(found.text, "format copies") << c.name;
    }
    // Both copies unreadable in every combination: no format.
    Drawn d;
    d.modules = clean;
    PutWord(&d.modules, one, garbage);
    PutWord(&d.modules, two, garbage);
    Draw(&d, 5);
    ASSERT_TRUE(d.ok);
    QrFormatResult format;
    EXPECT_EQ(RunFormatCheck(d.Base(), &format), kQrNoFormat);
}

// Up to five unreadable bits are read as light; a sixth gives up.
TEST(QrFormatReading, FiveUnreadableBitsReadSixDoNot)
{
    const uint32_t raw = EncodeFormatBits((0u << 3) | 3u) ^ 0x5412u;  // level M, mask 3
    uint8_t bytes[15];
    for (int k = 0; k < 15; ++k) bytes[k] = (raw >> k) & 1;
    int marked = 0;
    for (int k = 0; k < 15 && marked < 5; ++k)
        if (bytes[k] == 0) bytes[k] = 2, ++marked;
    ASSERT_EQ(marked, 5);
    QrFormatResult r;
    ASSERT_EQ(DecodeFormatReading(bytes, &r), 0);
    EXPECT_EQ(r.mask, 3);
    EXPECT_EQ(r.level, 1);
    for (int k = 0; k < 15; ++k)
        if (bytes[k] == 0) {
            bytes[k] = 2;
            break;
        }
    EXPECT_EQ(DecodeFormatReading(bytes, &r), kQrTooManyUnreadable);
}

// A version word is accepted only when the finder spacing fits its version within 0.8-1.25.
TEST(QrVersionWord, SpacingMustFitTheVersion)
{
    struct Case {
        int version;
        double spacingFactor;  // spacing over (4v + 10) module sizes
        int unreadable;
        int want;
    } cases[] = {
        {7, 1.0, 0, 7},
        {40, 1.0, 0, 40},
        {7, 0.82, 0, 7},
        {7, 1.22, 0, 7},
        {7, 0.78, 0, kQrNoVersion},
        {40, 1.27, 0, kQrNoVersion},
        {21, 1.0, 6, 21},
        {21, 1.0, 7, kQrTooManyUnreadable},
    };
    for (const Case& c : cases) {
        const uint32_t word = EncodeVersionBits(static_cast<unsigned>(c.version));
        uint8_t bytes[18];
        for (int k = 0; k < 18; ++k) bytes[k] = (word >> k) & 1;
        for (int k = 0, marked = 0; k < 18 && marked < c.unreadable; ++k)
            if (bytes[k] == 0) bytes[k] = 2, ++marked;
        const double size = 3.0;
        EXPECT_EQ(DecodeVersionWord(bytes, c.spacingFactor * (4 * c.version + 10) * size, size), c.want)
            << "version " << c.version << " factor " << c.spacingFactor << " unreadable " << c.unreadable;
    }
}

// Versions 7 and 40 come from their version blocks even when the spacing suggests another
// version; a block whose version does not fit the spacing is refused.
TEST_F(QrFormatVersion, VersionFromTheBlocks)
{
    struct Case {
        int version;
        double sizeFactor;
        int want;
    } cases[] = {
        {7, 1.0, 7}, {7, 0.9, 7}, {40, 1.0, 40}, {40, 0.95, 40}, {7, 0.7, kQrNoVersion},
    };
    for (const Case& c : cases) {
        Drawn d = Symbol({"--vers=" + std::to_string(c.version), "-d", "blocks"}, c.version == 40 ? 3 : 5);
        ASSERT_TRUE(d.ok) << c.version;
        ScaleSizes(&d.candidate, c.sizeFactor);
        int second = 0;
        EXPECT_EQ(EstimateVersion(d.Base(), &second), c.want) << c.version << " x" << c.sizeFactor;
    }
}

// Module sizes measured 6 % off put a version 6 symbol's spacing at 7 and a version 7 symbol's at
// 6: both still decode.
TEST_F(QrFormatVersion, SixSevenBoundary)
{
    struct Case {
        int version;
        double sizeFactor;
    } cases[] = {{6, 0.94}, {7, 1.06}, {6, 1.0}, {7, 1.0}};
    for (const Case& c : cases) {
        const std::string text = "boundary " + std::to_string(c.version);
        Drawn d = Symbol({"--vers=" + std::to_string(c.version), "-d", text}, 5);
        ASSERT_TRUE(d.ok) << c.version;
        ScaleSizes(&d.candidate, c.sizeFactor);
        QrFoundSymbol found;
        ASSERT_EQ(DecodeCandidate(d.Base(), d.candidate, &found), 0) << c.version << " x" << c.sizeFactor;
        EXPECT_EQ(found.text, text);
        EXPECT_EQ(found.version, c.version);
    }
}

}  // namespace
