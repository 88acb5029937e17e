/*
 * Decodes one linear barcode from a grey image and publishes that service as a table of function
 * pointers. LinearDecode takes its parameter words from the caller or from the shared defaults,
 * checks the image, has FindOrientation choose between rows and columns, then fills a ScanContext
 * for SearchFrame and turns the best text into a result record. The defaults are shared between
 * threads under a mutex; the clock and the frame budget are atomics.
 */
#include "linear/linear_module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "decode/grow.h"
#include "linear/scan.h"

namespace pyxora {
namespace linear {
namespace {

std::mutex g_defaultsMutex;
LinearParams g_defaults = FactoryLinearParams();

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<LinearClock> g_clock{&SteadyNow};
std::atomic<int64_t> g_budget{kLinearFrameBudgetNs};

// UPC A is an id LinearDecode gives to a result of the EAN-13 row, so it is answered before the
// table is searched. An id that no row carries gives nullptr.
const char* SymbologyName(int32_t id)
{
    if (id == kIdUpcA) return "UPC A";
    if (id == kIdEan128) return "EAN 128";
    for (int s = 0; s < kSymbologyCount; ++s)
        if (Row(s).id == id) return Row(s).name;
    return nullptr;
}

DecoderHandle CreateDecoder(int32_t)
{
    // Decoding keeps nothing per handle, so a constant non-null value does for every caller and
    // DestroyDecoder has nothing to release.
    return reinterpret_cast<DecoderHandle>(1);
}
int32_t DestroyDecoder(DecoderHandle)
{
    return 0;
}

int32_t FreeResults(DecodeResult* results, int32_t count)
{
    return FreeDecodeResults(results, count);
}

// Number of runs ExtractRunWidths finds on a line, 0 when it fails.
int RunCount(const uint8_t* line, int32_t length, int32_t* runs, int32_t capacity)
{
    int count = 0;
    // A failed extraction counts as 0, so in FindOrientation such a line just cannot raise the
    // maximum.
    return ExtractRunWidths(line, length, runs, capacity, &count) == kRunsOk ? count : 0;
}

// The same against the grey range lo..hi.
int RunCountAgainst(const uint8_t* line, int32_t length, int lo, int hi, int32_t* runs, int32_t capacity)
{
    int count = 0;
    return ExtractRunWidthsAgainst(line, length, lo, hi, runs, capacity, &count) == kRunsOk ? count : 0;
}

// Owns the one allocation that ctx.runs, ctx.positions and ctx.line point into, so that each early
// return of LinearDecode releases it.
struct WorkSpace {
    ScanContext ctx;
    void* block = nullptr;
    bool arraysOk = true;

