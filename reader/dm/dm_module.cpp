#include "dm/dm_module.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

namespace pyxora {
namespace {

constexpr uint32_t kDmHandleTag = 0x444D7478u;

// The smallest symbols are 10 x 10 and 8 x 18 modules, so an image narrower or lower than 8 pixels
// holds none.
constexpr int32_t kMinImageSide = 8;

// An image smaller than a camera frame is most likely cropped around its symbol, often without the
// quiet zone zxing-cpp's detector needs: such an image is read a second time inside a light margin.
constexpr int64_t kMarginRetryMaxPixels = 640 * 480;

std::atomic<bool> g_time_limit{true};
std::atomic<bool> g_flat_check{true};
std::atomic<DataMatrixClock> g_clock{nullptr};

int64_t Now()
{
    if (DataMatrixClock clock = g_clock.load(std::memory_order_relaxed)) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct DmDecoder {
    uint32_t tag;
};

const char* DmSymbologyName(int32_t symbology)
{
    return symbology == kSymbologyDataMatrix ? "Data Matrix" : nullptr;
}

DecoderHandle DmCreateDecoder(int32_t)
{
    auto* d = static_cast<DmDecoder*>(std::malloc(sizeof(DmDecoder)));
    if (d == nullptr) return nullptr;
    d->tag = kDmHandleTag;
    return d;
}

bool ValidHandle(DecoderHandle handle)
{
    return handle != nullptr && static_cast<const DmDecoder*>(handle)->tag == kDmHandleTag;
}

int32_t DmDestroyDecoder(DecoderHandle handle)
{
    if (!ValidHandle(handle)) return kDecodeBadArgument;
    auto* d = static_cast<DmDecoder*>(handle);
    d->tag = 0;
    std::free(d);
    return kDecodeOk;
}

// One line of pixels, `step` bytes apart: true when it holds a step of kDataMatrixMinStep grey levels
// across kDataMatrixStepSpan pixels.
bool LineHasStep(const uint8_t* p, int32_t count, std::ptrdiff_t step)
{
    for (int32_t i = kDataMatrixStepSpan; i < count; ++i) {
        const int a = p[i * step];
        const int b = p[(i - kDataMatrixStepSpan) * step];
        if (a - b >= kDataMatrixMinStep || b - a >= kDataMatrixMinStep) return true;
    }
    return false;
}

// The light level of the image: the grey value that 95 % of its pixels do not exceed.
uint8_t LightLevel(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    uint32_t histogram[256] = {};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) ++histogram[row[x]];
    }
    const uint64_t wanted = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 95 / 100;
    uint64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen > wanted) return static_cast<uint8_t>(v);
    }
    return 255;
}

// The image inside a margin of its light level, an eighth of its shorter side wide (8 to 64 pixels:
// a few modules of a symbol that fills the image), packed rows.
std::vector<uint8_t> WithMargin(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                int32_t* out_width, int32_t* out_height)
{
    const int32_t margin = std::clamp<int32_t>(std::min(width, height) / 8, 8, 64);
    const int32_t w = width + 2 * margin;
    const int32_t h = height + 2 * margin;
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                             LightLevel(pixels, width, height, stride));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::copy_n(row, width, out.begin() + static_cast<std::ptrdiff_t>(y + margin) * w + margin);
    }
    *out_width = w;
    *out_height = h;
    return out;
}

// The text handed on: the bytes as encoded, or with an ECI the marked form of zxing-cpp's ECI
// protocol text ("]d4\000003...", backslashes of the data doubled), since bare bytes would lose the
// character-set switches.
ZXing::ByteArray TextOf(const ZXing::Result& result)
{
    return result.hasECI() ? result.bytesECI() : result.bytes();
}

