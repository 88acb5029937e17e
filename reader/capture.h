// The capture object: finds the reader, opens its frame stream and runs the frame pipeline on the
// capture thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform.h"
#include "registers.h"

namespace pyxora {

inline constexpr int32_t kEPointer = static_cast<int32_t>(0x80004003u);
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);

inline constexpr int32_t kMaxFrameWidth = 640;
inline constexpr int32_t kMaxFrameHeight = 480;
inline constexpr std::size_t kResultBufferSize = 2000;
inline constexpr int32_t kFramePauseMs = 50;

inline constexpr const char* kNoticeStarted = "设备已启动!";
inline constexpr const char* kNoticeInitFailed = "设备初始化失败!";
inline constexpr const char* kNoticeNoReader = "没有找到TX904识读设备!";

// Settings written by the exports and read once per frame by the pipeline.
struct ReaderSettings {
    std::atomic<PyxHwnd> host{0};
    std::atomic<int32_t> qr{0};
    std::atomic<int32_t> datamatrix{0};
    std::atomic<int32_t> hanxin{0};
    std::atomic<int32_t> linear{0};
    std::atomic<int32_t> beep_ms{0};
    std::atomic<int32_t> decode_delay_ms{0};
};

// The last decoded text, fetched once by the host.
class ResultStore {
public:
    // Stores up to 1999 bytes of `text` (null: an empty text) and raises the new flag.
    void Store(const char* text, std::size_t length);
    // Copies the unfetched text and a NUL, or stored length + 1 zero bytes.
    void Fetch(char* out);
    void ClearBuffer();
    int32_t stored_length();

private:
    std::mutex mutex_;
    char buffer_[kResultBufferSize] = {};
    int32_t stored_length_ = 0;
    uint8_t new_flag_ = 0;
};

// Notices gathered under the library's lock and delivered after it is left.
using NoticeList = std::vector<std::pair<PyxHwnd, const char*>>;

struct VideoRect {
    int32_t left, top, right, bottom;
};

class CaptureDevice {
public:
    CaptureDevice(Platform& platform, ReaderSettings& settings, ResultStore& results);
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    // 0 on success, else a failure code with a text in `error_text` when the step has one.
    int32_t BuildCaptureGraph(PyxHwnd owner, const VideoRect& rect, std::string* error_text, NoticeList* notices);
    int32_t FindReaderDevice(std::string* error_text, NoticeList* notices);
    // Ends the capture thread and the stream; 1 when stopped.
    int32_t StopCapture();
    void TearDownGraph();
    bool ExtractLuma(const uint8_t* frame, int32_t width, int32_t height, std::size_t byte_count);
    // The frame pipeline; kEPointer for a frame it cannot use, else 1.
    int32_t BufferCB(double sample_time, const uint8_t* frame, std::size_t byte_count, bool damaged = false);

    ReaderRegisters& registers() { return registers_; }
    bool found() const { return found_; }
    void clear_found() { found_ = false; }
    std::atomic<int32_t>& led_state() { return led_state_; }
    std::atomic<int32_t>& beeper_state() { return beeper_state_; }
    const std::shared_ptr<Interrupt>& interrupt() const { return interrupt_; }
    int32_t frame_width() const { return width_; }
    int32_t frame_height() const { return height_; }
    const uint8_t* luma() const { return luma_.get(); }

private:
    void CaptureLoop();
    void Report(char* text, std::size_t length, PyxHwnd host, int32_t beep_ms);
    void Beep(int32_t on);
    void Fail(std::string* error_text, const char* text);

    Platform& platform_;
    ReaderSettings& settings_;
    ResultStore& results_;
    ReaderRegisters registers_;
    std::shared_ptr<Interrupt> interrupt_ = std::make_shared<Interrupt>();
    bool found_ = false;
    std::atomic<int32_t> led_state_{0};
    std::atomic<int32_t> beeper_state_{0};
    DeviceEntry device_;
    std::unique_ptr<FrameSource> source_;
    std::thread thread_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bytes_per_line_ = 0;
    std::unique_ptr<uint8_t[]> luma_;
    std::unique_ptr<uint8_t[]> scratch_;
};

}  // namespace pyxora
