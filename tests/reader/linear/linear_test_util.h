// Helpers of the linear decoder's tests: synthetic run lists, frames drawn from zint dumps, and
// one call of the decode entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/module.h"
#include "reader/synth/synth_image.h"

namespace pyxora::linear::test {

// Run widths (pixels) of a module-count list at `module` pixels per module: every bar grows by
// `spread` pixels and every space shrinks by as much (negative: the other way; the first element
// is a bar when `barFirst`), and each edge moves by a deterministic jitter of up to `jitter` pixels.
std::vector<int32_t> RunsFromModules(const std::vector<int>& modules, double module, bool barFirst, double spread = 0,
                                     double jitter = 0, uint32_t seed = 1);

// Every switch of the glue's block (Codabar on), with `words` changes on top.
LinearParams AllOn();

struct Render {
    double module = 3;
    double angle = 0;
    double blur = 0;
    double noise = 0;
    int barHeight = 60;  // pixels
    int quiet = 12;      // modules of paper around the symbol
};

// A frame of at least 640 x 480 pixels with one linear symbol in its centre.
synth::Gray DrawLinear(const synth::Modules& row, const Render& r);

struct Decoded {
    int32_t rc = 0;
    std::string text;
    int32_t id = 0;
};

// Runs the module's Decode once (params may be null) and frees the result.
Decoded DecodeFrame(const synth::Gray& frame, const int32_t* params);

// Mod-10 check digit for `digits` with weight 3 on the last data digit.
char Mod10Check(const std::string& digits);

}  // namespace pyxora::linear::test
