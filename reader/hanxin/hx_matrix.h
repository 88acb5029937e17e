// Decoding a ready Han Xin module matrix: the four function-information bands, then the symbol.
#pragma once

#include <cstdint>
#include <string>

#include "decode/module.h"
#include "decode/module_matrix.h"

namespace pyxora {

// Row and column of module i (0..16) of function-information band `band` (0 beside the upper-left
// corner pattern, 1 upper right, 2 lower left, 3 lower right) in a symbol of n modules a side.
void HanXinBandModule(int n, int band, int i, int* row, int* col);

// Decodes width x height module bytes (1 dark, 0 light) into `*text`. The modules are not changed
// (the symbol is unmasked in a copy). 0; -5 for no modules, a matrix that is not square or under
// 23; -2 when no band pair decodes to a version of this size or the data modules are too few; -9
// for an uncorrectable block; -10 for invalid data.
int DecodeHanXinModules(const uint8_t* modules, int width, int height, std::string* text);

// The `DecodeMatrix` entry of the Han Xin module: -3 for a null matrix or result place, -6 wrong tag,
// -8 wrong format, -5 bad size, then the codes of DecodeHanXinModules; -4 when the result cannot be
// allocated. On success `*results` holds one record (symbology 37) freed by `FreeResults`.
int32_t HanXinDecodeMatrix(DecoderHandle handle, const ModuleMatrix* matrix, DecodeResult** results);

}  // namespace pyxora
