#include "decoders/standard.h"

#include "dm/dm_module.h"

namespace pyxora {

DecoderSet StandardDecoderSet() {
  DecoderSet set;
  set.datamatrix = DataMatrix2D_Decoder();
  return set;
}

}  // namespace pyxora
