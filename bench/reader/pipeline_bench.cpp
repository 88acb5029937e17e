// The frame pipeline's own cost per 640 x 480 frame with no decoder present: the active-state write,
// the luma extraction and, with the Han Xin switch on (arg 1), the scratch copy it decodes from. The
// pause after each frame is a no-op here.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "library.h"

namespace {

using namespace pyxora;

class OneReader : public DeviceCatalog {
public:
    std::vector<DeviceEntry> List() override { return {{"bench", "@bench:usb#vid_0ac8&pid_ca01#bench", ""}}; }
};

// Streams nothing on its own: the benchmark feeds BufferCB directly.
class IdleSource : public FrameSource {
public:
    bool Open() override { return true; }
    bool CheckCapabilities() override { return true; }
    bool RequestFormat(int32_t, int32_t, uint32_t) override { return true; }
    bool ReadFormat(FrameFormat* f) override
    {
        *f = FrameFormat{640, 480, 1280, kPixelFormatYuyv};
        return true;
    }
    bool MapBuffers() override { return true; }
    bool StartStreaming() override { return true; }
    FrameWait NextFrame(Frame*) override
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a Wake that came before the wait. The flag is
        // never cleared, so later calls return kStopped at once.
        cv_.wait(lock, [this] { return woken_; });
        return FrameWait::kStopped;
    }
    void Wake() override
    {
        {
            // The flag changes under the mutex, so it cannot slip in between the waiter's check
            // and its sleep, which would lose the notification. The lock is released before
            // notify_all, so the woken thread need not wait for it.
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }
    bool StopStreaming() override { return true; }
    void Close() override {}

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

class IdleSources : public FrameSourceFactory {
public:
    std::unique_ptr<FrameSource> Create(const DeviceEntry&) override { return std::make_unique<IdleSource>(); }
};

class NullTransport : public RegisterTransport {
public:
    int32_t Set(const uint8_t*) override { return 0; }
    int32_t Get(uint8_t*) override { return 0; }
};

class NullRegisters : public RegisterTransportFactory {
public:
    std::unique_ptr<RegisterTransport> Open(const DeviceEntry&) override { return std::make_unique<NullTransport>(); }
};

class NoWait : public Sleeper {
public:
    void Sleep(int32_t, Interrupt&) override {}
};

class NullHost : public HostChannel, public NoticeSink {
public:
    bool Post(PyxHwnd, uint32_t, uintptr_t, intptr_t) override { return false; }
    void Notice(PyxHwnd, const char*) override {}
};

void BM_BufferCBNoDecoder(benchmark::State& state)
{
    Platform p;
    p.catalog = std::make_shared<OneReader>();
    p.frames = std::make_shared<IdleSources>();
    p.registers = std::make_shared<NullRegisters>();
    p.sleeper = std::make_shared<NoWait>();
    // One object fills both the host and the notice role, and the two pointers share its
    // ownership.
    auto host = std::make_shared<NullHost>();
    p.host = host;
    p.notices = host;
    ReaderLibrary lib(std::move(p));
    lib.setHXable(static_cast<int32_t>(state.range(0)));
    if (lib.StartDevice() != 1) {
        state.SkipWithError("start failed");
        return;
    }
    std::vector<uint8_t> frame(1280 * 480);
    // The bytes climb in steps of 7 and wrap at 256: index 37 gives 259, stored as 3. A row is 5 *
    // 256 bytes, so each row starts at 0 again and all rows are alike.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.capture()->BufferCB(0, frame.data(), frame.size()));
        benchmark::ClobberMemory();
    }
    // One item is one frame, so the reported rate is frames per second.
    state.SetItemsProcessed(state.iterations());
    lib.ReleaseDevice();
}
BENCHMARK(BM_BufferCBNoDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
