// Whole symbols from zint through QrDecodeMatrix, clean and with damaged codewords.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qr/bch.h"
#include "qr/qr_bitstream.h"
#include "qr_test_util.h"

using namespace pyxora;

namespace {

// Outcome of one QrDecodeMatrix call, kept together so that a test can compare code, text and
// structured append header.
struct Result {
    int rc = 0;
    std::string text;
    QrAppendHeader header;
};

// Wraps a square module grid in a ModuleMatrix and decodes it. Every failing call made through
// here also checks that no partial text was left behind.
Result DecodeModules(const std::vector<uint8_t>& modules, int width, int symbology = 34)
{
    ModuleMatrix m;
    m.symbology = symbology;
    m.width = width;
    m.height = width;
    m.modules = modules.data();
    Result r;
    r.rc = QrDecodeMatrix(&m, &r.text, &r.header);
    if (r.rc != 0) {
        EXPECT_EQ(r.text, "");
    }
    return r;
}

// Adds the symbology to the arguments. The width is 0 when zint fails, so tests assert on it
// before they use the modules.
std::vector<uint8_t> Zint(const std::vector<std::string>& args, int* width)
{
    std::vector<std::string> all = {"-b", "QRCODE"};
    all.insert(all.end(), args.begin(), args.end());
    return qrtest::ZintMatrix(all, width);
}

// Stream index of codeword j (data first, then error correction) of block b.
int StreamIndex(const QrBlockShape& s, int dataTotal, int b, int j)
{
    const int blocks = s.b1 + s.b2;
    const int k = b < s.b1 ? s.k1 : s.k2;
    // Blocks are interleaved: the first codeword of each block, then the second of each, and so
    // on. With two blocks of 15 data codewords and two of 16, codeword 1 of block 0 has index 4.
    if (j < s.k1) return j * blocks + b;
    // Only the longer blocks have this last data codeword, so the shorter ones are left out of the
    // count. In the same example block 2 gets 15 * 4 + 0 = 60 and block 3 gets 61.
    if (j < k) return s.k1 * blocks + (b - s.b1);
    // Error correction starts after all data and has the same length in each block, so plain
    // interleaving applies again: codeword 0 of block 0 lands at 62.
    return dataTotal + (j - k) * blocks + b;
}

// XORs `errors` distinct codewords of block b with non-zero values, directly on the modules.
void DamageBlock(std::vector<uint8_t>& modules, int version, int level, int b, int errors, std::mt19937& rng)
{
    QrBlockShape s;
    BlockStructure(version, level, &s);
    const int k = b < s.b1 ? s.k1 : s.k2;
    const auto order = qrtest::PlacementOrder(version);
    std::vector<int> positions(k + s.e);
    for (int i = 0; i < k + s.e; ++i) positions[i] = i;
    // Taking the first entries of a shuffled list keeps the positions distinct, so the number of
    // wrong codewords is exactly `errors`. That must not exceed the block length k + s.e. Data and
    // error-correction codewords can both be hit.
    std::shuffle(positions.begin(), positions.end(), rng);
    for (int i = 0; i < errors; ++i) {
        const int cw = StreamIndex(s, DataCodewordCount(version, level), b, positions[i]);
        // The range is 1 to 255; a zero would leave the codeword intact and the block with fewer
        // errors than asked for.
        const unsigned value = 1 + rng() % 255;
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 0 is the most significant, so a value of 0x80 flips only order[8 * cw]. The
            // symbol can stay masked, because masking is an XOR and a flipped module flips the
            // same bit after unmasking.
            if ((value >> (7 - bit)) & 1) modules[order[8 * cw + bit]] ^= 1;
        }
    }
}

// Text of random bytes or of numeric, alphanumeric and byte runs that fills most of the symbol.
std::string FillText(int version, int level, bool binary, std::mt19937& rng)
{
    const int bits = 8 * DataCodewordCount(version, level);
    std::string s;
    if (binary) {
        const int countBits = version <= 9 ? 8 : 16;
        // One byte segment costs a 4-bit mode indicator and the count field. For 1-M with 16 data
        // codewords that is (128 - 4 - 8) / 8 = 14 bytes.
        const int bytes = (bits - 4 - countBits) / 8;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(rng() & 0xFF));
        return s;
    }
    // Roughly 6 bits a character on average plus segment headers.
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz!?#&()";
    // Aims at nine tenths of the capacity with 7 bits allowed per character: 128 bits give 115,
    // then 16 characters. The loop below may overshoot, and the final resize cuts the text back to
    // this length.
    const int target = bits * 9 / 10 / 7;
    while (static_cast<int>(s.size()) < target) {
        for (int i = 0, n = 4 + rng() % 10; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
        for (int i = 0, n = 3 + rng() % 8; i < n; ++i) s.push_back(upper[rng() % upper.size()]);
        for (int i = 0, n = 1 + rng() % 4; i < n; ++i) s.push_back(lower[rng() % lower.size()]);
    }
    s.resize(static_cast<size_t>(target));
    return s;
}

