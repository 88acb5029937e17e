// The QR decoder module entries and the structured-append store.
#include "qr/qr_module.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qr/qr_search.h"

namespace pyxora {
namespace {

// A detector whose binary image has a capacity of exactly 2,097,152 bytes is still kept, since
// QrDecode tests for more than this; 1920 x 1080 needs 2,073,600 bytes.
constexpr size_t kKeptDetectorBytes = size_t{2} << 20;

// Every word but the tag is zero, so a call with these defaults neither merges parts nor asks for
// a restart.
const QrParams kDefaultParams = [] {
    QrParams p{};
    p[qr_word::kTag] = kQrParamsTag;
    return p;
}();

const char* QrSymbologyName(int32_t id)
{
    return id == kSymbologyQr ? "QR CODE" : nullptr;
}

// The caller puts the tag into word 0 first. The whole block of kCount words is then overwritten,
// so the buffer must have room for all of them.
int32_t QrGetDefaultParams(int32_t* params)
{
    if (params == nullptr) return kDecodeMissing;
    if (params[0] != kQrParamsTag) return kDecodeWrongTag;
    std::memcpy(params, kDefaultParams.data(), sizeof(int32_t) * qr_word::kCount);
    return kDecodeOk;
}

DecoderHandle QrCreateDecoder(int32_t)
{
    // calloc does not run the member initialisers of QrContext. Zero bytes match all of them
    // except the tag, which is set by hand; a new member with another default must be set here
    // too.
    auto* c = static_cast<QrContext*>(std::calloc(1, sizeof(QrContext)));
    if (c == nullptr) return nullptr;
    c->tag = kQrContextTag;
    return c;
}

int32_t QrDestroyDecoder(DecoderHandle handle)
{
    auto* c = static_cast<QrContext*>(handle);
    if (c == nullptr || c->tag != kQrContextTag) return kDecodeBadArgument;
    // The stored part texts belong to the context and have to go before the block that points to
    // them.
    QrResetSequence(c);
    c->tag = 0;
    std::free(c);
    return kDecodeOk;
}

// The index is that of the symbol just read; the context does not keep it, so the caller hands it
// in.
void WriteBack(int32_t* params, const QrContext* c, int32_t index)
{
    params[qr_word::kPartCount] = c->partCount;
    params[qr_word::kPartIndex] = index;
    for (int i = 0; i < 16; ++i) params[qr_word::kPartPresent + i] = c->partPresent[i];
}

// The detector's status as the module table reports it. A frame in which nothing decodes is the
// ordinary "no symbol", whichever stage gave up; only a lack of memory is told apart.
int32_t ModuleCode(int status)
{
    switch (status) {
    case kQrOutOfMemory:
        return kDecodeNoMemory;
    default:
        return kDecodeNotFound;
    }
}

// The entries are positional and must stay in the order in which DecoderModule declares its
// members.
const DecoderModule kQrModule = {
    kDecoderModuleMagic,
    kQrModuleNumber,
    kDecoderInterface,
    0,
    kSymbologyQr,
    &QrSymbologyName,
    &QrGetDefaultParams,
    static_cast<int32_t (*)(const int32_t*)>(&DecoderEntryUnsupported),
    &QrCreateDecoder,
    &QrDestroyDecoder,
    nullptr,
    &QrDecode,
    &QrFreeResults,
    &QrSawSeveralFinders,
};

}  // namespace

const DecoderModule* QRCode2D_Decoder()
{
    return &kQrModule;
}

int32_t QrSawSeveralFinders()
{
    return QrLatestFinderCount() >= 2 ? 1 : 0;
}

// The text pointers are set to null after the free, so a second reset in a row frees nothing.
void QrResetSequence(QrContext* c)
{
    c->sequenceOpen = 0;
    c->partCount = 0;
    c->parity = 0;
    for (int i = 0; i < 16; ++i) {
        c->partPresent[i] = 0;
        c->partLength[i] = 0;
        std::free(c->partText[i]);
        c->partText[i] = nullptr;
    }
}

// The first part fixes total and parity, and later parts must repeat both. Parts may come in any
// order: with a total of 3, indexes 2 and 0 return kQrPartStored and index 1 then returns
// kDecodeOk.
int32_t QrStorePart(QrContext* c, const char* text, int32_t length, int32_t total, int32_t index, uint8_t parity)
{
    const bool opening = c->sequenceOpen == 0;
    const int32_t count = opening ? total : c->partCount;
    const uint8_t par = opening ? parity : c->parity;
    // The upper bound of 16 is the size of the part arrays in QrContext.
    if (total != count || parity != par || count > 16 || count < 1) return kQrPartMismatch;
    if (index < 0 || index >= count) return kQrPartMismatch;
    if (c->partPresent[index]) return kQrPartRepeated;
    // The copy is made before any field changes, so a failed allocation leaves the sequence as it
    // was. The extra byte holds the terminator and gives an empty part a block too.
    auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return kDecodeNoMemory;
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    // The sequence opens only once its first part is stored.
    c->partCount = count;
    c->parity = par;
    c->sequenceOpen = 1;
    c->partText[index] = copy;
    c->partLength[index] = length;
    c->partPresent[index] = 1;
    for (int i = 0; i < count; ++i)
        if (!c->partPresent[i]) return kQrPartStored;
    return kDecodeOk;
}

// Takes over the texts, the extras and the array itself, so results must point to the start of the
// allocated array.
int32_t QrFreeResults(DecodeResult* results, int32_t count)
{
    if (results == nullptr) return kDecodeOk;
    for (int32_t i = 0; i < count; ++i) {
        DecodeResult& r = results[i];
        if (r.tag != kDecodeResultTag) return kDecodeWrongTag;
        if (r.version != kDecodeResultVersion) return kDecodeBadArgument;
        std::free(r.text);
        r.text = nullptr;
        std::free(r.extra);
        r.extra = nullptr;
    }
    std::free(results);
    return kDecodeOk;
}

int32_t QrDecode(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    auto* c = static_cast<QrContext*>(handle);
    if (c == nullptr) return kDecodeMissing;
    if (c->tag != kQrContextTag) return kDecodeWrongTag;
    // A local copy gives the write-backs below somewhere to go when the caller passes no
    // parameters, and keeps the shared defaults unchanged.
    QrParams defaults = kDefaultParams;
    int32_t* p = params != nullptr ? params : defaults.data();
    if (p[qr_word::kTag] != kQrParamsTag) return kDecodeWrongTag;
    if (image == nullptr || results == nullptr) return kDecodeMissing;
    if (image->tag != kDecodeImageTag) return kDecodeWrongTag;
    if (image->format != kImageFormatLuma8) return kDecodeBadFormat;
    if (image->height <= 0 || image->width <= 0 || image->pixels == nullptr) return kDecodeBadArgument;
    // The product is taken in 64 bits because two large int32 sides, such as 65536 x 65536, would
    // overflow 32.
    if (static_cast<int64_t>(image->width) * image->height > (int64_t{1} << 28)) return kDecodeBadArgument;
    // A stride below the width, zero and negative ones included, is taken as tightly packed rows;
    // the caller's image record is changed.
    if (image->stride < image->width) image->stride = image->width;
    if (static_cast<int64_t>(image->stride) * image->height > (int64_t{1} << 30)) return kDecodeBadArgument;
    const bool merge = p[qr_word::kMergeParts] != 0;
    // This runs before detection, so a frame without a symbol also drops the stored parts when
    // merging is off or a restart is asked for.
    if (!merge || p[qr_word::kRestart] != 0) QrResetSequence(c);
    *results = nullptr;

    // The detector keeps its binary image and windows from one frame to the next on this thread (a
    // camera thread decodes frame after frame); one left over from an image far above a camera
    // frame is let go first.
    thread_local QrDetector detector;
    if (detector.binary.capacity() > kKeptDetectorBytes) QrDetectorDestroy(&detector);
    const int found = QrDetect(&detector, image->pixels, image->width, image->height, image->stride);
    const QrFoundSymbol* symbol = found > 0 ? QrDetectorItem(&detector, 0) : nullptr;
    if (symbol == nullptr) return ModuleCode(found);
    // The record is allocated before the part is stored, so running out of memory here leaves the
    // sequence untouched.
    DecodeResult* record = AllocDecodeResults(1);
    if (record == nullptr) return kDecodeNoMemory;
    const int32_t length = static_cast<int32_t>(symbol->text.size());
    int32_t code = kDecodeOk;
    if (merge && symbol->header.present) {
        const int32_t rc = QrStorePart(c, symbol->text.data(), length, symbol->header.total, symbol->header.index,
                                       symbol->header.parity);
        // kDecodeOk means the set is complete. The parts are joined by index, not by arrival:
        // lengths 5, 0 and 3 give a total of 8 and offsets 0, 5 and 5.
        if (rc == kDecodeOk) {
            size_t total = 0;
            for (int i = 0; i < c->partCount; ++i) total += static_cast<size_t>(c->partLength[i]);
            auto* joined = static_cast<char*>(std::malloc(total + 1));
            if (joined == nullptr) {
                QrFreeResults(record, 1);
                return kDecodeNoMemory;
            }
            size_t at = 0;
            for (int i = 0; i < c->partCount; ++i) {
                if (c->partLength[i] > 0)
                    std::memcpy(joined + at, c->partText[i], static_cast<size_t>(c->partLength[i]));
                at += static_cast<size_t>(c->partLength[i]);
            }
            joined[total] = '\0';
            QrResetSequence(c);
            record->text = joined;
            record->length = static_cast<int32_t>(total);
            record->symbology = kSymbologyQr;
        } else {
            // Cleared so that a caller who passes the same block again continues the sequence
            // instead of restarting it.
            if (rc == kQrPartStored) p[qr_word::kRestart] = 0;
            if (rc == kQrPartStored || rc == kQrPartMismatch || rc == kQrPartRepeated)
                WriteBack(p, c, symbol->header.index);
            QrFreeResults(record, 1);
            return rc;
        }
    } else {
        if (SetDecodeResultText(record, symbol->text.data(), symbol->text.size(), kSymbologyQr) != kDecodeOk) {
            QrFreeResults(record, 1);
            return kDecodeNoMemory;
        }
        // Only possible with merging on, as the reset above closes the sequence otherwise. The
        // plain text is still delivered and the stored parts stay.
        if (c->sequenceOpen) {
            WriteBack(p, c, symbol->header.index);
            code = kQrPlainInSequence;
        }
    }
    *results = record;
    if (count != nullptr) *count = 1;
    image->symbology = kSymbologyQr;
    return code;
}

}  // namespace pyxora
