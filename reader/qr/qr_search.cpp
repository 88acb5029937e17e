// Detection driver: binarise, find the finders, walk the candidates and decode the first symbol
// that reads. For each candidate the stages run one way: format, version guesses, fit and sample,
// then each sampled matrix is decoded once, and only when none reads the second samplings (the grey
// resample and the timing-pattern grid of a large symbol, the timing-pattern fit of a small one).
// Also the per-call time budget.
#include "qr/qr_search.h"

#include <atomic>
#include <chrono>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "decode/binarize.h"
#include "qr/qr_bitstream.h"
#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_timing.h"
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

std::atomic<int> g_finderCount{0};
std::atomic<bool> g_budgetOn{true};
std::atomic<double> g_budgetMs{15.0};
std::atomic<QrClockFn> g_clock{nullptr};

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SetQrTimeBudget(const QrTimeBudget& budget)
{
    g_budgetOn.store(budget.enabled, std::memory_order_relaxed);
    g_budgetMs.store(budget.msAt640x480, std::memory_order_relaxed);
    g_clock.store(budget.clock, std::memory_order_relaxed);
}

QrTimeBudget GetQrTimeBudget()
{
    QrTimeBudget b;
    b.enabled = g_budgetOn.load(std::memory_order_relaxed);
    b.msAt640x480 = g_budgetMs.load(std::memory_order_relaxed);
    b.clock = g_clock.load(std::memory_order_relaxed);
    return b;
}

void QrDeadline::Start(int32_t width, int32_t height)
{
    const QrTimeBudget b = GetQrTimeBudget();
    on = b.enabled;
    passed = false;
    clock = b.clock ? b.clock : &SteadyNow;
    if (!on) return;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const double scale = std::max(1.0, pixels / (640.0 * 480.0));
    // The checks fall between candidates and grid passes, and the call still has to unwind after
    // the last one: a twentieth of the budget is kept back for that.
    at = clock() + static_cast<int64_t>(b.msAt640x480 * scale * 0.95e6);
}

bool QrDeadline::Expired()
{
    if (!on) return false;
    if (!passed && clock() >= at) passed = true;
    return passed;
}

const char* QrStatusName(int status)
{
    switch (status) {
    case kQrOk:
        return "ok";
    case kQrNothingFound:
        return "nothing found";
    case kQrOutOfMemory:
        return "out of memory";
    case kQrBadArguments:
        return "bad arguments";
    case kQrTrialFailed:
        return "no candidate decoded";
    case kQrNoFinder:
        return "no finder";
    case kQrNoCandidate:
        return "no candidate";
    case kQrCornerEmpty:
        return "corner finder missing";
    case kQrVersionUnreadable:
        return "version unreadable";
    case kQrNoVersion:
        return "no version";
    case kQrNoFormat:
        return "no format";
    case kQrTooManyUnreadable:
        return "too many unreadable samples";
    case kQrWordUncorrectable:
        return "word uncorrectable";
    case kQrModuleTooSmall:
        return "modules too small";
    case kQrFindersTooClose:
        return "finders too close";
    case kQrCollinear:
        return "finders in one line";
    case kQrOuterFindersEmpty:
        return "outer finders missing";
    case kQrGridIncomplete:
        return "grid incomplete";
    case kQrTimeUp:
        return "time up";
    case kQrFormatUnreadable:
        return "format unreadable";
    case kQrBadModule:
        return "bad module";
    case kQrUncorrectable:
        return "uncorrectable";
    case kQrBadChineseHeader:
        return "bad Chinese header";
    case kQrBadSegment:
        return "bad segment";
    case kQrReadPastEnd:
        return "read past the end";
    }
    return "other";
}

int QrLatestFinderCount()
{
    return g_finderCount.load(std::memory_order_relaxed);
}

int DecodeSampledMatrix(const QrModules& matrix, int version, const QrFormatResult* fallback, std::string* text,
                        QrAppendHeader* header)
{
    QrModules copy = matrix;
    int rc = QrDecodeBitstream(copy.data(), version, text, header);
    if (rc == kQrFormatUnreadable && fallback && fallback->mask >= 0 && fallback->level >= 0) {
        // Neither format copy of the matrix reads: the format the finders' surroundings gave is
        // written into both and the matrix decoded once more.
        copy = matrix;
        WriteFormatCopies(copy.data(), version, *fallback);
        rc = QrDecodeBitstream(copy.data(), version, text, header);
    }
    return rc;
}

