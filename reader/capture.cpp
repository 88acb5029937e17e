/*
 * Captures camera frames on a worker thread, decodes barcodes from them and hands the results to
 * the host. BuildCaptureGraph opens the first matching reader, checks its format and starts the
 * thread; CaptureLoop passes frames to BufferCB, which extracts the brightness plane, runs the
 * enabled decoders and calls Report. A result goes two ways: a copy into ResultStore, guarded by
 * its mutex, and the decoder's own text posted to the host. Stopping joins the thread before the
 * source is closed.
 */
#include "capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog.h"
#include "host.h"

namespace pyxora {

// ---- ResultStore -------------------------------------------------------------------------------

void ResultStore::Store(const char* text, std::size_t length)
{
    const std::size_t kept = text == nullptr ? 0 : std::min(length, kResultBufferSize - 1);
    std::lock_guard lock(mutex_);
    // Set for a null or empty text too, so the next Fetch delivers an empty result once.
    new_flag_ = 1;
    if (kept > 0) std::memcpy(buffer_, text, kept);
    buffer_[kept] = '\0';
    stored_length_ = static_cast<int32_t>(kept);
}

// Gives each stored result once; a repeat call writes stored length + 1 zero bytes instead. The
// caller's buffer needs room for that many bytes, and kResultBufferSize bytes cover any result
// Store keeps.
void ResultStore::Fetch(char* out)
{
    std::lock_guard lock(mutex_);
    const auto n = static_cast<std::size_t>(stored_length_);
    if (new_flag_ != 0) {
        std::memcpy(out, buffer_, n);
        out[n] = '\0';
        new_flag_ = 0;
    } else {
        std::memset(out, 0, n + 1);
    }
}

// Zeroes only the bytes: an unread result keeps its flag and length, so the next Fetch returns
// that many zeros.
void ResultStore::ClearBuffer()
{
    std::lock_guard lock(mutex_);
    std::memset(buffer_, 0, sizeof buffer_);
}

int32_t ResultStore::stored_length()
{
    std::lock_guard lock(mutex_);
    return stored_length_;
}

// ---- CaptureDevice -----------------------------------------------------------------------------

CaptureDevice::CaptureDevice(Platform& platform, ReaderSettings& settings, ResultStore& results)
    : platform_(platform), settings_(settings), results_(results)
{}

CaptureDevice::~CaptureDevice()
{
    TearDownGraph();
}

void CaptureDevice::Fail(std::string* error_text, const char* text)
{
    if (error_text != nullptr) *error_text = text;
}

int32_t CaptureDevice::BuildCaptureGraph(PyxHwnd, const VideoRect&, std::string* error_text, NoticeList* notices)
{
    // A build on a kept object starts over: nothing of the previous attempt stays open.
    TearDownGraph();
    registers_.CloseRegisters();

    constexpr std::size_t kLumaBytes = static_cast<std::size_t>(kMaxFrameWidth) * kMaxFrameHeight;
    // Sized for the largest frame and kept across builds. If either allocation fails, the build
    // ends without an error text.
    if (!luma_) luma_.reset(new (std::nothrow) uint8_t[kLumaBytes]);
    if (!scratch_) scratch_.reset(new (std::nothrow) uint8_t[kLumaBytes]);
    if (!luma_ || !scratch_) return kEFail;
    std::memset(luma_.get(), 0, kLumaBytes);

    if (FindReaderDevice(error_text, notices) != 0) {
        platform_.host->Post(settings_.host.load(), kDeviceMissingMessage, 0, 0);
        return kEFail;
    }

    source_ = platform_.frames->Create(device_);
    if (!source_ || !source_->Open()) {
        Fail(error_text, "No video capture device was detected on your system.");
        return kEFail;
    }
    if (!source_->CheckCapabilities()) {
        Fail(error_text, "Could not put capture device in graph");
        return kEFail;
    }
    // A refused format leaves the device's own; the frame size below is what counts.
    source_->RequestFormat(kMaxFrameWidth, kMaxFrameHeight, kPixelFormatYuyv);
    FrameFormat format;
    if (!source_->ReadFormat(&format)) {
        Fail(error_text, "Could not read the connected media type");
        return kEFail;
    }
    // ExtractLuma reads the YUYV byte layout, so a device with another format is refused here.
    if (format.pixel_format != kPixelFormatYuyv) {
        Fail(error_text, "Could not set media type");
        return kEFail;
    }
    // Set before the thread starts, as BufferCB reads them there without a lock.
    width_ = format.width;
    height_ = format.height;
    bytes_per_line_ = format.bytes_per_line;
    if (!source_->MapBuffers()) {
        Fail(error_text, "Can't build the graph");
        return kEFail;
    }
    if (!source_->StartStreaming()) {
        Fail(error_text, "Could not run graph");
        return kEFail;
    }
    try {
        thread_ = std::thread([this] { CaptureLoop(); });
    } catch (...) {
        // std::thread throws when no thread can be started; streaming is already on by then and is
        // stopped again.
        source_->StopStreaming();
        Fail(error_text, "Could not run graph");
        return kEFail;
    }
    return 0;
}

// Takes the first device whose display name matches and opens its registers. The notice list must
// not be null, since both failures append to it; the error text is set only when the catalog is
// empty.
int32_t CaptureDevice::FindReaderDevice(std::string* error_text, NoticeList* notices)
{
    const PyxHwnd host = settings_.host.load();
    const std::vector<DeviceEntry> devices = platform_.catalog->List();
    if (devices.empty()) {
        Fail(error_text, "No video capture device was detected.");
        notices->emplace_back(host, kNoticeNoReader);
        return kEFail;
    }
    for (const DeviceEntry& device : devices) {
        if (!IsReaderDisplayName(device.display_name)) continue;
        found_ = true;
        device_ = device;
        registers_.Open(platform_.registers->Open(device));
        return 0;
    }
    notices->emplace_back(host, kNoticeNoReader);
    return kEFail;
}

int32_t CaptureDevice::StopCapture()
{
    if (!source_) return 1;
    if (thread_.joinable()) {
        // CaptureLoop ends only when NextFrame returns something other than a frame, so the source
        // is woken before the join. This must not run on the capture thread, which cannot join
        // itself.
        source_->Wake();
        thread_.join();
    }
    return source_->StopStreaming() ? 1 : kEFail;
}

void CaptureDevice::TearDownGraph()
{
    if (!source_) return;
    StopCapture();
    source_->Close();
    source_.reset();
}

void CaptureDevice::CaptureLoop()
{
    Frame frame;
    while (source_->NextFrame(&frame) == FrameWait::kFrame) {
        // An exception leaving this thread would end the host's process; a frame that throws (a
        // decoder out of memory) is given up and the next one is examined.
        try {
            BufferCB(static_cast<double>(frame.time_us) / 1e6, frame.data, frame.bytes, frame.error);
        } catch (...) {
        }
    }
}

bool CaptureDevice::ExtractLuma(const uint8_t* frame, int32_t width, int32_t height, std::size_t byte_count)
{
    if (width < 1 || width > kMaxFrameWidth || height < 1 || height > kMaxFrameHeight) return false;
    if (frame == nullptr || !luma_) return false;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto stride = static_cast<std::size_t>(std::max(bytes_per_line_, 0));
    // The first test also rules out a stride of 0 before the division. Example: 640 x 480 with
    // 1280 bytes a line needs 480 full lines, 614400 bytes.
    if (stride < 2 * w || byte_count / stride < h) return false;
    uint8_t* out = luma_.get();
    for (std::size_t y = 0; y < h; ++y) {
        const uint8_t* row = frame + y * stride;
        uint8_t* dst = out + y * w;
        // YUYV stores Y0 U Y1 V, so brightness sits at the even bytes. Line padding is dropped,
        // leaving rows w bytes apart.
        for (std::size_t x = 0; x < w; ++x) dst[x] = row[2 * x];
    }
    return true;
}

void CaptureDevice::Beep(int32_t on)
{
    beeper_state_ = on;
    int32_t state = on;
    registers_.AccessBeeper(RegDirection::kSet, &state);
}

// Takes over the text, which must come from malloc or be null. Store runs before Post so that the
// result can be fetched once the message arrives. After a successful Post the text belongs to the
// host and is not touched again; otherwise it is freed here.
void CaptureDevice::Report(char* text, std::size_t length, PyxHwnd host, int32_t beep_ms)
{
    Beep(1);
    platform_.sleeper->Sleep(beep_ms, *interrupt_);
    Beep(0);
    results_.Store(text, length);
    if (!platform_.host->Post(host, kDecodeNotifyMessage, reinterpret_cast<uintptr_t>(text),
                              static_cast<intptr_t>(length))) {
        std::free(text);
    }
}

// The enabled decoders run in turn and independently, so one frame can give several reports, and a
// later one overwrites an unfetched earlier one in ResultStore.
int32_t CaptureDevice::BufferCB(double, const uint8_t* frame, std::size_t byte_count, bool damaged)
{
    registers_.SetActiveState(true);
    if (frame == nullptr) return kEPointer;
    if (damaged || !ExtractLuma(frame, width_, height_, byte_count)) return kEPointer;

    // Everything the host may change is read once, so a change counts from the next frame on.
    const PyxHwnd host = settings_.host.load();
    const int32_t linear = settings_.linear.load();
    const int32_t qr = settings_.qr.load();
    const int32_t hanxin = settings_.hanxin.load();
    const int32_t datamatrix = settings_.datamatrix.load();
    const int32_t beep_ms = settings_.beep_ms.load();
    const int32_t delay_ms = settings_.decode_delay_ms.load();
    const DecoderSet& set = platform_.decoders;
    uint8_t* luma = luma_.get();
    const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);

