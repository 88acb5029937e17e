// The linear symbologies' readers on arbitrary runs: byte 0 picks the symbology, byte 1 the
// element count of a symbol; the following bytes are run widths (0..255 pixels). Every element
// reader type runs at every offset, the character reader on the whole run list when its count is
// valid (for EAN and UPC also on the runs with their ink spread taken off, for Codabar also with
// one-pixel starts), and the finishing step on the values it read (unread ones replaced by data
// bytes).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "linear/symbologies.h"

using namespace pyxora::linear;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 2000) return 0;
    const SymbologyRow& row = Row(data[0] % kSymbologyCount);
    std::vector<int32_t> runs(data + 2, data + size);
    const int n = static_cast<int>(runs.size());

    // Highest value an element reader hands back: Code 39's "*" lies past the voted alphabet, and a
    // two-of-five reading is a digit pair.
    const int highest = row.symbology == kInterleaved25 ? 99
                        : row.symbology == kCode39      ? row.alphabet
                                                        : row.alphabet - 1;
    for (ReadType type : {ReadType::kStart, ReadType::kData, ReadType::kStop}) {
        const int need = ElementsFor(row.geometry, type);
        for (int j = 0; j + need <= n; ++j) {
            const ElementRead r = row.ops.readElements(runs.data() + j, type, (j & 1) != 0);
            if (r.value > highest) __builtin_trap();
            if (r.width < 0) __builtin_trap();
        }
    }

    const int elements = data[1] < n ? data[1] : n;
    if (!row.ops.countValid(elements)) return 0;
    const int chars = row.ops.characterCount(elements);
    if (chars <= 0 || chars > elements) __builtin_trap();
    std::vector<int> values(static_cast<size_t>(chars), -2);
    // The guarded symbols again with their ink spread taken off, and Codabar with one-pixel starts.
    std::vector<int32_t> corrected(static_cast<size_t>(elements));
    if (InkSpreadCorrected(row.symbology, runs.data(), elements, corrected.data())) {
        for (int32_t w : corrected)
            if (w <= 0) __builtin_trap();
        row.ops.readCharacters(corrected.data(), elements, values.data());
    }
    if (row.symbology == kCodabar) CodabarOnePixelRow().ops.readCharacters(runs.data(), elements, values.data());
    for (int v : values)
        if (v < -2 || v >= row.alphabet) __builtin_trap();
    row.ops.readCharacters(runs.data(), elements, values.data());
    for (int i = 0; i < chars; ++i) {
        int& v = values[static_cast<size_t>(i)];
        if (v < -1 || v >= row.alphabet) __builtin_trap();
        if (v < 0) v = runs[static_cast<size_t>(i)] % row.alphabet;
    }
    std::vector<char> text(static_cast<size_t>(TextCapacity(chars)));
    FinishOptions options;
    options.code39Check = (data[1] & 1) != 0;
    options.code39FullAscii = (data[1] & 2) != 0;
    options.interleaved25Check = (data[1] & 4) != 0;
    const int length = row.ops.finish(values.data(), chars, options, text.data(), static_cast<int>(text.size()));
    if (length > static_cast<int>(text.size())) __builtin_trap();
    return 0;
}
