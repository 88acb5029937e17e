// The linear bar-code decoder module: its parameter block, default block, per-call switches,
// the orientation test and the decode entry.
#pragma once

#include <cstdint>

#include "decode/module.h"
#include "linear/symbologies.h"

namespace pyxora {

// The module's table (module number 2, symbology 16). `DecodeMatrix` is absent.
__attribute__((visibility("hidden"))) const DecoderModule* Linear1D_Decoder();

namespace linear {

// The default parameter block the module starts with.
LinearParams FactoryLinearParams();

// The module-wide default block.
int32_t GetDefaultParams(int32_t* params);
int32_t SetDefaultParams(const int32_t* params);

// Switches of one decode call, taken from a parameter block.
struct LinearSwitches {
    bool enabled[kSymbologyCount] = {};
    FinishOptions options;
};
LinearSwitches LinearApplyParams(const int32_t* params);

// Orientation test on the unrotated image: 0 (scan rows), 90 (scan columns) or kLinearNoEdges.
// `line` holds at least `height` bytes and `runs` `capacity` entries.
int32_t FindOrientation(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, uint8_t* line,
                        int32_t* runs, int32_t capacity);

int32_t LinearDecode(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count);

// Per-frame time budget. Decoding checks a monotonic clock (nanoseconds) against the budget; a
// budget <= 0 means no limit. Both return the previous setting; a null clock restores the steady
// clock.
inline constexpr int64_t kLinearFrameBudgetNs = 20'000'000;
using LinearClock = int64_t (*)();
LinearClock SetLinearClock(LinearClock clock);
int64_t SetLinearBudget(int64_t nanoseconds);

}  // namespace linear
}  // namespace pyxora
