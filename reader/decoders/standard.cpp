/*
 * Fills one decoder set slot by slot and passes one time-budget switch on to the same four
 * decoders, so both lists must match.
 */
#include "decoders/standard.h"

#include "decoders/slots.h"
#include "dm/dm_module.h"

namespace pyxora {

DecoderSet StandardDecoderSet()
{
    DecoderSet set;
    set.datamatrix = DataMatrix2D_Decoder();
    FillQrSlot(set);
    FillLinearSlot(set);
    FillHanXinSlot(set);
    return set;
}

void SetDecodeBudgets(bool on)
{
    SetDataMatrixTimeLimit(on);
    SetQrBudgetOn(on);
    SetLinearBudgetOn(on);
    SetHanXinBudgetOn(on);
}

}  // namespace pyxora
