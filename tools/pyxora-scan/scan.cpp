/*
 * Turns an image file into packed 8-bit luma and runs the chosen decoders over it, collecting
 * their texts. LoadLuma reads the whole file into memory and picks the PNG or PNM path by its
 * first bytes; both paths refuse bad sizes before allocating pixels and fill the image only once
 * nothing more can be refused. ScanImage then works on a private copy of those pixels, which the
 * decoders share in a fixed order, and takes over the text each one hands back. EscapeText is a
 * separate last step for the caller, so the texts returned by ScanImage are still raw.
 */
#include "scan.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoders/standard.h"

namespace pyxora::scan {
namespace {

// Integer weights that add up to 1000, with 500 added to round to nearest. Pure red gives (299 *
// 255 + 500) / 1000 = 76, and white gives exactly 255, so the result fits a byte.
uint8_t Luma(unsigned r, unsigned g, unsigned b)
{
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Reads one header number of a PNM file, skipping white space and comments.
bool PnmNumber(const std::vector<uint8_t>& bytes, std::size_t& pos, unsigned long& value)
{
    // Loops because a comment may be followed by more white space or by another comment before the
    // number starts.
    for (;;) {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        if (pos < bytes.size() && bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
            continue;
        }
        break;
    }
    if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
    value = 0;
    while (pos < bytes.size() && std::isdigit(bytes[pos])) {
        value = value * 10 + static_cast<unsigned long>(bytes[pos] - '0');
        // Keeps the value within int32_t, the type of the image's width and height. 99999999999 is
        // refused at its tenth digit, when the value reaches 9999999999.
        if (value > 0x7FFFFFFFul) return false;
        ++pos;
    }
    // Leaves pos on the first byte after the digits; DecodePnm relies on this to check the
    // separator before the samples.
    return true;
}

bool LoadPng(const std::vector<uint8_t>& bytes, LumaImage& image, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    // The header alone gives the size, so it is checked before the buffer is allocated. Widening
    // one factor first keeps the product from wrapping in 32 bits.
    if (png.width == 0 || png.height == 0 || static_cast<std::size_t>(png.width) * png.height > kMaxPixels) {
        error = "image too large";
        png_image_free(&png);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format. Asking
    // for RGB without alpha makes libpng lay transparent pixels over the background colour passed
    // below.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, rgb.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.pixels.resize(static_cast<std::size_t>(png.width) * png.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = Luma(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    }
    png_image_free(&png);
    return true;
}

}  // namespace

bool DecodePnm(const std::vector<uint8_t>& bytes, LumaImage& image, std::string& error)
{
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
        error = "not a binary PGM or PPM";
        return false;
    }
    const int channels = bytes[1] == '6' ? 3 : 1;
    std::size_t pos = 2;
    unsigned long w = 0, h = 0, maxval = 0;
    if (!PnmNumber(bytes, pos, w) || !PnmNumber(bytes, pos, h) || !PnmNumber(bytes, pos, maxval)) {
        error = "bad header";
        return false;
    }
    // Exactly one white-space byte is consumed here. Skipping more would eat samples, since a
    // sample may itself have the value of a space or a line feed.
    if (pos >= bytes.size() || !std::isspace(bytes[pos])) {
        error = "bad header";
        return false;
    }
    ++pos;  // the single white space before the samples
    if (w == 0 || h == 0 || maxval == 0 || maxval > 65535) {
        error = "bad header";
        return false;
    }
    // PnmNumber holds both factors below 2^31, so the product fits a 64-bit unsigned long.
    if (w * h > kMaxPixels) {
        error = "image too large";
        return false;
    }
    const std::size_t sample = maxval > 255 ? 2 : 1;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    const std::size_t needed = pixels * static_cast<std::size_t>(channels) * sample;
    // pos is at most bytes.size() here, so the subtraction cannot wrap. Bytes after the last
    // sample are ignored.
    if (bytes.size() - pos < needed) {
        error = "truncated";
        return false;
    }
    // Gives sample i scaled to 0..255 and rounded; two-byte samples have the high byte first. With
    // maxval 15, a sample of 5 gives (5 * 255 + 7) / 15 = 85. Samples above maxval are clamped
    // first, or the result could pass 255 and be cut off by the cast to a byte.
    auto read = [&](std::size_t i) -> unsigned {
        const uint8_t* p = bytes.data() + pos + i * sample;
        unsigned v = sample == 2 ? (static_cast<unsigned>(p[0]) << 8 | p[1]) : p[0];
        if (v > maxval) v = static_cast<unsigned>(maxval);
        return maxval == 255 ? v : static_cast<unsigned>((v * 255ul + maxval / 2) / maxval);
    };
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.pixels.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        image.pixels[i] =
            channels == 1 ? static_cast<uint8_t>(read(i)) : Luma(read(3 * i), read(3 * i + 1), read(3 * i + 2));
    }
    return true;
}

bool LoadLuma(const std::string& path, LumaImage& image, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read means end of file or an error; ferror below tells them apart.
        if (n < sizeof chunk) break;
        // Room for the samples of the largest accepted PPM, three channels of two bytes for each
        // pixel, plus 4096 bytes for the header. It stops an endless or huge input from filling
        // memory.
        if (bytes.size() > 3 * 2 * kMaxPixels + 4096) {
            std::fclose(f);
            error = "image too large";
            return false;
        }
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int saved = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(saved);
        return false;
    }
    // The content decides, not the file name. Whatever lacks the signature goes to DecodePnm,
    // which gives the reason if it is no PNM either.
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
        return LoadPng(bytes, image, error);
    }
    return DecodePnm(bytes, image, error);
}