namespace {

// Decodes one sampled matrix of the candidate at the version guess into `found`; true when it read.
bool DecodeInto(const QrModules& matrix, int version, const QrFormatResult& format, const QrTriple& candidate,
                QrFoundSymbol* found)
{
    std::string text;
    QrAppendHeader header;
    if (DecodeSampledMatrix(matrix, version, &format, &text, &header) != 0) return false;
    found->text = std::move(text);
    found->header = header;
    found->parity = header.parity;
    found->version = version;
    found->mask = format.mask;
    found->level = format.level;
    found->triple = candidate;
    return true;
}

}  // namespace

int DecodeCandidate(const QrFitBase& base0, const QrTriple& candidate, QrFoundSymbol* found)
{
    QrFitBase base = base0;
    base.triple = candidate;
    QrFormatResult format;
    int rc = RunFormatCheck(base, &format);
    if (rc != 0) return rc;
    int second = -1;
    const int first = EstimateVersion(base, &second);
    std::vector<QrModules> matrices;
    for (int guess : {first, second}) {
        if (guess <= 0) continue;
        if (base.deadline && base.deadline->Expired()) return kQrTimeUp;
        QrGridFitter fitter;
        fitter.base = base;
        fitter.format = format;
        if (FitAndSample(&fitter, guess, &matrices) < 0) continue;
        for (const QrModules& matrix : matrices)
            if (DecodeInto(matrix, guess, format, candidate, found)) return 0;
        // The second samplings cost about as much as the symbol has modules: a detection gets them
        // for a bounded number of modules.
        const int32_t modules = QrSymbolSize(guess) * QrSymbolSize(guess);
        if (base.secondSamplings) {
            if (*base.secondSamplings + modules > kQrSecondSampledModules) continue;
            *base.secondSamplings += modules;
        }
        // No matrix of the binarised image decoded: the first one is sampled again a second way.
        QrModules& again = matrices.front();
        if (guess >= 7) {
            // The cell-by-cell grid of a large symbol once more, each module against its neighbours
            // in the grey image; then every alignment pattern looked for again near where the fit to
            // its timing patterns puts it.
            if (ResampleModulesLocally(fitter, again.data()) == 0 && DecodeInto(again, guess, format, candidate, found))
                return 0;
            if (RefitGridThroughTimingPatterns(&fitter) == 0 && SampleModules(&fitter, again.data()) == 0 &&
                DecodeInto(again, guess, format, candidate, found))
                return 0;
        } else if (guess >= 2) {
            // A small one once more through the map fitted to its timing patterns.
            if (SampleThroughTimingPatterns(&fitter, again.data()) == 0 &&
                DecodeInto(again, guess, format, candidate, found))
                return 0;
        }
    }
    return kQrTrialFailed;
}

