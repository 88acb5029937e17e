#include "decoders/slots.h"
#include "hanxin/hx_module.h"

namespace pyxora {

void FillHanXinSlot(DecoderSet& set) { set.hanxin = HanXin2D_Decoder(); }

}  // namespace pyxora
