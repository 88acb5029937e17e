// Detection driver: binarise, find the finders, walk the candidates and decode the first symbol
// that reads. Also the per-call time budget.
#include "qr/qr_detect.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <new>

#include "decode/binarize.h"
#include "qr/qr_bitstream.h"

namespace pyxora {
namespace {

// QrDetect takes one luminance image through block thresholding, the finder search and the
// candidate walk, and leaves at most one symbol in the detector, where QrDetectorItem reads it.
// DecodeCandidate turns one finder triple into text. The time budget and the latest finder count
// are process-wide atomics, while the running deadline belongs to each detector and is handed down
// to the search stages.
std::atomic<int> g_finderCount{0};
std::atomic<bool> g_budgetOn{true};
std::atomic<double> g_budgetMs{15.0};
std::atomic<QrClockFn> g_clock{nullptr};

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Each field is atomic on its own, not the three as a set, so a detection starting on another
// thread meanwhile may read a mix. Detections already running keep the deadline they computed in
// Start.
void SetQrTimeBudget(const QrTimeBudget& budget) {
  g_budgetOn.store(budget.enabled, std::memory_order_relaxed);
  g_budgetMs.store(budget.msAt640x480, std::memory_order_relaxed);
  g_clock.store(budget.clock, std::memory_order_relaxed);
}

QrTimeBudget GetQrTimeBudget() {
  QrTimeBudget b;
  b.enabled = g_budgetOn.load(std::memory_order_relaxed);
  b.msAt640x480 = g_budgetMs.load(std::memory_order_relaxed);
  b.clock = g_clock.load(std::memory_order_relaxed);
  return b;
}

void QrDeadline::Start(int32_t width, int32_t height) {
  const QrTimeBudget b = GetQrTimeBudget();
  on = b.enabled;
  passed = false;
  clock = b.clock ? b.clock : &SteadyNow;
  if (!on) return;
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  // Images below 640x480 still get the full budget. At 1280x960 the scale is 4, so 15 ms becomes
  // 60 ms, of which 57 ms, or 57,000,000 ns, is added to the clock.
  const double scale = std::max(1.0, pixels / (640.0 * 480.0));
  // The checks fall between candidates and grid passes, and the call still has to unwind after
  // the last one: a twentieth of the budget is kept back for that.
  at = clock() + static_cast<int64_t>(b.msAt640x480 * scale * 0.95e6);
}

bool QrDeadline::Expired() {
  if (!on) return false;
  // The result latches: once passed, the clock is not read again.
  if (!passed && clock() >= at) passed = true;
  return passed;
}

int QrLatestFinderCount() { return g_finderCount.load(std::memory_order_relaxed); }

int DecodeCandidate(const QrFitBase& base0, const QrTriple& candidate, uint8_t* moduleBuffer, QrFoundSymbol* found) {
  QrFitBase base = base0;
  base.triple = candidate;
  QrFormatResult format;
  int rc = RunFormatCheck(base, &format);
  if (rc != 0) return rc;
  int second = -1;
  const int first = EstimateVersion(base, &second);
  for (int guess : {first, second}) {
    // EstimateVersion returns a negative code for no first guess and leaves second at -1 for no
    // second one; both are skipped here.
    if (guess <= 0) continue;
    if (base.deadline && base.deadline->Expired()) return kQrTimeUp;
    QrGridFitter fitter;
    fitter.base = base;
    fitter.format = format;
    rc = FitAndSample(&fitter, moduleBuffer, guess);
    if (rc < 0) continue;
    const int d = QrSymbolSize(guess);
    // Decoding works on a copy, so the sampled modules in moduleBuffer stay intact for the second
    // attempt with the format written in.
    std::vector<uint8_t> copy(moduleBuffer, moduleBuffer + static_cast<size_t>(d) * d);
    char* text = nullptr;
    int length = 0;
    QrAppendHeader header;
    int drc = QrDecodeBitstream(copy.data(), guess, &text, &length, &header);
    if (drc == kQrFormatUnreadable) {
      // Neither format copy of the matrix reads: the format the finders' surroundings gave is
      // written into both and the matrix decoded once more.
      std::free(text);
      text = nullptr;
      copy.assign(moduleBuffer, moduleBuffer + static_cast<size_t>(d) * d);
      WriteFormatCopies(copy.data(), guess, format);
      drc = QrDecodeBitstream(copy.data(), guess, &text, &length, &header);
    }
    if (drc != 0) {
      std::free(text);
      continue;
    }
    // The result is filled in only after a decode has succeeded, so a failed candidate leaves
    // found untouched.
    found->text.assign(text, text + length);
    std::free(text);
    found->header = header;
    found->parity = header.parity;
    found->version = guess;
    found->mask = format.mask;
    found->level = format.level;
    found->triple = candidate;
    return 0;
  }
  return kQrTrialFailed;
}

int QrDetect(QrDetector* d, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (!d || !pixels || width <= 0 || height <= 0) return -5;
  if (stride < width) stride = width;
  // The product is taken in 64 bits so that it cannot overflow before the 2 GiB limit is tested.
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (bytes > (uint64_t{1} << 31)) return -5;
  d->found.clear();
  d->finders.clear();
  d->windows.clear();
  d->candidatesTried = 0;
  // Only the pointer is kept: the detector does not own the caller's image.
  d->grey = pixels;
  d->width = width;
  d->height = height;
  d->stride = stride;
  try {
    if (d->modules.size() != static_cast<size_t>(kQrModuleBufferBytes)) d->modules.assign(kQrModuleBufferBytes, 0);
    // Starting from light means that bytes the binarisation does not write, such as row padding,
    // cannot pass for dark.
    d->binary.assign(static_cast<size_t>(bytes), 255);
  } catch (const std::bad_alloc&) {
    return -4;
  }
  // The clock starts before the binarisation, so that its time counts against the budget too.
  d->deadline.Start(width, height);
  const int brc = BinarizeWithBlockThresholds(pixels, width, height, stride, width / 16, height / 16,
                                              d->binary.data(), 0, 255);
  if (brc != 0) return brc;
  try {
    const int count = FindFinders(d->binary.data(), width, height, stride, &d->finders, &d->windows, &d->deadline);
    g_finderCount.store(count, std::memory_order_relaxed);
    // Too few clusters (-5) or no confirmed finder is an ordinary image without a symbol, not an
    // error for the caller.
    if (count <= 0) return 0;
    QrFoundSymbol symbol;
    int rc = SearchCandidates(d, &symbol);
    // Only when no candidate read as printed: the candidates once more, as a mirrored symbol.
    if (rc != 0 && rc != kQrTimeUp && rc != kQrNoCandidate) rc = SearchCandidates(d, &symbol, true);
    if (rc == 0) d->found.push_back(std::move(symbol));
  } catch (const std::bad_alloc&) {
    d->found.clear();
    return -4;
  }
  return static_cast<int>(d->found.size());
}

// The pointer refers into the detector and is valid only until the next QrDetect or
// QrDetectorDestroy.
const QrFoundSymbol* QrDetectorItem(const QrDetector* d, int index) {
  if (!d || index < 0 || static_cast<size_t>(index) >= d->found.size()) return nullptr;
  return &d->found[static_cast<size_t>(index)];
}

// Releases the large buffers but not the detector object itself; a later QrDetect allocates them
// again.
void QrDetectorDestroy(QrDetector* d) {
  if (!d) return;
  d->found.clear();
  d->found.shrink_to_fit();
  d->finders.clear();
  d->windows.clear();
  d->windows.shrink_to_fit();
  d->modules.clear();
  d->modules.shrink_to_fit();
  d->binary.clear();
  d->binary.shrink_to_fit();
}

}  // namespace pyxora
