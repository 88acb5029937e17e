// The Han Xin decoder module as the rest of the library sees it: its decoder table.
#pragma once

#include <cstdint>

#include "decode/module.h"

namespace pyxora {

inline constexpr int32_t kHanXinModuleNumber = 1;

// The module table's code for a detector status (HxStatus): out of memory and bad arguments as
// such, every other failure as "no symbol".
int32_t HanXinModuleCode(int status);

// "Chinese Information Code" for symbology 37, otherwise null.
const char* HanXinSymbologyName(int32_t symbology);

// Frees `count` result records and the array. A null array gives 0. Every record is checked first:
// a wrong tag gives -6, a version other than 1 gives -5, and then nothing is freed.
int32_t HanXinFreeResults(DecodeResult* results, int32_t count);

// The module table: magic 0x0AACCAEF, module 1, interface 2.2, symbology 37; the parameter entries
// are unsupported, CreateDecoder gives handle 1, DestroyDecoder 0, DecodeMatrix and Decode decode a
// module matrix and a luma image.
__attribute__((visibility("hidden"))) const DecoderModule* HanXin2D_Decoder();

}  // namespace pyxora