// A zint symbol of the exact shape holding text (shortened until zint accepts it).
std::vector<uint8_t> ZintShape(int version, int level, int mask, bool binary, std::string& text, int job)
{
    int width = 0;
    // The text is the caller's own string and shrinks by a tenth after each refusal, for example
    // from 16 characters to 14, so on return it is what the symbol really holds. Twelve refusals
    // or an empty text end the search.
    for (int attempt = 0; attempt < 12 && !text.empty(); ++attempt) {
        std::vector<std::string> args = {"--vers=" + std::to_string(version), "--secure=" + std::to_string(level + 1),
                                         "--mask=" + std::to_string(mask)};
        if (binary) {
            // Random bytes can include zero, which a command line argument can't carry, so they go
            // through a file. The job number in its name keeps parallel workers from overwriting
            // each other's input.
            const std::string path = qrtest::ScratchPath("fill-" + std::to_string(job) + ".bin");
            if (!qrtest::WriteFile(path, text)) return {};
            args.insert(args.end(), {"--binary", "-i", path});
        } else {
            args.insert(args.end(), {"-d", text});
        }
        auto m = Zint(args, &width);
        if (!m.empty()) {
            // A symbol of another size means zint did not keep to the requested version; shorter
            // text would not help, so this gives up at once.
            if (width != QrSymbolSize(version)) return {};
            return m;
        }
        text.resize(text.size() * 9 / 10);
    }
    return {};
}

}  // namespace

TEST(QrDecodeMatrix, WorkedExample)
{
    int width = 0;
    const auto modules = Zint({"--vers=1", "--secure=2", "-d", "01234567"}, &width);
    ASSERT_EQ(width, 21) << "zint did not run";
    EXPECT_EQ(DecodeModules(modules, width).text, "01234567");

    // The steps one by one: format, function map, mask, codewords.
    auto matrix = modules;
    QrFormatInfo format;
    ASSERT_EQ(ReadFormatInformation(matrix.data(), 21, &format), 0);
    EXPECT_EQ(format.level, kQrLevelM);
    EXPECT_EQ(format.copy, 1);
    EXPECT_EQ(format.distance, 0);
    std::vector<uint8_t> map(21 * 21);
    ASSERT_EQ(BuildFunctionMap(1, 21, nullptr, 0, map.data()), 0);
    // Needs the mask from the format information, and the map to leave function modules alone. It
    // changes the modules in place, which is why the test works on a copy.
    Unmask(matrix.data(), map.data(), 21, format.mask);
    std::vector<uint8_t> codewords(26);
    ASSERT_EQ(ReadCodewords(matrix.data(), map.data(), 21, codewords.data(), 26), 0);
    // The first 16 are data, the last 10 error correction. The data begins with mode 0001, the
    // count 8 in ten bits, then 012, 345 and 67 in 10, 10 and 7 bits, which packs into 10 20 0C 56
    // 61 80 with the terminator; EC and 11 alternate as padding.
    const std::vector<uint8_t> expected = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC,
                                           0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xA5, 0x24,
                                           0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    EXPECT_EQ(codewords, expected);
}

