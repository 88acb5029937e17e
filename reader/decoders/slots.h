// Each decoder family fills its own slot of the standard set, in its own file here, so the
// families can be built and linked independently.
#pragma once

#include "decode/module.h"

namespace pyxora {

void FillQrSlot(DecoderSet& set);
void FillLinearSlot(DecoderSet& set);
void FillHanXinSlot(DecoderSet& set);

// Each family's time budget on (its live-frame default) or off.
void SetQrBudgetOn(bool on);
void SetLinearBudgetOn(bool on);
void SetHanXinBudgetOn(bool on);

}  // namespace pyxora
