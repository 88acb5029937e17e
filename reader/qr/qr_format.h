// Format and version information read beside the finders, before any grid is fitted: the format
// word from samples around finder 2 (and its copies by finders 1 and 3), the version from the
// finders' spacing and, from version 7 up, the version blocks.
#pragma once

#include <cstdint>

#include "qr/qr_records.h"

namespace pyxora {

int RunFormatCheck(const QrFitBase& base, QrFormatResult* result);
// Decodes one 15-byte reading (0 light, 1 dark, 2 unreadable); 0 with mask and level or a code.
int DecodeFormatReading(const uint8_t* bytes, QrFormatResult* result);
// First guess (or a code); *second gets the second guess or -1.
int EstimateVersion(const QrFitBase& base, int* second);
// Decodes one 18-byte version reading against the spacing and size of its side.
int DecodeVersionWord(const uint8_t* bytes, double spacing, double size);

}  // namespace pyxora
