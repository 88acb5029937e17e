// Helpers shared by the QR decoder tests: running the zint CLI, building bit strings, encoding
// Reed-Solomon blocks and locating codewords in a matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrtest {

// Runs zint with the arguments (no shell) and returns its matrix from --dump, row after row, one
// byte per module. Empty when zint fails. width receives the side.
std::vector<uint8_t> ZintMatrix(const std::vector<std::string>& args, int* width);

// A file under the build folder for zint input; created on demand.
std::string ScratchPath(const std::string& name);
bool WriteFile(const std::string& path, const std::string& bytes);

// Bit strings as the segment decoder reads them: one byte per bit.
struct Bits {
    std::vector<uint8_t> v;
    Bits& Put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i) v.push_back((value >> i) & 1);
        return *this;
    }
    // Pads with zero bits to a whole number of codewords (at least one) and returns that count.
    int Codewords()
    {
        while (v.empty() || v.size() % 8 != 0) v.push_back(0);
        return static_cast<int>(v.size() / 8);
    }
};

// Error-correction codewords of data (generator roots alpha^0 .. alpha^(e-1)), first codeword first.
std::vector<uint8_t> RsEncode(const std::vector<uint8_t>& data, int e);

// Polynomial of a block as RsDecodeBlock takes it: ec codewords then data, both last first.
std::vector<uint8_t> BlockPolynomial(const std::vector<uint8_t>& data, const std::vector<uint8_t>& ec);

// Row-major module indices of each data bit in placement order for a symbol of this version.
std::vector<int> PlacementOrder(int version);

}  // namespace qrtest

// ---- Synthetic frames for the detector ---------------------------------------------------------
#include "../synth/synth_image.h"

// ---- Detector tests with the time budget off ----------------------------------------------------
#include <gtest/gtest.h>

#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"

namespace qrtest {

// A fixture whose tests run with the QR time budget switched off; the budget in force before is
// restored after each test.
class BudgetOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = pyxora::GetQrTimeBudget();
        pyxora::QrTimeBudget off = saved_;
        off.enabled = false;
        pyxora::SetQrTimeBudget(off);
    }
    void TearDown() override { pyxora::SetQrTimeBudget(saved_); }

private:
    pyxora::QrTimeBudget saved_;
};

}  // namespace qrtest

namespace qrtest {

// A QR symbol from zint ("-b QRCODE" is added) as a module grid; empty when zint fails.
synth::Modules QrModules(const std::vector<std::string>& args);

// The symbol drawn into a width x height frame of paper with the placement.
synth::Gray QrFrame(const synth::Modules& m, int width, int height, const synth::Placement& placement);

// Runs the QR module's decode entry on a frame (defaults, deadline as currently set). Returns the
// code; text receives the decoded text on a non-negative code with a result.
int DecodeQrFrame(const synth::Gray& frame, std::string* text);

}  // namespace qrtest

namespace qrtest {

// A frame tiled with finder patterns (7 x 7 modules with a one-module gap) of this module size.
synth::Gray FinderTiling(int width, int height, double module);

}  // namespace qrtest