namespace {

QrFitBase FitBaseOf(QrDetector* d, double alignmentReach)
{
    QrFitBase base;
    base.grey = d->grey;
    base.binary = d->binary.data();
    base.width = d->width;
    base.height = d->height;
    base.stride = d->stride;
    base.windows = &d->windows;
    base.deadline = &d->deadline;
    base.alignmentReach = alignmentReach;
    base.secondSamplings = &d->secondSamplings;
    return base;
}

// The small-module path: the candidate enlarged twice, then decoded as any other.
int DecodeEnlarged(const QrFitBase& base, const QrTriple& candidate, QrFoundSymbol* found)
{
    QrEnlargedCandidate big;
    const int rc = EnlargeSmallModules(base, candidate, &big);
    if (rc != 0) return rc;
    return DecodeCandidate(big.base, big.triple, found);
}

// Tries d->candidates[from..] in order: 0 when one decodes into `found`, kQrTimeUp, else
// kQrNoCandidate.
int TryCandidates(QrDetector* d, const QrFitBase& base, size_t from, bool mirrored, QrFoundSymbol* found)
{
    for (size_t c = from; c < d->candidates.size(); ++c) {
        const QrTriple t = mirrored ? MirrorCandidate(d->candidates[c]) : d->candidates[c];
        if (d->deadline.Expired()) return kQrTimeUp;
        ++d->candidatesTried;
        const bool tiny =
            t.f[0].Valid() && t.f[1].Valid() && t.f[2].Valid() &&
            std::all_of(t.f, t.f + 3, [](const QrFinder& q) { return q.sizeAcross < 2.0 || q.sizeAlong < 2.0; });
        // The wider alignment search is for symbols under perspective at ordinary module sizes: a
        // candidate with a finder under 2 px a module is not taken again for it.
        if (base.alignmentReach != kQrAlignmentReach && std::any_of(t.f, t.f + 3, [](const QrFinder& q) {
                return q.Valid() && (q.sizeAcross < 2.0 || q.sizeAlong < 2.0);
            }))
            continue;
        // A triple whose square holds other symbols' finders joins finders of several symbols.
        if (FindersInside(t, d->finders) >= kQrFindersInsideLimit) continue;
        const int estimate = tiny ? EstimateQrVersion(t) : 0;
        const bool small = tiny && estimate <= 10;
        int rc = small ? DecodeEnlarged(base, t, found) : DecodeCandidate(base, t, found);
        // Larger symbols with thin finders are read by the general path when their modules are
        // near two pixels; at a pixel and a half its grid and samples fall between modules, so they
        // get the small path once the general one failed. (Module sizes of thin finders are only
        // known to about a pixel in seven, so a version 10 symbol may also be estimated too high.)
        // On a page of print many triples of thin finders pass the format check by chance, and each
        // enlargement of a large estimate costs about a frame's binarisation: only a triple whose
        // format read and whose edges agree on the version is enlarged, and a frame gets only the
        // first few of them.
        if (rc != 0 && tiny && !small && !d->deadline.Expired() &&
            (estimate == 11 ||
             (rc == kQrTrialFailed && EdgesAgreeOnVersion(t) && d->largeEnlargements++ < kQrLargeEnlargements)))
            rc = DecodeEnlarged(base, t, found);
        if (rc == 0) return 0;
    }
    return kQrNoCandidate;
}

}  // namespace

int SearchCandidates(QrDetector* d, QrFoundSymbol* found, size_t firstNew, double sizeRatio)
{
    d->candidates.clear();
    const std::vector<QrFinder>& f = d->finders;
    const int n = static_cast<int>(f.size());
    if (n < 2) return kQrNoCandidate;
    const QrFitBase base = FitBaseOf(d, kQrAlignmentReach);
    // Each triple's (or pair's) candidates are tried as soon as they are known.
    auto tryNew = [&](size_t from, int evaluated) -> int {
        if (evaluated <= 0) {
            d->candidates.resize(from);
            return kQrNoCandidate;
        }
        return TryCandidates(d, base, from, false, found);
    };
    const bool wider = sizeRatio > kQrTripleSizeRatio;
    if (wider) {
        // The triples of the finders before `firstNew` that the first walk turned away for their
        // module sizes alone.
        for (const std::array<int, 3>& t : d->widerTriples) {
            if (d->deadline.Expired()) return kQrTimeUp;
            const size_t from = d->candidates.size();
            const int rc =
                tryNew(from, EvaluateTriple(f[t[0]], f[t[1]], f[t[2]], d->windows, &d->candidates, sizeRatio));
            if (rc == 0 || rc == kQrTimeUp) return rc;
        }
    } else {
        d->widerTriples.clear();
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = std::max<int>(j + 1, static_cast<int>(firstNew)); k < n; ++k) {
                if (d->deadline.Expired()) return kQrTimeUp;
                const size_t from = d->candidates.size();
                const int evaluated = EvaluateTriple(f[i], f[j], f[k], d->windows, &d->candidates, sizeRatio);
                if (evaluated == kQrModuleTooSmall && !wider) d->widerTriples.push_back({i, j, k});
                const int rc = tryNew(from, evaluated);
                if (rc == 0 || rc == kQrTimeUp) return rc;
            }
    for (int i = 0; i < n; ++i)
        for (int j = std::max<int>(i + 1, static_cast<int>(firstNew)); j < n; ++j) {
            if (d->deadline.Expired()) return kQrTimeUp;
            const size_t from = d->candidates.size();
            const int rc = tryNew(from, EvaluatePair(f[i], f[j], d->windows, &d->candidates));
            if (rc == 0 || rc == kQrTimeUp) return rc;
        }
    return d->candidates.empty() ? kQrNoCandidate : kQrTrialFailed;
}

