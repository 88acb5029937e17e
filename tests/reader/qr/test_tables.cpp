// The compiled-in QR tables against the reference CSV files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qr/qr_bitstream.h"
#include "qr/qr_tables.h"

using namespace pyxora;

namespace {

// Returns the data rows as unconverted text cells. A file that cannot be opened yields no rows
// instead of an error, so both callers check the row count before they loop.
std::vector<std::vector<std::string>> ReadCsv(const std::string& name)
{
    std::ifstream f(std::string(TALLYO_SHARED_DIR) + "/data/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(f, line)) {
        // Skipped before the header test, so a comment above the column names is not mistaken for
        // them.
        if (line.empty() || line[0] == '#') continue;
        if (header) {  // column names
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

TEST(QrTables, BlockStructureMatchesReferenceCsv)
{
    const auto rows = ReadCsv("qr-blocks.csv");
    // Forty versions times four levels. With an empty list the loop below would compare nothing,
    // so the test stops here.
    ASSERT_EQ(rows.size(), 160u) << "qr-blocks.csv not found under " << TALLYO_SHARED_DIR;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 12u);
        const int version = std::stoi(r[0]);
        // The letter's position is the level number: L is 0, M 1, Q 2, H 3.
        const int level = std::string("LMQH").find(r[1]);
        SCOPED_TRACE(r[0] + "-" + r[1]);
        QrBlockShape s;
        ASSERT_TRUE(BlockStructure(version, level, &s));
        EXPECT_EQ(s.b1, std::stoi(r[5]));
        EXPECT_EQ(s.k1, std::stoi(r[7]));
        EXPECT_EQ(s.b2, std::stoi(r[8]));
        EXPECT_EQ(s.k2, std::stoi(r[10]));
        EXPECT_EQ(s.e, std::stoi(r[11]));
        EXPECT_EQ(DataCodewordCount(version, level), std::stoi(r[3]));
        EXPECT_EQ(DataCodewordCount(version, level) + EcCodewordCount(version, level), std::stoi(r[2]));
        // The data modules hold exactly the codewords plus the remainder bits.
        const int n = QrSymbolSize(version);
        int functionModules = 0;
        // Starts zeroed, with one byte per module, so a module shared by two patterns is counted
        // once in the sum.
        std::vector<uint8_t> map(n * n);
        QrCentre centres[kQrMaxAlignmentCentres];
        ASSERT_EQ(BuildFunctionMap(version, n, centres, AlignmentCentres(version, centres), map.data()), 0);
        for (uint8_t m : map) functionModules += m;
        // For version 1, 21 * 21 = 441 modules less 8 * 26 = 208 data bits and no remainder leaves
        // 233 function modules.
        EXPECT_EQ(n * n - functionModules, 8 * std::stoi(r[2]) + RemainderBits(version));
    }
    QrBlockShape s;
    // Values just outside versions 1 to 40 and levels 0 to 3 must be refused, and the count falls
    // back to 0.
    EXPECT_FALSE(BlockStructure(0, 0, &s));
    EXPECT_FALSE(BlockStructure(41, 0, &s));
    EXPECT_FALSE(BlockStructure(1, 4, &s));
    EXPECT_EQ(DataCodewordCount(41, 0), 0);
}

TEST(QrTables, AlignmentMatchesReferenceCsv)
{
    const auto rows = ReadCsv("qr-alignment.csv");
    // Versions 2 to 40; version 1 has no alignment patterns and is checked separately.
    ASSERT_EQ(rows.size(), 39u);
    int coords[kQrMaxAlignmentCoords];
    EXPECT_EQ(AlignmentCoordinates(1, coords), 0);
    QrCentre centres[kQrMaxAlignmentCentres];
    EXPECT_EQ(AlignmentCentres(1, centres), 0);
    for (const auto& r : rows) {
        const int version = std::stoi(r[0]);
        SCOPED_TRACE(version);
        std::vector<int> expected;
        std::stringstream ss(r[1]);
        for (int v; ss >> v;) expected.push_back(v);
        const int m = AlignmentCoordinates(version, coords);
        EXPECT_EQ(std::vector<int>(coords, coords + m), expected);
        // Every pair except the three on the finder patterns, each once.
        const int count = AlignmentCentres(version, centres);
        // Version 7 has coordinates 6, 22 and 38: nine pairs, less three, leaves six centres.
        EXPECT_EQ(count, m * m - 3);
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(seen.insert({centres[i].x, centres[i].y}).second);
            // The first coordinate is 6, so "<= 8" picks the first row or column. The corner where
            // both coordinates are the last has no finder pattern and must stay.
            const bool nearFinder = (centres[i].x <= 8 || centres[i].x == expected.back()) &&
                                    (centres[i].y <= 8 || centres[i].y == expected.back()) &&
                                    !(centres[i].x == expected.back() && centres[i].y == expected.back());
            EXPECT_FALSE(nearFinder) << centres[i].x << "," << centres[i].y;
        }
    }
}

// Half the error correction codewords is not always the limit: 1-L has 7 of them but may correct 2
// errors, not 3.
TEST(QrTables, CorrectionLimitKeepsDetectionCodewordsOfSmallSymbols)
{
    struct Case {
        int version, level, t;
    } cases[] = {
        {1, kQrLevelL, 2}, {1, kQrLevelM, 4}, {1, kQrLevelQ, 6},  {1, kQrLevelH, 8},   {2, kQrLevelL, 4},
        {2, kQrLevelM, 8}, {3, kQrLevelL, 7}, {3, kQrLevelM, 13}, {40, kQrLevelH, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CorrectableErrors(c.version, c.level), c.t) << c.version << "-" << c.level;
    }
}
