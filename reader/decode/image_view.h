// Views of 8-bit images stored row after row: the pixels, the width, the height and the row
// stride in one value, so that a signature carries one view instead of four parameters. A view
// owns nothing; functions taking one read a stride below the width as the width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyxora {

struct ImageView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A view whose pixels the function may change (fills, marks).
struct MutableImageView {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    operator ImageView() const { return {pixels, width, height, stride}; }
};

}  // namespace pyxora
