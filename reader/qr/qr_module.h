// The QR Code decoder module: its table, the decoder handle that keeps a structured-append
// sequence between calls, and the decode entry.
#pragma once

#include <cstdint>

#include "decode/module.h"

namespace pyxora {

inline constexpr uint32_t kQrContextTag = 0xBC0A2431u;
inline constexpr int32_t kQrModuleNumber = 4;

// Codes of the decode entry besides the common ones.
inline constexpr int32_t kQrPartStored = 100;       // part stored, more parts needed
inline constexpr int32_t kQrPartMismatch = 102;     // part does not fit the open sequence
inline constexpr int32_t kQrPlainInSequence = 103;  // plain symbol while a sequence is open
inline constexpr int32_t kQrPartRepeated = 105;     // part already stored

struct QrContext {
    uint32_t tag = kQrContextTag;
    int32_t sequenceOpen = 0;
    int32_t partPresent[16] = {};
    char* partText[16] = {};
    int32_t partLength[16] = {};
    int32_t partCount = 0;
    uint8_t parity = 0;
};

const DecoderModule* QRCode2D_Decoder();

int32_t QrDecode(DecoderHandle context, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count);
void QrResetSequence(QrContext* context);
// 0 set complete, 100 more parts needed, 102, 105 or -4.
int32_t QrStorePart(QrContext* context, const char* text, int32_t length, int32_t total, int32_t index, uint8_t parity);
int32_t QrFreeResults(DecodeResult* results, int32_t count);
int32_t QrSawSeveralFinders();

}  // namespace pyxora