// Reads the image with zxing-cpp, DataMatrix only: as it is, then with one threshold for the whole
// image, then (a small image) inside a light margin as a symbol alone; each call only while the
// frame's time lasts.
// Returns kDecodeOk with `text` set, or kDecodeNotFound. zxing-cpp's exceptions are left to the
// caller.
int32_t ReadSymbol(const DecodeImage& image, ZXing::ByteArray* text)
{
    const bool limited = g_time_limit.load(std::memory_order_relaxed);
    const int64_t deadline = Now() + kDataMatrixTimeLimitMs * 1'000'000;

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);

    auto read = [text](const ZXing::ImageView& view, const ZXing::DecodeHints& with) {
        const ZXing::Result result = ZXing::ReadBarcode(view, with);
        if (result.isValid()) *text = TextOf(result);
        return result.isValid();
    };

    const ZXing::ImageView view(image.pixels, image.width, image.height, ZXing::ImageFormat::Lum, image.stride);
    if (read(view, hints)) return kDecodeOk;

    // The local-average threshold loses small modules (about 2 pixels) under blur; one threshold for
    // the whole image often keeps them.
    if (limited && Now() >= deadline) return kDecodeNotFound;
    if (read(view, ZXing::DecodeHints(hints).setBinarizer(ZXing::Binarizer::GlobalHistogram))) return kDecodeOk;

    const int64_t pixels = static_cast<int64_t>(image.width) * image.height;
    if (pixels >= kMarginRetryMaxPixels) return kDecodeNotFound;
    if (limited && Now() >= deadline) return kDecodeNotFound;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> framed = WithMargin(image.pixels, image.width, image.height, image.stride, &w, &h);
    // Inside the margin the image is read as one symbol alone (zxing-cpp's pure detector): its general
    // detector traces the margin's straight edges and, on some patterns, trips an assertion that the
    // distribution's build keeps, which aborts the host.
    const ZXing::ImageView inMargin(framed.data(), w, h, ZXing::ImageFormat::Lum);
    if (read(inMargin, ZXing::DecodeHints(hints).setIsPure(true))) return kDecodeOk;
    return kDecodeNotFound;
}

int32_t DmDecode(DecoderHandle handle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    if (count != nullptr) *count = 0;
    if (results == nullptr || image == nullptr) return kDecodeMissing;
    *results = nullptr;
    if (!ValidHandle(handle)) return kDecodeBadArgument;
    const int32_t checked = CheckDecodeImage(image);
    if (checked != kDecodeOk) return checked;
    if (image->width < kMinImageSide || image->height < kMinImageSide) return kDecodeNotFound;
    // zxing-cpp's image view keeps sizes and the offset of a row in `int` and checks nothing.
    if (image->width > kDataMatrixMaxSide || image->height > kDataMatrixMaxSide ||
        static_cast<int64_t>(image->stride) * image->height > INT_MAX) {
        return kDecodeBadArgument;
    }
    if (g_flat_check.load(std::memory_order_relaxed) &&
        DataMatrixLooksFlat(image->pixels, image->width, image->height, image->stride)) {
        return kDecodeNotFound;
    }

    // No exception of zxing-cpp's may leave through the table.
    ZXing::ByteArray text;
    try {
        const int32_t read = ReadSymbol(*image, &text);
        if (read != kDecodeOk) return read;
    } catch (const std::bad_alloc&) {
        return kDecodeNoMemory;
    } catch (...) {
        return kDecodeNotFound;
    }

    DecodeResult* record = AllocDecodeResults(1);
    if (record == nullptr) return kDecodeNoMemory;
    const int32_t set =
        SetDecodeResultText(record, reinterpret_cast<const char*>(text.data()), text.size(), kSymbologyDataMatrix);
    if (set != kDecodeOk) {
        FreeDecodeResults(record, 1);
        return set;
    }
    *results = record;
    if (count != nullptr) *count = 1;
    return kDecodeOk;
}

const DecoderModule kDataMatrixModule = {
    kDecoderModuleMagic,
    3,
    kDecoderInterface,
    kDecoderInterface,
    kSymbologyDataMatrix,
    &DmSymbologyName,
    &DecoderEntryUnsupported,
    &DecoderEntryUnsupported,
    &DmCreateDecoder,
    &DmDestroyDecoder,
    nullptr,
    &DmDecode,
    &FreeDecodeResults,
    nullptr,
};

}  // namespace

const DecoderModule* DataMatrix2D_Decoder()
{
    return &kDataMatrixModule;
}

bool SetDataMatrixTimeLimit(bool on)
{
    return g_time_limit.exchange(on);
}

DataMatrixClock SetDataMatrixClock(DataMatrixClock clock)
{
    return g_clock.exchange(clock);
}

bool SetDataMatrixFlatCheck(bool on)
{
    return g_flat_check.exchange(on);
}

bool DataMatrixLooksFlat(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return true;
    if (stride < width) stride = width;
    for (int32_t y = std::min(kDataMatrixProbeStep / 2, height - 1); y < height; y += kDataMatrixProbeStep) {
        if (LineHasStep(pixels + static_cast<std::ptrdiff_t>(y) * stride, width, 1)) return false;
    }
    for (int32_t x = std::min(kDataMatrixProbeStep / 2, width - 1); x < width; x += kDataMatrixProbeStep) {
        if (LineHasStep(pixels + x, height, stride)) return false;
    }
    return true;
}

}  // namespace pyxora
