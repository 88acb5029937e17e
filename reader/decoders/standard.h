#pragma once
// The decoders the library ships, as one set: the production library, the replay library and the
// scan tool all start from it, so a new decoder is added here once.
#include "decode/module.h"

namespace pyxora {

DecoderSet StandardDecoderSet();

}  // namespace pyxora
