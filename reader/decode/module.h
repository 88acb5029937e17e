// Decoder module table, the records that cross it, and the glue that runs one module on one frame.
//
// Every decoder sits behind a `DecoderModule`: a table of entry points with a small informative
// header. The frame pipeline never calls a decoder directly; it calls one glue function per module
// (`DecodeBarcode`, `DecodeQR`, `DecodeHX`, `DecodeDM`), which makes a decoder instance for exactly one
// frame, decodes, copies the text out and frees everything. The four tables come from a `DecoderSet`
// so that tests can put recording fakes in their place; an empty slot decodes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pyxora {

struct ModuleMatrix;  // A sampled symbol (module grid), declared with the QR decoder.

// ---- Codes shared by the decode entries of our own modules -------------------------------------

inline constexpr int32_t kDecodeOk = 0;
inline constexpr int32_t kDecodeUnsupported = -1;       // entry not supported
inline constexpr int32_t kDecodeNotFound = -2;          // no symbol found
inline constexpr int32_t kDecodeMissing = -3;           // image, block or results place missing
inline constexpr int32_t kDecodeNoMemory = -4;          // out of memory
inline constexpr int32_t kDecodeBadArgument = -5;       // zero size, bad handle, bad result record
inline constexpr int32_t kDecodeWrongTag = -6;          // wrong tag on image, block, handle or record
inline constexpr int32_t kDecodeBadFormat = -8;         // image format other than 8-bit luma
inline constexpr int32_t kLinearNoEdges = -545;         // linear: no bar-like edges anywhere
inline constexpr int32_t kLinearNothingDecoded = -547;  // linear: nothing decoded

// ---- Tags and fixed values ---------------------------------------------------------------------

inline constexpr uint32_t kDecoderModuleMagic = 0x0AACCAEFu;
inline constexpr int32_t kDecoderInterface = 2;
inline constexpr uint32_t kDecodeImageTag = 0xEEEDFFBEu;
inline constexpr uint32_t kDecodeResultTag = 0x3616AA3Cu;
inline constexpr int32_t kDecodeResultVersion = 1;
inline constexpr int32_t kImageFormatLuma8 = 2;  // one byte per pixel; the only accepted format

// Parameter block tags: word 0 of each block. Blocks are arrays of int32_t, so the tag is stored
// with the same bits as a signed word.
inline constexpr int32_t kQrParamsTag = static_cast<int32_t>(0xA5D11C68u);
inline constexpr int32_t kHanXinParamsTag = static_cast<int32_t>(0x31C5C447u);
inline constexpr int32_t kLinearParamsTag = static_cast<int32_t>(0x91009227u);

// Symbology ids of our own modules.
inline constexpr int32_t kSymbologyLinear = 16;
inline constexpr int32_t kSymbologyQr = 34;
inline constexpr int32_t kSymbologyHanXin = 37;

// ---- Parameter blocks: int32_t arrays with named word indices --------------------------------

// QR block, 21 words. Words 3.. are written back by the decoder.
namespace qr_word {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kMergeParts = 1;
inline constexpr std::size_t kRestart = 2;
inline constexpr std::size_t kPartCount = 3;
inline constexpr std::size_t kPartIndex = 4;
inline constexpr std::size_t kPartPresent = 5;  // 16 words, one per part index
inline constexpr std::size_t kCount = 21;
}  // namespace qr_word
using QrParams = std::array<int32_t, qr_word::kCount>;

// Han Xin block: the tag alone; the module does not read it.
namespace hanxin_word {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kCount = 1;
}  // namespace hanxin_word
using HanXinParams = std::array<int32_t, hanxin_word::kCount>;

// Linear block, 14 words. A switch is on when its word is non-zero.
namespace linear_word {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kCode128 = 1;
inline constexpr std::size_t kCode39 = 2;
inline constexpr std::size_t kCode93 = 3;
inline constexpr std::size_t kUnused4 = 4;  // not read by the module; 1 by default
inline constexpr std::size_t kEan13 = 5;
inline constexpr std::size_t kEan8 = 6;
inline constexpr std::size_t kUpcA = 7;
inline constexpr std::size_t kUpcE = 8;
inline constexpr std::size_t kInterleaved25 = 9;
inline constexpr std::size_t kCodabar = 10;
inline constexpr std::size_t kCode39Check = 11;
inline constexpr std::size_t kCode39FullAscii = 12;
inline constexpr std::size_t kInterleaved25Check = 13;
inline constexpr std::size_t kCount = 14;
}  // namespace linear_word
using LinearParams = std::array<int32_t, linear_word::kCount>;

// ---- Records -----------------------------------------------------------------------------------

// The input image, built by the caller.
struct DecodeImage {
    uint32_t tag = kDecodeImageTag;
    int32_t format = kImageFormatLuma8;
    int32_t symbology = 0;  // out: the Han Xin and linear modules write the decoded symbology here
    int32_t width = 0;
    int32_t stride = 0;  // bytes per row; QR and Han Xin raise a stride below the width to the width
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // first row; a module may binarise it in place
};

// One decoded symbol, allocated by a module and freed only by that module's `FreeResults`.
struct DecodeResult {
    uint32_t tag = kDecodeResultTag;
    int32_t version = kDecodeResultVersion;
    char* text = nullptr;   // C heap, followed by a NUL
    int32_t length = 0;     // bytes of text without the NUL
    void* extra = nullptr;  // freed with the record when set
    int32_t symbology = 0;
    int32_t reserved[8] = {};
};

