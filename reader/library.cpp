/*
 * Runs the life cycle of one capture device and passes host settings on to it. StartDevice creates
 * the device, builds its graph and greets with LED and beeper; Release undoes this in a fixed
 * order, after which a new start is possible. lifecycle_ guards the device and the start state,
 * even through timed waits, while a separate mutex guards the interrupt so that a release can cut
 * those waits short. The on/off and time settings are stored without taking lifecycle_.
 */
#include "library.h"

#include <utility>

#include "catalog.h"
#include "host.h"

namespace pyxora {

namespace {
constexpr VideoRect kVideoRect{22, 88, 338, 322};
constexpr int32_t kGreetingLedMs = 1000;
constexpr int32_t kGreetingBeepMs = 300;
constexpr int32_t kSoundLongMs = 1000;
}  // namespace

ReaderLibrary::ReaderLibrary(Platform platform) : platform_(std::move(platform)) {}

// Release does little when no device exists, so destruction after an explicit release is harmless.
ReaderLibrary::~ReaderLibrary()
{
    ReleaseDevice();
}

PyxHwnd ReaderLibrary::GetAppHandle(PyxHwnd hwnd)
{
    settings_.host = hwnd;
    return hwnd;
}

int32_t ReaderLibrary::GetDevice()
{
    for (const DeviceEntry& device : platform_.catalog->List()) {
        if (IsReaderDisplayName(device.display_name)) return 1;
    }
    return -1;
}

// Returns 1 when the reader runs, also if it was running before, and 0 otherwise. Notices are
// gathered under the lock and delivered after it is dropped, so a handler may call back into the
// library without deadlock.
uint8_t ReaderLibrary::StartDevice()
{
    NoticeList notices;
    uint8_t result = 0;
    {
        std::lock_guard lock(lifecycle_);
        if (not_started_ == 0) {
            notices.emplace_back(0, kNoticeStarted);
            result = 1;
        } else {
            // A device left from a failed start is used again; only a new one clears the result
            // buffer.
            if (!capture_) {
                capture_ = std::make_unique<CaptureDevice>(platform_, settings_, results_);
                results_.ClearBuffer();
                // Taken inside lifecycle_, here and in Release. RaiseInterrupt takes this mutex
                // alone, so it gets through while a greeting sleeps under lifecycle_.
                std::lock_guard ilock(interrupt_mutex_);
                interrupt_ = capture_->interrupt();
            }
            std::string text;
            not_started_ = capture_->BuildCaptureGraph(0, kVideoRect, &text, &notices);
            last_error_ = text;
            // With no reader found, kNoticeInitFailed is not added; that notice is for a reader
            // whose graph failed to build.
            if (!capture_->found()) {
                result = 0;
            } else if (not_started_ != 0) {
                notices.emplace_back(settings_.host.load(), kNoticeInitFailed);
                result = 0;
            } else {
                CaptureDevice& c = *capture_;
                Interrupt& wake = *c.interrupt();
                int32_t state = 0;
                c.led_state() = 0;
                c.registers().AccessLed(RegDirection::kSet, &state);
                c.registers().SetActiveState(true);
                // An interrupt shortens the waits but skips no step, so the beeper is still
                // switched off at the end.
                platform_.sleeper->Sleep(kGreetingLedMs, wake);
                c.led_state() = state = 1;
                c.registers().AccessLed(RegDirection::kSet, &state);
                c.beeper_state() = state = 1;
                c.registers().AccessBeeper(RegDirection::kSet, &state);
                platform_.sleeper->Sleep(kGreetingBeepMs, wake);
                c.beeper_state() = state = 0;
                c.registers().AccessBeeper(RegDirection::kSet, &state);
                result = 1;
            }
        }
    }
    Deliver(notices);
    return result;
}

void ReaderLibrary::RaiseInterrupt()
{
    std::lock_guard lock(interrupt_mutex_);
    if (interrupt_) interrupt_->Raise();
}

// touch_reader is false for a lost device: the register writes are left out, but the registers are
// still closed and the graph torn down.
void ReaderLibrary::Release(bool touch_reader)
{
    // Wake any wait first, so a greeting, a long beep or a decode delay does not hold the release up.
    RaiseInterrupt();
    std::lock_guard lock(lifecycle_);
    if (capture_) {
        CaptureDevice& c = *capture_;
        // Capture stops before the beeper, LED and active state are reset, and those writes must
        // come before CloseRegisters.
        c.StopCapture();
        if (touch_reader) {
            int32_t state = 0;
            c.beeper_state() = 0;
            c.registers().AccessBeeper(RegDirection::kSet, &state);
            c.led_state() = 0;
            c.registers().AccessLed(RegDirection::kSet, &state);
        }
        c.clear_found();
        if (touch_reader) c.registers().SetActiveState(false);
        c.registers().CloseRegisters();
        c.TearDownGraph();
        capture_.reset();
        std::lock_guard ilock(interrupt_mutex_);
        interrupt_.reset();
    }
    // Set even when there was no device, so the next StartDevice builds the graph and does not
    // report a running reader.
    not_started_ = 1;
}

void ReaderLibrary::ReleaseDevice()
{
    Release(true);
}
void ReaderLibrary::ReleaseLostDevice()
{
    Release(false);
}

int32_t ReaderLibrary::SetLed(int32_t on)
{
    std::lock_guard lock(lifecycle_);
    if (!capture_) return kRegNoInterface;
    // Only the low byte counts: 256 switches off, 257 gives 1.
    int32_t state = on & 0xFF;
    capture_->led_state() = state;
    return capture_->registers().AccessLed(RegDirection::kSet, &state);
}

int32_t ReaderLibrary::SetBeep(int32_t on)
{
    std::lock_guard lock(lifecycle_);
    if (!capture_) return kRegNoInterface;
    int32_t state = on & 0xFF;
    return capture_->registers().AccessBeeper(RegDirection::kSet, &state);
}

// Holds lifecycle_ for the whole second, so other calls that need the lock wait; a release ends
// the wait early through the interrupt.
void ReaderLibrary::SoundLong()
{
    std::lock_guard lock(lifecycle_);
    if (!capture_) return;
    int32_t state = 1;
    capture_->registers().AccessBeeper(RegDirection::kSet, &state);
    platform_.sleeper->Sleep(kSoundLongMs, *capture_->interrupt());
    state = 0;
    capture_->registers().AccessBeeper(RegDirection::kSet, &state);
}

// Returns the value as stored, the low byte of `on`: -1 gives 255 and 256 gives 0. The three
// setters below do the same.
int32_t ReaderLibrary::setQRable(int32_t on)
{
    return settings_.qr = on & 0xFF;
}
int32_t ReaderLibrary::setDMable(int32_t on)
{
    return settings_.datamatrix = on & 0xFF;
}
int32_t ReaderLibrary::setHXable(int32_t on)
{
    return settings_.hanxin = on & 0xFF;
}
int32_t ReaderLibrary::setBarcode(int32_t on)
{
    return settings_.linear = on & 0xFF;
}

// Stored and returned unchanged, without a range check here.
int32_t ReaderLibrary::SetBeepTime(int32_t ms)
{
    return settings_.beep_ms = ms;
}
int32_t ReaderLibrary::SetDeodeTime(int32_t ms)
{
    return settings_.decode_delay_ms = ms;
}

void ReaderLibrary::GetDecodeString(char* buffer)
{
    if (buffer == nullptr) return;
    std::lock_guard lock(lifecycle_);
    // Without a device the caller gets an empty text, whatever results_ still holds.
    if (!capture_) {
        buffer[0] = '\0';
        return;
    }
    results_.Fetch(buffer);
}

int32_t ReaderLibrary::not_started()
{
    std::lock_guard lock(lifecycle_);
    return not_started_;
}

std::string ReaderLibrary::last_error()
{
    std::lock_guard lock(lifecycle_);
    return last_error_;
}

// Call without lifecycle_ held, since the sink runs host code on this thread. Notices go out in
// the order they were added.
void ReaderLibrary::Deliver(const NoticeList& notices)
{
    for (const auto& [owner, text] : notices) platform_.notices->Notice(owner, text);
}

}  // namespace pyxora
