#include "decoders/slots.h"
#include "qr/qr_module.h"

namespace pyxora {

void FillQrSlot(DecoderSet& set) { set.qr = QRCode2D_Decoder(); }

}  // namespace pyxora
