#include "decoders/slots.h"

namespace pyxora {

// Not in this build yet: the slot stays empty and the glue reports nothing for it.
void FillLinearSlot(DecoderSet&) {}

}  // namespace pyxora