std::string EscapeText(const char* text, std::size_t length)
{
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned, because where char is signed a byte such as 0xC3 would be negative, count as
        // below 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        // Escaping the backslash itself keeps the output unambiguous: a real TAB prints as \t, a
        // backslash followed by t as \\t.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Backslash, x, two hex digits and the closing NUL.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::vector<std::string> ScanImage(const DecoderSet& set, const Selection& selection, const LumaImage& image)
{
    std::vector<std::string> texts;
    // The decoders may write into their input, as they may into the pipeline's frame: work on copies.
    std::vector<uint8_t> luma = image.pixels;
    // Takes ownership of text: it is freed on every path, and a result other than 1 adds nothing.
    auto take = [&](int ok, char* text, bool code128_rule) {
        if (ok != 1) {
            std::free(text);
            return;
        }
        if (text == nullptr) {
            texts.emplace_back();
            return;
        }
        const std::size_t n = std::strlen(text);
        // The prefix is dropped for linear texts alone: "]C10456" becomes "0456" there but stays
        // whole when it comes from a QR code.
        const std::size_t skip = code128_rule ? Code128PrefixLength(text, n) : 0;
        texts.emplace_back(text + skip, n - skip);
        std::free(text);
    };
    if (selection.linear) {
        char* text = nullptr;
        const int ok = DecodeBarcode(set, luma.data(), image.width, image.height, &text);
        take(ok, text, true);
    }
    if (selection.qr) {
        char* text = nullptr;
        const int ok = DecodeQR(set, luma.data(), image.width, image.height, &text);
        take(ok, text, false);
    }
    if (selection.hanxin) {
        // DataMatrix runs later on the same luma buffer, so a Han Xin decoder that binarises its
        // input must not do it there.
        std::vector<uint8_t> scratch = luma;
        char* text = nullptr;
        const int ok = DecodeHX(set, scratch.data(), image.width, image.height, &text);
        take(ok, text, false);
    }
    if (selection.datamatrix) {
        char* text = nullptr;
        const int ok = DecodeDM(set, luma.data(), image.width, image.height, &text);
        take(ok, text, false);
    }
    return texts;
}

DecoderSet ScanDecoders()
{
    return StandardDecoderSet();
}

}  // namespace pyxora::scan
