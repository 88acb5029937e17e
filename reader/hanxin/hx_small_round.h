// The round of small modules: when the usual finder search, candidates and decode of a frame read
// nothing, the corner patterns of small modules (see hx_small_finders.h) join the centres, the
// candidates are built again with the small-module measures and from every quad of corners, and
// each is located the usual way (unless the first round did) and through the corners' map, then
// sampled with the squares' centres, again with the alignment crossings, and with a missing fourth
// corner placed through the symbol's outer edges.
#pragma once

#include <cstdint>
#include <string>

#include "decode/grow.h"
#include "hanxin/hx_finders.h"

namespace pyxora {

struct HxSmallRound {
    const uint8_t* pixels = nullptr;  // binarised
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    GrowArray* centres = nullptr;                 // the first round's centres; the small ones are appended
    const HanXinCandidate* firstRound = nullptr;  // the candidates the first round located already
    size_t firstRoundCount = 0;
    bool (*overBudget)(void* context) = nullptr;  // asked between candidates; may be null
    void* context = nullptr;
};

// 0 with the decoded text in `*text`; -2 nothing decoded (or the budget ran out); -4 out of memory.
int DecodeSmallModuleRound(const HxSmallRound& round, std::string* text);

}  // namespace pyxora
