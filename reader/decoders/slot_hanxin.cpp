/*
 * Puts the Han Xin module table into a DecoderSet and switches that family's time budget, passing
 * 0 for off.
 */
#include "decoders/slots.h"
#include "hanxin/hx_module.h"
#include "hanxin/hx_entry.h"

namespace pyxora {

void FillHanXinSlot(DecoderSet& set)
{
    set.hanxin = HanXin2D_Decoder();
}

void SetHanXinBudgetOn(bool on)
{
    SetHanXinBudget(on ? kHxFrameBudgetNs : 0);
}

}  // namespace pyxora
