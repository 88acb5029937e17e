// Recording fakes for the reader's seams, shared by the top-level reader tests.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "decode/module.h"
#include "platform.h"

namespace pyxora::testing {

// One ordered log of everything the fakes saw.
class Trace {
public:
    // Locked because the capture thread and the test thread both log here; the order of events is
    // the order in which they got the mutex.
    void Add(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        // Returns a copy, so a test can walk it while other threads go on adding.
        return events_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Events starting with `prefix`, in order.
    std::vector<std::string> With(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Filters a snapshot without holding mutex_. Taking the lock here first would deadlock,
        // since Events locks the same non-recursive mutex.
        for (const auto& e : Events()) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Upper-case hex padded with zeros to at least `digits` places: Hex(0x2A, 4) gives "002A". A wider
// value is not cut to `digits`.
inline std::string Hex(unsigned v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

class FakeCatalog : public DeviceCatalog {
public:
    std::vector<DeviceEntry> entries;
    std::vector<DeviceEntry> List() override { return entries; }
};

inline DeviceEntry ReaderEntry()
{
    return {"/dev/video0", "@device:v4l:usb#vid_0ac8&pid_ca01#video0", ""};
}

// Writes are logged as "B02A<-22"; reads answer from `values`.
class FakeTransport : public RegisterTransport {
public:
    // fail_code is a pointer so that a test can make an already open transport fail or recover.
    // The values are a copy, so later edits to the factory's list reach only transports opened
    // afterwards.
    FakeTransport(Trace& trace, int32_t* fail_code, std::vector<std::pair<uint16_t, uint8_t>> values)
        : trace_(trace), fail_code_(fail_code), values_(std::move(values))
    {}
    int32_t Set(const uint8_t d[4]) override
    {
        // Fails before anything is logged or last_ changes, so a refused request leaves no trace
        // event.
        if (*fail_code_ != 0) return *fail_code_;
        // The address comes low byte first: d[1] = 0x2A and d[2] = 0xB0 give 0xB02A. With d[0] =
        // 0x20 and d[3] = 0x22 the event is "reg B02A<-22"; another d[0] logs a read and the
        // address stays in last_ for Get.
        last_ = static_cast<uint16_t>(d[1] | (d[2] << 8));
        if (d[0] == 0x20)
            trace_.Add("reg " + Hex(last_, 4) + "<-" + Hex(d[3], 2));
        else
            trace_.Add("read " + Hex(last_, 4));
        return 0;
    }
    int32_t Get(uint8_t d[4]) override
    {
        if (*fail_code_ != 0) return *fail_code_;
        // Answers for the address of the last Set, so Set must come first. An unlisted address
        // leaves d[3] as the caller had it, and with duplicates the last entry wins.
        for (const auto& [a, v] : values_) {
            if (a == last_) d[3] = v;
        }
        return 0;
    }

private:
    Trace& trace_;
    int32_t* fail_code_;
    std::vector<std::pair<uint16_t, uint8_t>> values_;
    uint16_t last_ = 0;
};

class FakeRegisters : public RegisterTransportFactory {
public:
    explicit FakeRegisters(Trace& trace) : trace_(trace) {}
    int32_t fail_code = 0;
    std::vector<std::pair<uint16_t, uint8_t>> values{{0xB00B, 0x34}, {0xB00A, 0x51}};
    std::unique_ptr<RegisterTransport> Open(const DeviceEntry&) override
    {
        // The transport keeps pointers into this factory and its trace, so both must outlive it.
        return std::make_unique<FakeTransport>(trace_, &fail_code, values);
    }

private:
    Trace& trace_;
};

// Names the one setup step that reports failure; the other steps still succeed.
enum class FailAt { kNone, kOpen, kCapabilities, kReadFormat, kMapBuffers, kStart };

// Hands out the queued frames, then waits for Wake (or reports the device gone).
class FakeFrameSource : public FrameSource {
public:
    // State shared by the test and the sources made from one factory. It outlives each source, so
    // the counters can be read after a source is gone. A test that queues frames while a source
    // waits must hold the mutex and then notify cv.
    struct Shared {
        Trace* trace = nullptr;
        // 1280 bytes per line is 640 pixels at two bytes each, so the default rows have no
        // padding.
        FrameFormat format{640, 480, 1280, kPixelFormatYuyv};
        FailAt fail = FailAt::kNone;
        // Decides what an empty queue means: false blocks until a frame or Wake arrives, true
        // reports kEnded.
        bool end_after_frames = false;
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::vector<uint8_t>> frames;
        // Counts frames the consumer is finished with, not frames handed out.
        std::size_t delivered = 0;
        int opened = 0;
        int live = 0;  // sources created and not yet destroyed
    };
    explicit FakeFrameSource(Shared& s) : s_(s)
    {
        std::lock_guard lock(s_.mutex);
        ++s_.live;
    }
    ~FakeFrameSource() override
    {
        std::lock_guard lock(s_.mutex);
        --s_.live;
    }
    bool Open() override
    {
        s_.trace->Add("source open");
        ++s_.opened;
        return s_.fail != FailAt::kOpen;
    }
    bool CheckCapabilities() override { return s_.fail != FailAt::kCapabilities; }
    bool RequestFormat(int32_t, int32_t, uint32_t) override { return false; }  // refused: ignored
    bool ReadFormat(FrameFormat* f) override
    {
        *f = s_.format;
        return s_.fail != FailAt::kReadFormat;
    }
    bool MapBuffers() override { return s_.fail != FailAt::kMapBuffers; }
    bool StartStreaming() override { return s_.fail != FailAt::kStart; }
    // Asking for the next frame is taken as proof that the previous one was processed. After one
    // frame is handed out, `delivered` is still 0; it becomes 1 when the consumer comes back.
    FrameWait NextFrame(Frame* frame) override
    {
        std::unique_lock lock(s_.mutex);
        if (!current_.empty()) {
            ++s_.delivered;
            s_.cv.notify_all();
        }
        s_.cv.wait(lock, [this] { return woken_ || !s_.frames.empty() || s_.end_after_frames; });
        // Tested before the queue, so a stop wins over frames still waiting. woken_ is not reset,
        // so later calls on this source stop as well.
        if (woken_) {
            s_.trace->Add("source stopped");  // the capture thread is on its way out
            return FrameWait::kStopped;
        }
        if (s_.frames.empty()) return FrameWait::kEnded;
        // The source keeps the bytes in current_, so frame->data holds only until the next frame
        // replaces them or the source is destroyed.
        current_ = std::move(s_.frames.front());
        s_.frames.pop_front();
        frame->data = current_.data();
        frame->bytes = current_.size();
        frame->error = false;
        return FrameWait::kFrame;
    }
    void Wake() override
    {
        s_.trace->Add("source wake");
        {
            // woken_ changes under the mutex that NextFrame waits with; otherwise the notify could
            // fall between its check and its sleep and be lost.
            std::lock_guard lock(s_.mutex);
            woken_ = true;
        }
        s_.cv.notify_all();
    }
    bool StopStreaming() override { return true; }
    void Close() override { s_.trace->Add("source close"); }

private:
    Shared& s_;
    std::vector<uint8_t> current_;
    bool woken_ = false;
};

class FakeFrames : public FrameSourceFactory {
public:
    FakeFrameSource::Shared shared;
    std::unique_ptr<FrameSource> Create(const DeviceEntry&) override
    {
        return std::make_unique<FakeFrameSource>(shared);
    }
};

// Records each wait as "sleep N" and returns at once.
class FakeSleeper : public Sleeper {
public:
    explicit FakeSleeper(Trace& trace) : trace_(trace) {}
    // The Interrupt is ignored, as there is no wait to cut short.
    void Sleep(int32_t ms, Interrupt&) override { trace_.Add("sleep " + std::to_string(ms)); }

private:
    Trace& trace_;
};

struct Posted {
    PyxHwnd hwnd;
    uint32_t message;
    // Raw message value; for message 0x7B it is the address of malloc'd text that RecordingHost
    // frees.
    uintptr_t wparam;
    intptr_t lparam;
    std::string text;  // copy of the text at posting time
};

// Keeps each posted message (and frees its text at the end); `refuse` drops posts.
class RecordingHost : public HostChannel {
public:
    explicit RecordingHost(Trace& trace) : trace_(trace) {}
    ~RecordingHost() override
    {
        // Frees through `posts` only. Snapshots copy the same wparam addresses, so their holders
        // must not free them or read through them after the host is gone; `text` stays valid.
        for (const auto& p : posts) {
            if (p.message == 0x7B) std::free(reinterpret_cast<void*>(p.wparam));
        }
    }
    bool refuse = false;
    std::vector<Posted> posts;
    bool Post(PyxHwnd hwnd, uint32_t message, uintptr_t w, intptr_t l) override
    {
        std::lock_guard lock(mutex_);
        // Logged before the refusal test, so refused posts show up in the trace too.
        trace_.Add("post " + Hex(message, 2));
        // A refused post is not stored, so the destructor will not free its text.
        if (refuse || hwnd == 0) return false;
        const char* t = reinterpret_cast<const char*>(w);
        // Copies exactly l bytes, so a NUL inside the text survives in the copy. A non-zero w must
        // therefore point to at least l readable bytes, whatever the message.
        posts.push_back({hwnd, message, w, l, t != nullptr ? std::string(t, static_cast<std::size_t>(l)) : ""});
        return true;
    }
    std::vector<Posted> Snapshot()
    {
        std::lock_guard lock(mutex_);
        return posts;
    }

private:
    Trace& trace_;
    std::mutex mutex_;
};

class RecordingNotices : public NoticeSink {
public:
    explicit RecordingNotices(Trace& trace) : trace_(trace) {}
    void Notice(PyxHwnd owner, const char* text) override
    {
        trace_.Add(std::string("notice ") + std::to_string(owner) + " " + text);
    }

private:
    Trace& trace_;
};

// ---- Fake decoder modules ----------------------------------------------------------------------

// What one fake module does on Decode. Slot numbers: 0 linear, 1 QR, 2 Han Xin, 3 DataMatrix.
struct FakeModuleState {
    // Must be set through ResetFakeModules before Decode runs, which logs through it
    // unconditionally.
    Trace* trace = nullptr;
    const char* name = "";
    // Returned by Decode as it stands; a negative code yields no result even when `text` is set.
    int32_t code = -2;
    std::optional<std::string> text;  // nullopt: success without a result
    bool binarise = false;            // writes 0/255 over its input
    std::vector<uint8_t> seen;        // the image it received
    int calls = 0;
};

// The module functions are plain static functions, so their state sits in globals shared by the
// whole test program and has to be reset for each test.
inline FakeModuleState g_fake_modules[4];

// Each N gives a separate set of functions and a separate table tied to slot N of g_fake_modules.
// Decode finds its state through N and ignores the handle.
template<int N>
struct FakeModule {
    static DecoderHandle Create(int32_t) { return &g_fake_modules[N]; }
    static int32_t Destroy(DecoderHandle) { return 0; }
    static int32_t Decode(DecoderHandle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t*)
    {
        FakeModuleState& s = g_fake_modules[N];
        ++s.calls;
        s.trace->Add(std::string("decode ") + s.name);
        const std::size_t n = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        // Copied before binarising, so `seen` shows the pixels as they arrived. If an earlier
        // module binarised the same buffer, its 0/255 values appear here.
        s.seen.assign(image->pixels, image->pixels + n);
        if (s.binarise) {
            // The split is at 128: 127 becomes 0 and 128 becomes 255, written into the caller's
            // buffer.
            for (std::size_t i = 0; i < n; ++i) image->pixels[i] = image->pixels[i] < 128 ? 0 : 255;
        }
        // Both early exits leave *results untouched.
        if (s.code < 0 || !s.text) return s.code;
        DecodeResult* r = AllocDecodeResults(1);
        // The length is passed explicitly, so text with a NUL inside is handed over whole.
        SetDecodeResultText(r, s.text->data(), s.text->size(), 0);
        *results = r;
        return s.code;
    }
    static int32_t Free(DecodeResult* r, int32_t count) { return FreeDecodeResults(r, count); }
    static const DecoderModule* Table()
    {
        static const DecoderModule table{kDecoderModuleMagic,
                                         N,
                                         2,
                                         2,
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         &Create,
                                         &Destroy,
                                         nullptr,
                                         &Decode,
                                         &Free,
                                         nullptr};
        return &table;
    }
};

// The slot numbers here must match the order of names in ResetFakeModules, or trace events would
// carry the wrong decoder's name.
inline DecoderSet FakeDecoderSet()
{
    DecoderSet set;
    set.linear = FakeModule<0>::Table();
    set.qr = FakeModule<1>::Table();
    set.hanxin = FakeModule<2>::Table();
    set.datamatrix = FakeModule<3>::Table();
    return set;
}

inline void ResetFakeModules(Trace& trace)
{
    const char* names[4] = {"linear", "qr", "hanxin", "dm"};
    for (int i = 0; i < 4; ++i) {
        // Assigning a fresh state drops the code, text, seen image and call count left by an
        // earlier test.
        g_fake_modules[i] = FakeModuleState{};
        g_fake_modules[i].trace = &trace;
        g_fake_modules[i].name = names[i];
    }
}

// A YUYV frame whose Y bytes count up (x + 3y) and whose chroma bytes are 0x80.
inline std::vector<uint8_t> YuyvFrame(int width, int height, int bytes_per_line)
{
    // Bytes past 2 * width in a row keep 0xEE, so padding copied by mistake stands out.
    // bytes_per_line must be at least 2 * width, or rows overlap and the last one runs past the
    // buffer.
    std::vector<uint8_t> f(static_cast<std::size_t>(bytes_per_line) * static_cast<std::size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum wraps at 256: x = 250, y = 3 gives 259, stored as 3.
            f[static_cast<std::size_t>(y * bytes_per_line + 2 * x)] = static_cast<uint8_t>(x + 3 * y);
            f[static_cast<std::size_t>(y * bytes_per_line + 2 * x + 1)] = 0x80;
        }
    }
    return f;
}

// A platform wired entirely to fakes that share one trace.
struct FakePlatform {
    // Declared first because the fakes below take a reference to it while being built. They keep
    // that reference, so this object must outlive any Platform made from it.
    Trace trace;
    std::shared_ptr<FakeCatalog> catalog = std::make_shared<FakeCatalog>();
    std::shared_ptr<FakeFrames> frames = std::make_shared<FakeFrames>();
    std::shared_ptr<FakeRegisters> registers = std::make_shared<FakeRegisters>(trace);
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(trace);
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(trace);
    std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>(trace);

    FakePlatform()
    {
        frames->shared.trace = &trace;
        // Points the global modules at this trace, so with two FakePlatforms alive the decode
        // events go to the newer one.
        ResetFakeModules(trace);
    }
    // The Platform shares these fakes rather than copying them, so a test can still steer and
    // inspect them after handing it over. With real_sleeper the waits are real and no "sleep"
    // events are logged.
    Platform Make(bool real_sleeper = false)
    {
        Platform p;
        p.catalog = catalog;
        p.frames = frames;
        p.registers = registers;
        p.sleeper = real_sleeper ? std::shared_ptr<Sleeper>(std::make_shared<RealSleeper>()) : sleeper;
        p.host = host;
        p.notices = notices;
        p.decoders = FakeDecoderSet();
        return p;
    }
};

}  // namespace pyxora::testing