int SearchCandidatesAgain(QrDetector* d, QrFoundSymbol* found, bool mirrored, double alignmentReach)
{
    if (d->candidates.empty()) return kQrNoCandidate;
    const int rc = TryCandidates(d, FitBaseOf(d, alignmentReach), 0, mirrored, found);
    return rc == kQrNoCandidate ? kQrTrialFailed : rc;
}

namespace {

// The search for a symbol seen at a slant, once the others read nothing: the finder leads get a
// second look, and the candidates not walked yet are: those with a finder it confirmed, and
// triples whose module sizes lie up to kQrSlantTripleSizeRatio apart (the near and the far finder
// of a steep view); as printed, then with the wide alignment reach. When nothing reads, the finders
// it added are dropped again, so that the frame's later searches see what they saw before.
int SearchSlanted(QrDetector* d, const std::vector<QrFinderLead>& leads, QrFoundSymbol* found)
{
    if (d->deadline.Expired()) return kQrNoCandidate;
    const size_t known = d->finders.size();
    if (!leads.empty())
        ConfirmFinderLeads(d->binary.data(), d->width, d->height, d->stride, leads, &d->finders, &d->windows,
                           &d->deadline);
    int rc = SearchCandidates(d, found, known, kQrSlantTripleSizeRatio);
    if (rc != 0 && rc != kQrTimeUp && rc != kQrNoCandidate)
        rc = SearchCandidatesAgain(d, found, false, kQrWideAlignmentReach);
    if (rc != 0) d->finders.resize(known);
    return rc;
}

// Binarises one image into the detector and searches it. The detector's budget is already running.
int SearchImage(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    d->found.clear();
    d->finders.clear();
    d->candidates.clear();
    d->widerTriples.clear();
    d->windows.clear();
    d->grey = pixels;
    d->width = width;
    d->height = height;
    d->stride = stride;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    try {
        d->binary.assign(bytes, 255);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    const int brc =
        BinarizeWithBlockThresholds(pixels, width, height, stride, width / 16, height / 16, d->binary.data(), 0, 255);
    if (brc != 0) return brc;
    try {
        std::vector<QrFinderLead> leads;
        const int count =
            FindFinders(d->binary.data(), width, height, stride, &d->finders, &d->windows, &d->deadline, &leads);
        g_finderCount.store(count, std::memory_order_relaxed);
        QrFoundSymbol symbol;
        int rc = count > 0 ? SearchCandidates(d, &symbol) : kQrNoCandidate;
        // Only when no candidate read as printed: the candidates once more, as a mirrored symbol.
        if (rc != 0 && rc != kQrTimeUp && rc != kQrNoCandidate) rc = SearchCandidatesAgain(d, &symbol, true);
        // Still nothing: once more as printed, with alignment patterns looked for half as far again,
        // for perspective that carries them beyond the usual reach of their estimates.
        if (rc != 0 && rc != kQrTimeUp && rc != kQrNoCandidate)
            rc = SearchCandidatesAgain(d, &symbol, false, kQrWideAlignmentReach);
        // Still nothing: the search for a symbol seen at a slant.
        if (rc != 0 && rc != kQrTimeUp) rc = SearchSlanted(d, leads, &symbol);
        if (rc == 0) d->found.push_back(std::move(symbol));
    } catch (const std::bad_alloc&) {
        d->found.clear();
        return -4;
    }
    return static_cast<int>(d->found.size());
}

// Images no larger than this whose first search finds nothing are searched once more inside a
// light margin: a symbol that fills such an image has modules beyond the finder scan's
// width / 21 bound and often no quiet zone.
constexpr int64_t kMarginRetryPixels = 320 * 240;

// The grey level below which nine tenths of the image lie: the paper of a symbol that fills it.
uint8_t PaperLevel(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    uint32_t histogram[256] = {};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < width; ++x) ++histogram[row[x]];
    }
    const uint64_t want = (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 9) / 10;
    uint64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen > want) return static_cast<uint8_t>(v);
    }
    return 255;
}