    if (linear != 0) {
        char* text = nullptr;
        if (DecodeBarcode(set, luma, width_, height_, &text) != 0) {
            std::size_t n = text == nullptr ? 0 : std::strlen(text);
            const std::size_t cut = text == nullptr ? 0 : Code128PrefixLength(text, n);
            if (cut > 0) {
                // Moves the rest to the front instead of advancing the pointer, which must stay
                // the start of the allocation for free. With n = 10 and cut = 3, 8 bytes move, the
                // terminator included, and n becomes 7.
                std::memmove(text, text + cut, n - cut + 1);
                n -= cut;
            }
            Report(text, n, host, beep_ms);
        }
    }
    if (qr != 0) {
        char* text = nullptr;
        if (DecodeQR(set, luma, width_, height_, &text) != 0) {
            Report(text, text == nullptr ? 0 : std::strlen(text), host, beep_ms);
        }
    }
    if (hanxin != 0) {
        // Han Xin binarises its image in place; it gets a copy so the frame stays intact for the rest.
        std::memcpy(scratch_.get(), luma, pixels);
        char* text = nullptr;
        if (DecodeHX(set, scratch_.get(), width_, height_, &text) != 0) {
            platform_.sleeper->Sleep(delay_ms, *interrupt_);
            Report(text, text == nullptr ? 0 : std::strlen(text), host, beep_ms);
        }
    }
    if (datamatrix != 0) {
        char* text = nullptr;
        if (DecodeDM(set, luma, width_, height_, &text) != 0) {
            platform_.sleeper->Sleep(delay_ms, *interrupt_);
            Report(text, text == nullptr ? 0 : std::strlen(text), host, beep_ms);
        }
    }
    // Reached whether or not anything was decoded; unusable frames have returned earlier without
    // this pause.
    platform_.sleeper->Sleep(kFramePauseMs, *interrupt_);
    return 1;
}

}  // namespace pyxora