TEST(QrDecodeMatrix, FormatCopies)
{
    int width = 0;
    const auto clean = Zint({"--vers=2", "--secure=3", "--mask=6", "-d", "FORMAT COPIES"}, &width);
    ASSERT_EQ(width, 25);
    // Module positions of bit j in each copy.
    auto first = [](int j) {
        // Bits 0 to 5 run down column 8, bit 6 skips the timing row to row 7, bit 7 is the corner
        // at row 8, and bits 8 to 14 run left along row 8, skipping the timing column 6.
        return j <= 5   ? j * 25 + 8
               : j == 6 ? 7 * 25 + 8
               : j == 7 ? 8 * 25 + 8
               : j == 8 ? 8 * 25 + 7
                        : 8 * 25 + (14 - j);
    };
    // Bits 0 to 7 run left along row 8 from column 24 to 17, bits 8 to 14 down column 8 from row
    // 18 to 24.
    auto second = [](int j) { return j <= 7 ? 8 * 25 + (24 - j) : (25 - 15 + j) * 25 + 8; };

    // Flipped bits per copy and the expected choice: the copy with the smaller distance wins, the
    // first on a tie, and four errors in each leave the format unreadable. The distance is the
    // number of flipped bits in the chosen copy.
    struct Case {
        const char* name;
        std::vector<int> firstBits, secondBits;
        int rc, copy, distance;
    } cases[] = {
        {"clean: the first copy", {}, {}, 0, 1, 0},
        {"four errors in the first: the second", {0, 3, 9, 14}, {}, 0, 2, 0},
        {"one error each: tie to the first", {2}, {5}, 0, 1, 1},
        {"fewer errors in the second", {1, 2, 3}, {11}, 0, 2, 1},
        {"four errors in both", {0, 1, 2, 3}, {4, 5, 6, 7}, kQrFormatUnreadable, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = clean;
        for (int j : c.firstBits) m[first(j)] ^= 1;
        for (int j : c.secondBits) m[second(j)] ^= 1;
        QrFormatInfo f;
        ASSERT_EQ(ReadFormatInformation(m.data(), 25, &f), c.rc);
        const Result r = DecodeModules(m, 25);
        EXPECT_EQ(r.rc, c.rc);
        // After a failure the format fields have no expected value; the zeros in that table row
        // are only fillers.
        if (c.rc != 0) continue;
        EXPECT_EQ(f.copy, c.copy);
        EXPECT_EQ(f.distance, c.distance);
        EXPECT_EQ(f.level, kQrLevelQ);
        EXPECT_EQ(f.mask, 6);
        EXPECT_EQ(r.text, "FORMAT COPIES");
    }
}

TEST(QrDecodeMatrix, ArgumentsAndShapes)
{
    int width = 0;
    const auto v2 = Zint({"--vers=2", "-d", "VERSION 2"}, &width);
    ASSERT_EQ(width, 25);
    EXPECT_EQ(DecodeModules(v2, 25).text, "VERSION 2");
    EXPECT_EQ(DecodeModules(v2, 25, 32).text, "VERSION 2");
    // Symbology 32 is accepted like 34, while 33 is refused although the modules are the same.
    EXPECT_EQ(DecodeModules(v2, 25, 33).rc, -5);

    ModuleMatrix m;
    m.symbology = 34;
    m.modules = v2.data();
    std::string text;
    struct Shape {
        // Sides must be equal and of the form 4 * version + 17 for versions 1 to 40. So 17 would
        // be version 0 and 181 version 41, and 22 and 23 fall between sizes. The buffer holds only
        // 25 x 25 modules, so a larger shape has to be refused before any module is read.
        int w, h;
    } bad[] = {{21, 5}, {25, 21}, {17, 17}, {22, 22}, {23, 23}, {181, 181}, {0, 0}, {-25, -25}};
    for (const auto& s : bad) {
        m.width = s.w;
        m.height = s.h;
        EXPECT_EQ(QrDecodeMatrix(&m, &text, nullptr), -5) << s.w << "x" << s.h;
    }
    m.width = m.height = 25;
    EXPECT_EQ(QrDecodeMatrix(nullptr, &text, nullptr), -3);
    EXPECT_EQ(QrDecodeMatrix(&m, nullptr, nullptr), -3);
    // A wrong tag has its own code, -6. It is put back before the next check so that the null
    // modules are the only thing wrong there.
    m.tag = 0x2B128289u;
    EXPECT_EQ(QrDecodeMatrix(&m, &text, nullptr), -6);
    m.tag = kModuleMatrixTag;
    m.modules = nullptr;
    EXPECT_EQ(QrDecodeMatrix(&m, &text, nullptr), -5);
    m.modules = v2.data();
    // The caller's modules are not unmasked, and a text left in the place is replaced.
    const auto before = v2;
    text = "left over";
    ASSERT_EQ(QrDecodeMatrix(&m, &text, nullptr), 0);
    EXPECT_EQ(text, "VERSION 2");
    EXPECT_EQ(v2, before);

    // A module value other than 0 and 1, wherever it is.
    for (int idx : {0, 25 * 12 + 12, 25 * 25 - 1}) {
        auto odd = v2;
        odd[idx] = 2;
        EXPECT_EQ(DecodeModules(odd, 25).rc, kQrBadModule) << idx;
    }

    auto copy = v2;
    // Versions outside 1 to 40 are refused, here just below and just above the range, and so are
    // null modules in the last call.
    EXPECT_EQ(QrDecodeBitstream(copy.data(), 0, &text, nullptr), -5);
    EXPECT_EQ(QrDecodeBitstream(copy.data(), 41, &text, nullptr), -5);
    EXPECT_EQ(QrDecodeBitstream(nullptr, 2, &text, nullptr), -5);
}

TEST(QrDecodeMatrix, ZintFeatures)
{
    const std::string bs = "\\";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string text;
        QrAppendHeader header;
    } cases[] = {
        {"ECI 26", {"--eci=26", "-d", "a\\b"}, "]Q2" + bs + "000026a" + bs + bs + "b", {}},
        {"GS1",
         {"--gs1", "-d", "[01]09501101530003[10]ABC123[21]XYZ"},
         "]Q30109501101530003"
         "10ABC123\x1D"
         "21XYZ",
         {}},
        {"Kanji", {"-d", "\xE7\x82\xB9\xE8\x8C\x97"}, "\x93\x5F\xE4\xAA", {}},
        {"structured append 2 of 4", {"--structapp=2,4,85", "-d", "PART"}, "PART", {85, 1, 4, 1}},
        {"mostly padding", {"--vers=3", "-d", "1"}, "1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        const auto m = Zint(c.args, &width);
        ASSERT_GT(width, 0) << "zint refused";
        const Result r = DecodeModules(m, width);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.header.present, c.header.present);
        EXPECT_EQ(r.header.total, c.header.total);
        EXPECT_EQ(r.header.index, c.header.index);
        EXPECT_EQ(r.header.parity, c.header.parity);
    }
}

