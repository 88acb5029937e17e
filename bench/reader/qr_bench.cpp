// QR decoder back end: a clean version 10-M symbol, and a version 40-H symbol with the largest
// correctable number of wrong codewords in every block. The symbols come from the zint CLI.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qr/qr_bitstream.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

// zint's matrix of a QR symbol; empty when zint is missing or refuses.
std::vector<uint8_t> ZintMatrix(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-b", "QRCODE"});
    int width = 0;
    return qrtest::ZintMatrix(args, &width);
}

std::string Filler(size_t length)
{
    std::mt19937 rng(99);
    std::string s;
    while (s.size() < length) s.push_back(static_cast<char>('A' + rng() % 26));
    return s;
}

void RunDecode(benchmark::State& state, const std::vector<uint8_t>& symbol, int version)
{
    if (symbol.empty()) {
        state.SkipWithError("zint gave no symbol");
        return;
    }
    std::vector<uint8_t> work(symbol.size());
    for (auto _ : state) {
        std::memcpy(work.data(), symbol.data(), symbol.size());
        std::string text;
        const int rc = QrDecodeBitstream(work.data(), version, &text, nullptr);
        if (rc != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_QrDecodeBitstream_V10M_Clean(benchmark::State& state)
{
    static const auto symbol = ZintMatrix({"--vers=10", "--secure=2", "-d", Filler(250)});
    RunDecode(state, symbol, 10);
}
BENCHMARK(BM_QrDecodeBitstream_V10M_Clean)->Unit(benchmark::kMicrosecond);

void BM_QrDecodeBitstream_V40H_MaxErrors(benchmark::State& state)
{
    static const auto symbol = [] {
        auto m = ZintMatrix({"--vers=40", "--secure=4", "-d", Filler(1800)});
        if (m.empty()) return m;
        // t wrong codewords in every block, picked at random among its data and error-correction
        // codewords.
        QrBlockShape s;
        BlockStructure(40, kQrLevelH, &s);
        const int t = CorrectableErrors(40, kQrLevelH);
        const int blocks = s.b1 + s.b2;
        const int dataTotal = DataCodewordCount(40, kQrLevelH);
        const auto order = qrtest::PlacementOrder(40);
        std::mt19937 rng(5);
        for (int b = 0; b < blocks; ++b) {
            const int k = b < s.b1 ? s.k1 : s.k2;
            std::vector<int> pick(k + s.e);
            for (int i = 0; i < k + s.e; ++i) pick[i] = i;
            std::shuffle(pick.begin(), pick.end(), rng);
            for (int i = 0; i < t; ++i) {
                const int j = pick[i];
                const int cw = j < s.k1 ? j * blocks + b
                               : j < k  ? s.k1 * blocks + (b - s.b1)
                                        : dataTotal + (j - k) * blocks + b;
                const unsigned value = 1 + rng() % 255;
                for (int bit = 0; bit < 8; ++bit) {
                    if ((value >> (7 - bit)) & 1) m[order[8 * cw + bit]] ^= 1;
                }
            }
        }
        return m;
    }();
    RunDecode(state, symbol, 40);
}
BENCHMARK(BM_QrDecodeBitstream_V40H_MaxErrors)->Unit(benchmark::kMicrosecond);

}  // namespace
