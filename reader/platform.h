// The seams between the reader core and the machine: device catalogue, frame source, register
// transport, sleeper, host channel and notice sink, and the decoder set. The shared library wires the
// Linux implementations; tests wire recording fakes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decode/module.h"
#include "pyxora.h"

namespace pyxora {

// ---- Device catalogue --------------------------------------------------------------------------

// One video capture node as the catalogue sees it.
struct DeviceEntry {
    std::string node;          // device node to open, e.g. /dev/video0
    std::string display_name;  // text holding the USB ids, searched for the reader's ids
    std::string usb_path;      // sysfs folder of the parent USB device ("" when unknown)
};

class DeviceCatalog {
public:
    virtual ~DeviceCatalog() = default;
    // The readable capture nodes in their order; unreadable nodes are left out.
    virtual std::vector<DeviceEntry> List() = 0;
};

// ---- Frame source ------------------------------------------------------------------------------

inline constexpr uint32_t kPixelFormatYuyv = 0x56595559u;  // 'YUYV'

struct FrameFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes_per_line = 0;
    uint32_t pixel_format = 0;
};

struct Frame {
    const uint8_t* data = nullptr;
    std::size_t bytes = 0;  // bytes used
    int64_t time_us = 0;
    bool error = false;  // the driver flagged the buffer as damaged
};

enum class FrameWait {
    kFrame,    // `frame` is valid until the next call
    kStopped,  // Wake() was called
    kEnded,    // the device is gone; capture ends quietly
};

// The steps of opening a capture node, in order. Each returns false on failure.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool Open() = 0;               // open the node
    virtual bool CheckCapabilities() = 0;  // a streaming capture node
    virtual bool RequestFormat(int32_t width, int32_t height, uint32_t pixel_format) = 0;
    virtual bool ReadFormat(FrameFormat* format) = 0;
    virtual bool MapBuffers() = 0;
    virtual bool StartStreaming() = 0;
    // Blocks for the newest frame. Older frames waiting meanwhile are given back unseen.
    virtual FrameWait NextFrame(Frame* frame) = 0;
    // Makes a blocked or later NextFrame return kStopped; callable from any thread.
    virtual void Wake() = 0;
    virtual bool StopStreaming() = 0;
    virtual void Close() = 0;
};

class FrameSourceFactory {
public:
    virtual ~FrameSourceFactory() = default;
    virtual std::unique_ptr<FrameSource> Create(const DeviceEntry& device) = 0;
};

// ---- Register transport ------------------------------------------------------------------------

// One channel to the reader's vendor extension unit. Each call moves 4 bytes; the result is 0 or a
// negative errno.
class RegisterTransport {
public:
    virtual ~RegisterTransport() = default;
    virtual int32_t Set(const uint8_t data[4]) = 0;
    virtual int32_t Get(uint8_t data[4]) = 0;
};

class RegisterTransportFactory {
public:
    virtual ~RegisterTransportFactory() = default;
    // Null when the reader's register interface cannot be reached.
    virtual std::unique_ptr<RegisterTransport> Open(const DeviceEntry& device) = 0;
};

// ---- Waiting -----------------------------------------------------------------------------------

// Raised once by a release; every later wait through it returns at once.
class Interrupt {
public:
    void Raise();
    bool Raised() const;
    // Waits up to `ms` milliseconds; returns early when raised.
    void WaitFor(int64_t ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Waits max(0, ms) milliseconds unless `interrupt` is raised.
    virtual void Sleep(int32_t ms, Interrupt& interrupt) = 0;
};

class RealSleeper : public Sleeper {
public:
    void Sleep(int32_t ms, Interrupt& interrupt) override;
};

// ---- Host side ---------------------------------------------------------------------------------

class HostChannel {
public:
    virtual ~HostChannel() = default;
    // Queues a message for `hwnd`; false when it was dropped (token 0, queue full). The caller then
    // still owns whatever wParam points to.
    virtual bool Post(PyxHwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void Notice(PyxHwnd owner, const char* utf8_text) = 0;
};

// ---- Everything together -----------------------------------------------------------------------

struct Platform {
    std::shared_ptr<DeviceCatalog> catalog;
    std::shared_ptr<FrameSourceFactory> frames;
    std::shared_ptr<RegisterTransportFactory> registers;
    std::shared_ptr<Sleeper> sleeper;
    std::shared_ptr<HostChannel> host;
    std::shared_ptr<NoticeSink> notices;
    DecoderSet decoders;
};

}  // namespace pyxora