// An empty text with code 0 is a valid result and has to be told apart from a failure, which
// leaves the text empty too.
TEST(QrDecodeMatrix, TerminatorOnlyGivesEmptyText)
{
    // zint refuses empty data, so its 1-M symbol is rewritten with a terminator and padding.
    int width = 0;
    auto m = Zint({"--vers=1", "--secure=2", "-d", "X"}, &width);
    ASSERT_EQ(width, 21);
    QrFormatInfo format;
    ASSERT_EQ(ReadFormatInformation(m.data(), 21, &format), 0);
    std::vector<uint8_t> map(21 * 21);
    BuildFunctionMap(1, 21, nullptr, 0, map.data());
    // The zero byte holds the 4-bit terminator and its fill bits. Padding starts at size 1 with
    // 0xEC and alternates with 0x11 up to the 16 data codewords of 1-M.
    std::vector<uint8_t> data = {0x00};
    while (data.size() < 16) data.push_back(data.size() % 2 ? 0xEC : 0x11);
    std::vector<uint8_t> codewords = data;
    const auto ec = qrtest::RsEncode(data, 10);
    codewords.insert(codewords.end(), ec.begin(), ec.end());
    const auto order = qrtest::PlacementOrder(1);
    Unmask(m.data(), map.data(), 21, format.mask);
    // Writes all 26 codewords, most significant bit first: bit 9 is codeword 1 shifted right by 6.
    // The placement order leaves out function modules, so zint's format information, and with it
    // the level and mask, stays valid.
    for (int bit = 0; bit < 8 * 26; ++bit) m[order[bit]] = (codewords[bit / 8] >> (7 - bit % 8)) & 1;
    Unmask(m.data(), map.data(), 21, format.mask);  // masking again is the same XOR

    ModuleMatrix record;
    record.symbology = 34;
    record.width = record.height = 21;
    record.modules = m.data();
    std::string text = "left over";
    ASSERT_EQ(QrDecodeMatrix(&record, &text, nullptr), 0);
    EXPECT_EQ(text, "");
}

TEST(QrDecodeMatrix, SmallSymbolsStopAtTheirLimit)
{
    // Half the error-correction codewords would be locatable, but these shapes keep some of them
    // for detection only.
    struct Case {
        int version, level;
    } cases[] = {{1, kQrLevelL}, {1, kQrLevelM}, {2, kQrLevelL}};
    // The fixed seed gives the same random sequence in each run.
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        int width = 0;
        const auto clean = Zint(
            {"--vers=" + std::to_string(c.version), "--secure=" + std::to_string(c.level + 1), "-d", "LIMIT"}, &width);
        ASSERT_GT(width, 0);
        QrBlockShape s;
        BlockStructure(c.version, c.level, &s);
        for (int trial = 0; trial < 20; ++trial) {
            auto m = clean;
            DamageBlock(m, c.version, c.level, 0, CorrectableErrors(c.version, c.level), rng);
            EXPECT_EQ(DecodeModules(m, width).text, "LIMIT");
            m = clean;
            // Half the error-correction codewords is one step too far here: 1-M has 10, so five
            // wrong codewords must be refused rather than repaired.
            DamageBlock(m, c.version, c.level, 0, s.e / 2, rng);
            EXPECT_EQ(DecodeModules(m, width).rc, kQrUncorrectable) << c.version << "-" << c.level;
        }
    }
}

