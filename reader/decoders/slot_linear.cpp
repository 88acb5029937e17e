/*
 * Puts the linear module table into a DecoderSet and switches that family's time budget, passing 0
 * for off.
 */
#include "decoders/slots.h"
#include "linear/linear_module.h"

namespace pyxora {

void FillLinearSlot(DecoderSet& set)
{
    set.linear = Linear1D_Decoder();
}

void SetLinearBudgetOn(bool on)
{
    linear::SetLinearBudget(on ? linear::kLinearFrameBudgetNs : 0);
}

}  // namespace pyxora
