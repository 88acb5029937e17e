/*
 * Puts the QR module table into a DecoderSet and switches that family's time budget.
 */
#include "decoders/slots.h"
#include "qr/qr_search.h"
#include "qr/qr_module.h"

namespace pyxora {

void FillQrSlot(DecoderSet& set)
{
    set.qr = QRCode2D_Decoder();
}

void SetQrBudgetOn(bool on)
{
    // Read, changed and written back, so the budget's other settings are kept.
    QrTimeBudget budget = GetQrTimeBudget();
    budget.enabled = on;
    SetQrTimeBudget(budget);
}

}  // namespace pyxora