// Every version, level and mask: the clean symbol, the symbol with exactly t wrong codewords in
// every block, and with t + 1 in one block (which must fail cleanly or decode).
TEST(QrDecodeMatrix, RoundTripEveryShape)
{
    // One job for each version, level and mask, 1280 in all. Job 1000 is version 1000 / 32 + 1 =
    // 32, level 125 % 4 = 1 (M) and mask 0.
    constexpr int kJobs = 40 * 4 * 8;
    struct Outcome {
        bool generated = false;
        bool clean = false;
        bool exactT = false;
        int beyondRc = 0;
        std::string note;
    };
    // Sized before the threads start, and each job writes only its own element, so the workers
    // need no lock.
    std::vector<Outcome> outcomes(kJobs);
    std::atomic<int> next{0};
    auto worker = [&]() {
        // The atomic increment hands each job number to exactly one worker; a worker stops at the
        // first number past the end.
        for (int job; (job = next++) < kJobs;) {
            const int version = job / 32 + 1;
            const int level = job / 8 % 4;
            const int mask = job % 8;
            // Seeding from the job number makes text and damage independent of which thread takes
            // the job.
            std::mt19937 rng(static_cast<unsigned>(job) * 2654435761u);
            // Versions and masks alternate between random bytes and mixed text, so each version
            // and level is tested with both, four masks each.
            const bool binary = (version + mask) % 2 == 0;
            std::string text = FillText(version, level, binary, rng);
            const auto clean = ZintShape(version, level, mask, binary, text, job);
            Outcome& o = outcomes[job];
            if (clean.empty()) continue;
            o.generated = true;
            const int n = QrSymbolSize(version);
            Result r = DecodeModules(clean, n);
            o.clean = r.rc == 0 && r.text == text;
            if (!o.clean) o.note = "clean rc " + std::to_string(r.rc);

            QrBlockShape s;
            BlockStructure(version, level, &s);
            const int t = CorrectableErrors(version, level);
            auto damaged = clean;
            // Blocks are corrected separately, so each one can take its full t errors at the same
            // time.
            for (int b = 0; b < s.b1 + s.b2; ++b) DamageBlock(damaged, version, level, b, t, rng);
            r = DecodeModules(damaged, n);
            o.exactT = r.rc == 0 && r.text == text;
            if (!o.exactT) o.note += " exact-t rc " + std::to_string(r.rc);

            damaged = clean;
            DamageBlock(damaged, version, level, static_cast<int>(rng() % (s.b1 + s.b2)), t + 1, rng);
            // Past the limit the damaged block may happen to lie close to another valid one, so
            // the code is only recorded and counted. DecodeModules still checks that a refusal
            // leaves no text.
            o.beyondRc = DecodeModules(damaged, n).rc;
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the number is unknown; the lower bound still gives
    // two workers.
    const unsigned count = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(worker);
    // The outcomes may be read only after all workers have finished.
    for (auto& th : threads) th.join();

    int generated = 0, clean = 0, exactT = 0, refused = 0;
    for (int job = 0; job < kJobs; ++job) {
        const Outcome& o = outcomes[job];
        const std::string shape =
            std::to_string(job / 32 + 1) + "-" + "LMQH"[job / 8 % 4] + " mask " + std::to_string(job % 8);
        EXPECT_TRUE(o.generated) << shape << ": zint gave no symbol";
        if (!o.generated) continue;
        ++generated;
        clean += o.clean;
        exactT += o.exactT;
        refused += o.beyondRc == kQrUncorrectable;
        EXPECT_TRUE(o.clean && o.exactT) << shape << ":" << o.note;
    }
    std::printf("decoded %d of %d clean matrices, %d of %d with t errors per block; "
                "%d with t + 1 errors refused\n",
                clean, generated, exactT, generated, refused);
    // Compared with the number of jobs and not with `generated`, so a shape that zint failed to
    // produce counts against the total as well.
    EXPECT_EQ(clean, kJobs);
    EXPECT_EQ(exactT, kJobs);
}
