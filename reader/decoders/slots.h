// Each decoder family fills its own slot of the standard set, in its own file here, so the
// families can be built and linked independently.
#pragma once

#include "decode/module.h"

namespace pyxora {

void FillQrSlot(DecoderSet& set);
void FillLinearSlot(DecoderSet& set);
void FillHanXinSlot(DecoderSet& set);

}  // namespace pyxora
