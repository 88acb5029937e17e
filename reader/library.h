// The library's state and the behaviour behind its exports.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture.h"
#include "platform.h"

namespace pyxora {

// Holds the settings, the result store and at most one capture object for the exported calls.
// Copying is deleted, so each instance keeps its own locks and capture object. lifecycle_ covers
// starting and releasing, while interrupt_ has a mutex of its own.
class ReaderLibrary {
public:
    explicit ReaderLibrary(Platform platform);
    ~ReaderLibrary();
    ReaderLibrary(const ReaderLibrary&) = delete;
    ReaderLibrary& operator=(const ReaderLibrary&) = delete;

    PyxHwnd GetAppHandle(PyxHwnd hwnd);
    int32_t GetDevice();
    uint8_t StartDevice();
    void ReleaseDevice();
    void ReleaseLostDevice();
    int32_t SetLed(int32_t on);
    int32_t SetBeep(int32_t on);
    void SoundLong();
    int32_t setQRable(int32_t on);
    int32_t setDMable(int32_t on);
    int32_t setHXable(int32_t on);
    int32_t setBarcode(int32_t on);
    int32_t SetBeepTime(int32_t ms);
    int32_t SetDeodeTime(int32_t ms);
    void GetDecodeString(char* buffer);

    // For tests and diagnostics.
    int32_t not_started();
    std::string last_error();
    // Borrowed pointer, null while capture_ is empty. It dangles once capture_ is reset or
    // replaced, and no lock is taken here.
    CaptureDevice* capture() { return capture_.get(); }
    const ReaderSettings& settings() const { return settings_; }

private:
    void Release(bool touch_reader);
    void RaiseInterrupt();
    void Deliver(const NoticeList& notices);

    Platform platform_;
    ReaderSettings settings_;
    ResultStore results_;
    std::mutex lifecycle_;  // start, releases, LED/beeper exports, GetDecodeString's existence test
    // Declared after platform_, settings_ and results_, so it is destroyed before them.
    std::unique_ptr<CaptureDevice> capture_;
    int32_t not_started_ = 1;
    std::string last_error_;
    std::mutex interrupt_mutex_;
    // Shared, so a holder of a copy keeps the object alive after this pointer changes.
    std::shared_ptr<Interrupt> interrupt_;  // the current capture object's
};

}  // namespace pyxora
