// pyxora-scan: image files in, decoded texts out, through the reader's own decode glue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/module.h"

namespace pyxora::scan {

// An 8-bit luma image, rows packed (stride = width).
struct LumaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Largest image accepted, in pixels; bigger files are refused rather than allocated.
inline constexpr std::size_t kMaxPixels = std::size_t{1} << 26;

// Loads a PGM (P5) or PPM (P6) of any maxval, or a PNG (grey or colour, with or without alpha,
// which is laid over white), turning colour into luma (0.299 R + 0.587 G + 0.114 B). On failure
// returns false with a short reason in `error`.
bool LoadLuma(const std::string& path, LumaImage& image, std::string& error);

// Luma from already-read file bytes when they hold a PGM or PPM; false (with `error`) otherwise.
bool DecodePnm(const std::vector<uint8_t>& bytes, LumaImage& image, std::string& error);

// The text as one output field: `\` -> `\\`, TAB -> `\t`, LF -> `\n`, CR -> `\r`, any other byte
// below 0x20 or equal to 0x7F -> `\xHH`; every other byte as it is.
std::string EscapeText(const char* text, std::size_t length);

// Which decoders to run; they always run in the pipeline's order: linear, QR, Han Xin, DataMatrix.
struct Selection {
    bool linear = true;
    bool qr = true;
    bool hanxin = true;
    bool datamatrix = true;
};

// Runs the selected decoders over one image as the frame pipeline does (Han Xin on a scratch copy,
// the Code 128 prefix rule on linear texts) and returns the decoded texts in order. A decoder that
// succeeds without a text gives an empty text.
std::vector<std::string> ScanImage(const DecoderSet& set, const Selection& selection, const LumaImage& image);

// The decoders the tool uses: every module the library has.
DecoderSet ScanDecoders();

}  // namespace pyxora::scan
