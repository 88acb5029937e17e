// A sampled 2-D symbol handed to a decoder as a plain grid of modules.
//
// The QR sampler's version 1 fit builds one, and the QR and Han Xin decoders accept it directly.
// Modules are one byte each, row after row: the module in row r, column c is byte r * width + c,
// 1 for dark and 0 for light. The record does not own the modules.
#pragma once

#include <cstdint>

namespace pyxora {

inline constexpr uint32_t kModuleMatrixTag = 0x2B128288u;
inline constexpr int32_t kModuleMatrixFormat = 2;

struct ModuleMatrix {
    uint32_t tag = kModuleMatrixTag;
    int32_t format = kModuleMatrixFormat;
    int32_t symbology = 0;  // 34 (QR) or 32; both are treated alike by the QR decoder
    int32_t width = 0;      // modules per row
    int32_t height = 0;     // rows
    const uint8_t* modules = nullptr;
};

}  // namespace pyxora