// ---- The module table --------------------------------------------------------------------------

using DecoderHandle = void*;

struct DecoderModule {
    uint32_t magic;
    int32_t module_number;
    int32_t interface_major;
    int32_t interface_minor;
    int32_t symbology;
    // Each entry may be null (absent) or `DecoderEntryUnsupported`.
    const char* (*GetSymbologyName)(int32_t symbology);
    int32_t (*GetDefaultParams)(int32_t* params);
    int32_t (*SetDefaultParams)(const int32_t* params);
    DecoderHandle (*CreateDecoder)(int32_t unused);
    int32_t (*DestroyDecoder)(DecoderHandle handle);
    int32_t (*DecodeMatrix)(DecoderHandle handle, const ModuleMatrix* matrix, DecodeResult** results);
    int32_t (*Decode)(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results,
                      int32_t* count);
    int32_t (*FreeResults)(DecodeResult* results, int32_t count);
    int32_t (*SawSeveralFinders)();
};

// Unsupported entries: one overload per entry type, each returning kDecodeUnsupported and ignoring
// its arguments. Assigning `&DecoderEntryUnsupported` to a table slot picks the matching overload.
int32_t DecoderEntryUnsupported(int32_t* params);
int32_t DecoderEntryUnsupported(const int32_t* params);
int32_t DecoderEntryUnsupported(DecoderHandle handle);
int32_t DecoderEntryUnsupported(DecoderHandle handle, const ModuleMatrix* matrix, DecodeResult** results);
int32_t DecoderEntryUnsupported(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results,
                                int32_t* count);
int32_t DecoderEntryUnsupported(DecodeResult* results, int32_t count);
int32_t DecoderEntryUnsupported();

// ---- Helpers for our own modules ---------------------------------------------------------------

// Allocates an array of `count` zeroed, tagged result records (C heap); null when out of memory.
DecodeResult* AllocDecodeResults(int32_t count);

// Fills `record` with a copy of `length` bytes of `text` plus a NUL (C heap) and the symbology.
// Returns kDecodeOk, kDecodeNoMemory, or kDecodeMissing when `record` is null or `text` is null with
// a non-zero length.
int32_t SetDecodeResultText(DecodeResult* record, const char* text, std::size_t length, int32_t symbology);

// The shared `FreeResults` of our own modules: frees each record's text and extra buffer, then the
// array. A null array gives kDecodeOk; a negative count gives kDecodeBadArgument. Every record is
// checked first: a wrong tag gives kDecodeWrongTag, a wrong version kDecodeBadArgument, and then
// nothing is freed.
int32_t FreeDecodeResults(DecodeResult* results, int32_t count);

// Image checks shared by our own modules, in this order: null image kDecodeMissing, wrong tag
// kDecodeWrongTag, format kDecodeBadFormat, zero or negative width/height or null pixels
// kDecodeBadArgument. A stride below the width is raised to the width and written back.
int32_t CheckDecodeImage(DecodeImage* image);

// Parameter block check: null kDecodeMissing, word 0 not `tag` kDecodeWrongTag, else kDecodeOk.
int32_t CheckParamsTag(const int32_t* params, int32_t tag);

// ---- The set of tables and the glue ------------------------------------------------------------

// Allocator for the text copy handed out by the glue; null means std::malloc. The copy is always
// released with std::free by its owner, so a replacement must hand out C heap memory (tests use it
// to make the allocation fail).
using TextAllocator = void* (*)(std::size_t bytes);

struct DecoderSet {
    const DecoderModule* qr = nullptr;
    const DecoderModule* hanxin = nullptr;
    const DecoderModule* linear = nullptr;
    const DecoderModule* datamatrix = nullptr;
    TextAllocator alloc_text = nullptr;
};

// Runs `module` once on a `width` x `height` luma image (stride = width) with the given parameter
// block (may be null). On a non-negative code with a result whose text is set, `*text` receives a
// new NUL-terminated copy of the text's recorded length (bytes after an embedded NUL included),
// owned by the caller and freed with std::free. Returns 1 for a non-negative code, else 0; also 0
// when the module is null or lacks an entry, or when the copy cannot be allocated (the result is
// freed in every case and the decoder destroyed whatever happened). `*text` is left as it was unless
// a copy is stored.
int DecodeWithModule(const DecoderModule* module, int32_t* params, uint8_t* luma, int32_t width, int32_t height,
                     char** text, TextAllocator alloc_text = nullptr);

// The four glue functions: the module from `set`, its block as the pipeline passes it.
//  - DecodeBarcode: LinearParams with every symbology on (Codabar included), no check digits,
//    no Code 39 full ASCII, word 4 = 1.
//  - DecodeQR: QrParams with the tag, mergeParts 0 and restart 0; the rest zero (outputs).
//  - DecodeHX: HanXinParams, the tag alone. The image may be binarised in place.
//  - DecodeDM: no block (the module's own defaults).
int DecodeBarcode(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text);
int DecodeQR(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text);
int DecodeHX(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text);
int DecodeDM(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text);

// The blocks the glue passes, built fresh for each call.
LinearParams GlueLinearParams();
QrParams GlueQrParams();
HanXinParams GlueHanXinParams();

// Code 128 prefix rule of the linear branch: the number of leading bytes to leave out of a linear
// text of `length` bytes. "]C0" and "]C1" give 3, anything else (including "]C2") gives 0.
std::size_t Code128PrefixLength(const char* text, std::size_t length);

}  // namespace pyxora