void ShiftFinder(QrFinder* f, int32_t dx, int32_t dy)
{
    f->cx -= dx;
    f->cy -= dy;
    f->cx256 -= 256 * dx;
    f->cy256 -= 256 * dy;
    f->left -= dx;
    f->right -= dx;
    f->top -= dy;
    f->bottom -= dy;
    f->window = -1;
}

void ShiftSegment(LineSegment* e, int32_t dx, int32_t dy)
{
    e->x1 -= dx;
    e->x2 -= dx;
    e->y1 -= dy;
    e->y2 -= dy;
}

// Puts the detector's views back on the caller's image after a search of an image of its own.
void ViewCallerImage(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    d->finders.clear();
    d->candidates.clear();
    d->widerTriples.clear();
    d->windows.clear();
    d->binary.clear();
    d->grey = pixels;
    d->width = width;
    d->height = height;
    d->stride = stride;
}

// Whether the image with its grey levels turned over, at half its size (each pixel the mean of
// two by two), shows two or more finders. A fourth of the work of a full search of the
// turned-over image, which a frame without a light-on-dark symbol is spared.
bool InvertedFindersAtHalfScale(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                QrDeadline* deadline)
{
    const int32_t w = width / 2, h = height / 2;
    if (w < 21 || h < 21) return true;
    std::vector<uint8_t> half, binary;
    std::vector<QrFinder> finders;
    std::vector<QrWindow> windows;
    try {
        half.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        binary.assign(half.size(), 255);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* a = pixels + static_cast<size_t>(2 * y) * static_cast<size_t>(stride);
            const uint8_t* b = a + stride;
            uint8_t* to = half.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int32_t x = 0; x < w; ++x)
                to[x] = static_cast<uint8_t>(255 - (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
        }
        if (BinarizeWithBlockThresholds(half.data(), w, h, w, w / 16, h / 16, binary.data(), 0, 255) != 0) return false;
        return FindFinders(binary.data(), w, h, w, &finders, &windows, deadline) >= 2;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A symbol printed light on dark (a phone screen in dark mode, engraved or laser-marked metal)
// has finders whose dark and light rings are the other way round, so the finder scan of the image
// as it is sees none of them. Only when that search read nothing and confirmed fewer than two
// finders (a frame with more had its candidates walked), and the turned-over image at half size
// shows finders: the same search once more on the image with its grey levels turned over.
// Positions are those of the caller's image.
int SearchInverted(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    const int seenFinders = g_finderCount.load(std::memory_order_relaxed);
    std::vector<uint8_t> inverted;
    try {
        inverted.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* to = inverted.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) to[x] = static_cast<uint8_t>(255 - from[x]);
    }
    const int rc = SearchImage(d, inverted.data(), width, height, width);
    // The frame's finder count stays that of the image as it is unless the turned-over one read.
    if (rc <= 0) g_finderCount.store(seenFinders, std::memory_order_relaxed);
    ViewCallerImage(d, pixels, width, height, stride);
    return rc;
}

// The image once more inside a light margin (see kMarginRetryPixels). Positions are those of the
// image given.
int SearchInMargin(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    const int32_t margin = std::max(width, height) / 4 + 2;
    const int32_t paddedWidth = width + 2 * margin, paddedHeight = height + 2 * margin;
    std::vector<uint8_t> padded;
    try {
        padded.assign(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight),
                      PaperLevel(pixels, width, height, stride));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(padded.data() + static_cast<size_t>(y + margin) * static_cast<size_t>(paddedWidth) + margin,
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(width));
    const int rc = SearchImage(d, padded.data(), paddedWidth, paddedHeight, paddedWidth);
    // The detector keeps no view of the margin image: positions go back to the caller's image.
    for (QrFoundSymbol& symbol : d->found) {
        for (QrFinder& f : symbol.triple.f) ShiftFinder(&f, margin, margin);
        ShiftSegment(&symbol.triple.edgeA, margin, margin);
        ShiftSegment(&symbol.triple.edgeB, margin, margin);
    }
    ViewCallerImage(d, pixels, width, height, stride);
    return rc;
}

// Box mean of radius r (the window clamped at the borders) of the image into out (stride ==
// width): running sums along the rows, then down the columns.
void BoxMean(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t r, uint8_t* out)
{
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint32_t* to = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint32_t sum = 0;
        for (int32_t x = 0; x < std::min(r, width); ++x) sum += row[x];
        for (int32_t x = 0; x < width; ++x) {
            if (x + r < width) sum += row[x + r];
            if (x - r - 1 >= 0) sum -= row[x - r - 1];
            const int32_t n = std::min(width - 1, x + r) - std::max(0, x - r) + 1;
            to[x] = sum * 256 / static_cast<uint32_t>(n);
        }
    }
    std::vector<uint32_t> sums(static_cast<size_t>(width), 0);
    auto rowAt = [&](int32_t y) { return rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width); };
    for (int32_t y = 0; y < std::min(r, height); ++y)
        for (int32_t x = 0; x < width; ++x) sums[x] += rowAt(y)[x];
    for (int32_t y = 0; y < height; ++y) {
        if (y + r < height)
            for (int32_t x = 0; x < width; ++x) sums[x] += rowAt(y + r)[x];
        if (y - r - 1 >= 0)
            for (int32_t x = 0; x < width; ++x) sums[x] -= rowAt(y - r - 1)[x];
        const uint32_t n = static_cast<uint32_t>(std::min(height - 1, y + r) - std::max(0, y - r) + 1);
        uint8_t* to = out + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) to[x] = static_cast<uint8_t>((sums[x] / n + 128) / 256);
    }
}