    ~WorkSpace() { std::free(block); }
};

}  // namespace

LinearParams FactoryLinearParams()
{
    LinearParams p{};
    p[linear_word::kTag] = kLinearParamsTag;
    for (std::size_t w = linear_word::kCode128; w <= linear_word::kInterleaved25; ++w) p[w] = 1;
    // These zeros must stay after the loop: a word lying inside its range would otherwise be left
    // switched on.
    p[linear_word::kCodabar] = 0;
    p[linear_word::kCode39Check] = 0;
    p[linear_word::kCode39FullAscii] = 0;
    p[linear_word::kInterleaved25Check] = 0;
    return p;
}

// The tag is checked in the block about to be overwritten, so the caller must set it beforehand
// even to read the defaults. On failure the block is left as it was.
int32_t GetDefaultParams(int32_t* params)
{
    const int32_t rc = CheckParamsTag(params, kLinearParamsTag);
    if (rc != kDecodeOk) return rc;
    std::lock_guard lock(g_defaultsMutex);
    std::copy(g_defaults.begin(), g_defaults.end(), params);
    return kDecodeOk;
}

int32_t SetDefaultParams(const int32_t* params)
{
    const int32_t rc = CheckParamsTag(params, kLinearParamsTag);
    if (rc != kDecodeOk) return rc;
    std::lock_guard lock(g_defaultsMutex);
    std::copy(params, params + linear_word::kCount, g_defaults.begin());
    return kDecodeOk;
}

// The symbology indices and the parameter words share names: linear_word:: marks the position in
// the block, the bare name the slot in `enabled`.
LinearSwitches LinearApplyParams(const int32_t* p)
{
    using namespace linear_word;
    LinearSwitches s;
    s.enabled[kCode128] = p[linear_word::kCode128] != 0;
    s.enabled[kCode39] = p[linear_word::kCode39] != 0;
    s.enabled[kCode93] = p[linear_word::kCode93] != 0;
    // One reader serves both, so either word turns it on; LinearDecode sorts out afterwards the
    // case where only UPC A is wanted.
    s.enabled[kEan13] = p[kUpcA] != 0 || p[linear_word::kEan13] != 0;
    s.enabled[kEan8] = p[linear_word::kEan8] != 0;
    s.enabled[kUpcE] = p[linear_word::kUpcE] != 0;
    s.enabled[kInterleaved25] = p[linear_word::kInterleaved25] != 0;
    s.enabled[kCodabar] = p[linear_word::kCodabar] != 0;
    s.options.code39Check = p[kCode39Check] != 0;
    s.options.code39FullAscii = p[kCode39FullAscii] != 0;
    s.options.interleaved25Check = p[kInterleaved25Check] != 0;
    return s;
}

// Returns 0 when rows cross more runs than columns, 90 when columns cross as many or more,
// kLinearNoEdges when neither reaches ten. A 640 x 480 image is probed at rows 80, 160, 240, 320,
// 400 and columns 160, 240, 320, 400, 480. `line` needs room for `height` bytes, and `runs` is
// overwritten by each count.
int32_t FindOrientation(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, uint8_t* line,
                        int32_t* runs, int32_t capacity)
{
    // Columns are spaced by the height too, so in a tall narrow image the outer ones fall outside
    // and are skipped: at 100 x 600 only the column at x = 50 is left.
    const int32_t s = height / 6;
    // The five rows and the five columns; a column is copied into `line`.
    auto probe = [&](bool row, int k) -> const uint8_t* {
        if (row) {
            const int64_t y = int64_t{height} / 2 + int64_t{k} * s;
            return y >= 0 && y < height ? pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) : nullptr;
        }
        const int64_t x = int64_t{width} / 2 + int64_t{k} * s;
        if (x < 0 || x >= width) return nullptr;
        for (int32_t yy = 0; yy < height; ++yy)
            line[yy] = pixels[static_cast<size_t>(yy) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
        return line;
    };
    int r = 0, c = 0;
    int own[2][5] = {};  // each probe's run count, rows then columns
    for (int k = -2; k <= 2; ++k)
        for (const bool row : {true, false})
            if (const uint8_t* values = probe(row, k)) {
                int& most = row ? r : c;
                own[row ? 0 : 1][k + 2] = RunCount(values, row ? width : height, runs, capacity);
                most = std::max(most, own[row ? 0 : 1][k + 2]);
            }
    if (r < 10 && c < 10) return kLinearNoEdges;
    // Each line's edges are found against its own grey range, so a line along the bars (inside one
    // bar or space, or along an edge) counts its noise as edges, and with fine noise more of them
    // than the bars give across. Counted against the range of all the probes, such a line shows
    // few edges: those counts decide when either reaches ten.
    uint8_t lo = 255, hi = 0;
    int spread[2][5] = {};  // each probe's own grey range, rows then columns
    for (int k = -2; k <= 2; ++k)
        for (const bool row : {true, false})
            if (const uint8_t* values = probe(row, k)) {
                const auto [least, most] = std::minmax_element(values, values + (row ? width : height));
                spread[row ? 0 : 1][k + 2] = *most - *least;
                lo = std::min(lo, *least);
                hi = std::max(hi, *most);
            }
    // A valley counts when it lies more than a fifth of the range below both its peaks (the
    // extraction's rounding), so a probe of no more contrast than that shows no edge at all; a
    // probe of nine tenths of the whole range or more keeps its own count, which the whole range
    // would change by little.
    const int shallowest = (2 * (hi - lo) + 5) / 10;
    int rc = 0, cc = 0;
    for (int k = -2; k <= 2; ++k)
        for (const bool row : {true, false}) {
            const int range = spread[row ? 0 : 1][k + 2];
            // Also drops the probes outside the image, whose spread stayed 0.
            if (range <= shallowest) continue;
            int& most = row ? rc : cc;
            if (10 * range >= 9 * (hi - lo)) {
                most = std::max(most, own[row ? 0 : 1][k + 2]);
                continue;
            }
            if (const uint8_t* values = probe(row, k))
                most = std::max(most, RunCountAgainst(values, row ? width : height, lo, hi, runs, capacity));
        }
    // When neither recount reaches ten, the counts against each line's own range decide after all.
    // Ties go to the columns in both cases.
    if (rc >= 10 || cc >= 10) return cc < rc ? 0 : 90;
    return c < r ? 0 : 90;
}

// `*results`, `*count` and image->symbology are written only on success, so they mean nothing
// after any other return code. `count` may be null; the record is released through FreeResults.
int32_t LinearDecode(DecoderHandle, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    if (image == nullptr || results == nullptr) return kDecodeMissing;
    LinearParams block;
    if (params == nullptr) {
        // Copying under the lock lets the long search run without it, on values that a concurrent
        // SetDefaultParams cannot change.
        std::lock_guard lock(g_defaultsMutex);
        block = g_defaults;
    } else {
        if (params[0] != kLinearParamsTag) return kDecodeWrongTag;
        std::copy(params, params + linear_word::kCount, block.begin());
    }
    const int32_t check = CheckDecodeImage(image);
    if (check != kDecodeOk) return check;

    const int32_t width = image->width, height = image->height;
    const int32_t stride = std::max(image->stride, width);
    const int32_t longer = std::max(width, height);
    // Keeps 2 * longer + 2 within 32 bits.
    if (longer > (INT32_MAX - 4) / 2) return kDecodeBadArgument;
    const int32_t capacity = 2 * longer + 2;  // runs of a sampled line, and its samples

    WorkSpace ws;
    ScanContext& ctx = ws.ctx;
    const size_t intBytes = static_cast<size_t>(capacity) * sizeof(int32_t);
    // Layout: runs, positions, then the line's bytes. The integers come first so that both arrays
    // stay aligned. A 640 x 480 image has capacity 1282 and takes 2 * 5128 + 1282 = 11538 bytes.
    ws.block = CoreAlloc(2 * intBytes + static_cast<size_t>(capacity));
    if (ws.block == nullptr) return kDecodeNoMemory;
    ctx.runs = static_cast<int32_t*>(ws.block);
    ctx.positions = ctx.runs + capacity;
    ctx.line = reinterpret_cast<uint8_t*>(ctx.positions + capacity);
    ctx.runCapacity = capacity;
    ctx.lineCapacity = capacity;

    const int32_t orientation = FindOrientation(image->pixels, width, height, stride, ctx.line, ctx.runs, capacity);
    if (orientation == kLinearNoEdges) return kLinearNoEdges;

    const LinearSwitches switches = LinearApplyParams(block.data());
    std::copy(std::begin(switches.enabled), std::end(switches.enabled), ctx.enabled);
    ctx.options = switches.options;
    ctx.image = image->pixels;
    ctx.width = width;
    ctx.height = height;
    ctx.stride = stride;
    ctx.orientation = orientation;
    // Both settings are loaded once, so changing them during a search does not touch this frame.
    ctx.deadline = Deadline(g_clock.load(), g_budget.load());

    bool arrays = ctx.candidates.Init();
    // Init stands left of && so that an earlier failure does not skip it.
    arrays = ctx.groups.Init() && arrays;
    for (auto& a : ctx.pairs) arrays = a.Init() && arrays;
    if (!arrays) return kDecodeNoMemory;

    ScanResult best;
    const int rc = SearchFrame(ctx, best);
    // Frees the text on every path below. It refers to best.text, not to the local `text`, which
    // may be moved past the first digit and could then no longer be freed.
    struct TextGuard {
        char*& text;
        ~TextGuard() { std::free(text); }
    } guard{best.text};
    // A text found counts even when the search ended with an error code; without one, only lack of
    // memory is told apart.
    if (best.text == nullptr) return rc == kDecodeNoMemory ? kDecodeNoMemory : kLinearNothingDecoded;

    int32_t id = Row(best.symbology).id;
    const char* text = best.text;
    int length = best.length;
    // With UPC A on and EAN-13 off, only numbers with a leading zero qualify, and they lose it:
    // 0012345678905 becomes 012345678905. With both on, the text stays a 13-digit EAN-13.
    if (best.symbology == kEan13 && block[linear_word::kUpcA] != 0 && block[linear_word::kEan13] == 0) {
        if (text[0] != '0') return kLinearNothingDecoded;
        id = kIdUpcA;
        ++text;
        --length;
    }
    DecodeResult* record = AllocDecodeResults(1);
    if (record == nullptr) return kDecodeNoMemory;
    // The record still belongs to this function until it is stored in `*results`, so it is freed
    // here on failure.
    if (SetDecodeResultText(record, text, static_cast<size_t>(length), id) != kDecodeOk) {
        FreeDecodeResults(record, 1);
        return kDecodeNoMemory;
    }
    *results = record;
    if (count != nullptr) *count = 1;
    image->symbology = id;
    return kDecodeOk;
}

// Returns the previous clock so that a caller can put it back; null restores SteadyNow.
LinearClock SetLinearClock(LinearClock clock)
{
    return g_clock.exchange(clock != nullptr ? clock : &SteadyNow);
}
int64_t SetLinearBudget(int64_t nanoseconds)
{
    return g_budget.exchange(nanoseconds);
}

}  // namespace linear

const DecoderModule* Linear1D_Decoder()
{
    // Built on the first call and kept until the program ends, so callers share one pointer and
    // must not free it. The entries are positional and must follow the member order of
    // DecoderModule.
    static const DecoderModule module = {
        kDecoderModuleMagic,
        2,
        kDecoderInterface,
        kDecoderInterface,
        kSymbologyLinear,
        &linear::SymbologyName,
        &linear::GetDefaultParams,
        &linear::SetDefaultParams,
        &linear::CreateDecoder,
        &linear::DestroyDecoder,
        nullptr,
        &linear::LinearDecode,
        &linear::FreeResults,
        nullptr,
    };
    return &module;
}

}  // namespace pyxora
