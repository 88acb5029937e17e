#pragma once
// The decoders the library ships, as one set: the production library, the replay library and the
// scan tool all start from it, so a new decoder is added here once.
#include "decode/module.h"

namespace pyxora {

DecoderSet StandardDecoderSet();

// The time budgets of every shipped decoder, process-wide. On (the default) a live frame gives up
// when its time is spent, so the camera keeps its pace; off, a decode runs to its end, so the same
// image gives the same texts however busy the machine is (the tools that decode files).
void SetDecodeBudgets(bool on);

}  // namespace pyxora