// A symbol that fills a small image has modules large enough to show what is printed inside them:
// artwork, photographs or outlines in place of solid ink. The binarised image then breaks the
// finders' rings and the modules, and the searches of the image as it is read nothing. Only for
// such an image, once they all failed: the search once more on a box mean of the image (radius
// min(width, height) / 80, about half a module of a symbol that fills it). Positions are those of
// the caller's image.
int SearchSmoothed(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    const int seenFinders = g_finderCount.load(std::memory_order_relaxed);
    std::vector<uint8_t> smooth;
    try {
        smooth.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    BoxMean(pixels, width, height, stride, std::max(1, std::min(width, height) / 80), smooth.data());
    const int rc = SearchImage(d, smooth.data(), width, height, width);
    if (rc <= 0) g_finderCount.store(seenFinders, std::memory_order_relaxed);
    ViewCallerImage(d, pixels, width, height, stride);
    return rc;
}

}  // namespace

int QrDetect(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (!d || !pixels || width <= 0 || height <= 0) return -5;
    if (stride < width) stride = width;
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (bytes > (uint64_t{1} << 31)) return -5;
    d->candidatesTried = 0;
    d->largeEnlargements = 0;
    d->secondSamplings = 0;
    d->deadline.Start(width, height);
    int rc = SearchImage(d, pixels, width, height, stride);
    if (rc == 0 && d->finders.size() < 2 && !d->deadline.Expired() &&
        InvertedFindersAtHalfScale(pixels, width, height, stride, &d->deadline))
        rc = SearchInverted(d, pixels, width, height, stride);
    if (rc != 0 || static_cast<int64_t>(width) * height > kMarginRetryPixels || d->deadline.Expired()) return rc;
    rc = SearchInMargin(d, pixels, width, height, stride);
    if (rc != 0 || d->deadline.Expired()) return rc;
    return SearchSmoothed(d, pixels, width, height, stride);
}

const QrFoundSymbol* QrDetectorItem(const QrDetector* d, int index)
{
    if (!d || index < 0 || static_cast<size_t>(index) >= d->found.size()) return nullptr;
    return &d->found[static_cast<size_t>(index)];
}

void QrDetectorDestroy(QrDetector* d)
{
    if (!d) return;
    d->found.clear();
    d->found.shrink_to_fit();
    d->finders.clear();
    d->candidates.clear();
    d->candidates.shrink_to_fit();
    d->widerTriples.clear();
    d->widerTriples.shrink_to_fit();
    d->windows.clear();
    d->windows.shrink_to_fit();
    d->binary.clear();
    d->binary.shrink_to_fit();
}

}  // namespace pyxora
