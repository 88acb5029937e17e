// The platform of libpyxora-replay.so: one fake reader whose frames come from the PGM files named in
// PYXORA_REPLAY (separated by ':'), each shown once, centred on a light 640 x 480 YUYV frame. Its
// register writes are recorded (and appended to the file named in PYXORA_REPLAY_REGISTERS, if any).
// PYXORA_REPLAY_BUDGETS=off switches the decoders' time budgets off: a file shown to the reader then
// gives the same texts however busy the machine is (pyx-host --replay sets it).
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.h"
#include "decoders/standard.h"
#include "lib/process.h"

namespace pyxora {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr uint8_t kBackground = 0xF0;

// One byte per pixel, row after row without padding, so pixel (x, y) sits at y * width + x.
struct Gray {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Stops in front of the first character that is neither white space nor part of a comment, since
// peek does not consume it. At the end of the input the number extraction that follows fails.
bool SkipSpaceAndComments(std::istream& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string line;
            std::getline(in, line);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            in.get();
        } else {
            return static_cast<bool>(in);
        }
    }
}

// A binary PGM (P5) with a maximum value up to 255.
bool LoadPgm(const std::string& path, Gray* out)
{
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '5') return false;
    long w = 0, h = 0, maxval = 0;
    if (!SkipSpaceAndComments(in) || !(in >> w) || !SkipSpaceAndComments(in) || !(in >> h) ||
        !SkipSpaceAndComments(in) || !(in >> maxval))
        return false;
    // The limits keep the allocation below at 400,000,000 bytes or less, and a maximum value up to
    // 255 means one byte per sample.
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000 || maxval <= 0 || maxval > 255) return false;
    // Exactly one character is taken, because the first pixel may itself have the value of a white
    // space character.
    in.get();  // the single white space after the header
    out->width = static_cast<int32_t>(w);
    out->height = static_cast<int32_t>(h);
    out->pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!in.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size())))
        return false;
    if (maxval != 255) {
        // Stretches the samples to 0 .. 255: with a maximum of 15, a 7 becomes 7 * 255 / 15 = 119.
        // The minimum caps samples that exceed the stated maximum, which would otherwise wrap in
        // the cast.
        for (uint8_t& p : out->pixels) p = static_cast<uint8_t>(std::min<long>(255, p * 255L / maxval));
    }
    return true;
}

// The image centred on a light frame (cut to the frame when larger), as YUYV.
std::vector<uint8_t> ToYuyvFrame(const Gray& g)
{
    // YUYV takes two bytes per pixel: brightness at the even offsets, colour at the odd ones. The
    // colour value 0x80 is neutral, so the frame is plain grey.
    std::vector<uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 2);
    for (std::size_t i = 0; i < frame.size(); i += 2) {
        frame[i] = kBackground;
        frame[i + 1] = 0x80;
    }
    // The offset is negative for an image larger than the frame. A width of 700 gives x0 = -30, so
    // columns 0 .. 29 and 670 .. 699 fall outside and are skipped; a width of 100 starts at column
    // 270.
    const int32_t x0 = (kWidth - g.width) / 2;
    const int32_t y0 = (kHeight - g.height) / 2;
    for (int32_t y = 0; y < g.height; ++y) {
        const int32_t fy = y0 + y;
        if (fy < 0 || fy >= kHeight) continue;
        for (int32_t x = 0; x < g.width; ++x) {
            const int32_t fx = x0 + x;
            if (fx < 0 || fx >= kWidth) continue;
            // Writes the brightness byte alone and leaves the neutral colour byte beside it.
            frame[(static_cast<std::size_t>(fy) * kWidth + static_cast<std::size_t>(fx)) * 2] =
                g.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x)];
        }
    }
    return frame;
}

std::vector<std::string> ReplayFiles()
{
    std::vector<std::string> files;
    const char* list = std::getenv("PYXORA_REPLAY");
    if (list == nullptr) return files;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ':')) {
        // Empty items, as from a doubled or leading ':', are dropped.
        if (!item.empty()) files.push_back(item);
    }
    return files;
}

class ReplayCatalog : public DeviceCatalog {
public:
    std::vector<DeviceEntry> List() override
    {
        return {DeviceEntry{"replay", MakeDisplayName("0ac8", "ca01", "replay"), ""}};
    }
};

// Frames are loaded in full by Open and handed out in order by NextFrame. Wake may come from
// another thread, so mutex_ guards woken_ and next_.
class ReplayFrameSource : public FrameSource {
public:
    bool Open() override
    {
        for (const std::string& path : ReplayFiles()) {
            Gray g;
            if (LoadPgm(path, &g)) {
                frames_.push_back(ToYuyvFrame(g));
            } else {
                // An unreadable file is reported and skipped; the remaining files are still shown
                // and Open still succeeds.
                std::fprintf(stderr, "pyxora-replay: cannot read %s\n", path.c_str());
            }
        }
        return true;
    }
    bool CheckCapabilities() override { return true; }
    bool RequestFormat(int32_t, int32_t, uint32_t) override { return true; }
    bool ReadFormat(FrameFormat* f) override
    {
        *f = FrameFormat{kWidth, kHeight, kWidth * 2, kPixelFormatYuyv};
        return true;
    }
    bool MapBuffers() override { return true; }
    bool StartStreaming() override { return true; }
    FrameWait NextFrame(Frame* frame) override
    {
        std::unique_lock lock(mutex_);
        // A wake takes precedence over frames that are still left, so stopping does not wait for
        // the list to run out.
        if (!woken_ && next_ < frames_.size()) {
            const std::vector<uint8_t>& f = frames_[next_];
            // The frame points into frames_ without a copy. It stays valid because frames_ is not
            // changed after Open.
            frame->data = f.data();
            frame->bytes = f.size();
            // Spaces the frames about a thirtieth of a second apart in microseconds: the fourth
            // frame gets 3 * 33333 = 99999.
            frame->time_us = static_cast<int64_t>(next_) * 33333;
            frame->error = false;
            ++next_;
            return FrameWait::kFrame;
        }
        // With the files used up, the call blocks like a camera without new pictures until Wake.
        // The predicate also covers a Wake that came before the wait, and woken_ stays set, so
        // later calls return kStopped at once.
        cv_.wait(lock, [this] { return woken_; });
        return FrameWait::kStopped;
    }
    void Wake() override
    {
        {
            // The flag changes under the lock, so a waiter cannot miss it between testing the
            // predicate and going to sleep.
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }
    bool StopStreaming() override { return true; }
    void Close() override {}

private:
    std::vector<std::vector<uint8_t>> frames_;
    std::size_t next_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

class ReplayFrames : public FrameSourceFactory {
public:
    std::unique_ptr<FrameSource> Create(const DeviceEntry&) override { return std::make_unique<ReplayFrameSource>(); }
};

// Records each write; reads answer a chip id of 0x3451.
class RecordingTransport : public RegisterTransport {
public:
    int32_t Set(const uint8_t d[4]) override
    {
        // The address arrives low byte first: 0x0B, 0xB0 gives 0xB00B. It is kept for reads too,
        // because Get is not told which register is meant.
        last_address_ = static_cast<uint16_t>(d[1] | (d[2] << 8));
        if (d[0] == 0x20) {
            if (const char* path = std::getenv("PYXORA_REPLAY_REGISTERS")) {
                // Opened in append mode and closed for each write, so a line is in the file as
                // soon as Set returns. Switching the LED on adds B02A<-22.
                if (FILE* f = std::fopen(path, "a")) {
                    std::fprintf(f, "%04X<-%02X\n", last_address_, d[3]);
                    std::fclose(f);
                }
            }
        }
        return 0;
    }
    int32_t Get(uint8_t d[4]) override
    {
        // The two halves of the chip id have all bits of 0x3450, so beeper writes are recorded
        // under kRegBeeperA. Other registers read as 0.
        d[3] = last_address_ == 0xB00B ? 0x34 : last_address_ == 0xB00A ? 0x51 : 0;
        return 0;
    }

private:
    uint16_t last_address_ = 0;
};

class ReplayRegisters : public RegisterTransportFactory {
public:
    std::unique_ptr<RegisterTransport> Open(const DeviceEntry&) override
    {
        return std::make_unique<RecordingTransport>();
    }
};

}  // namespace

Platform MakeProcessPlatform(const std::shared_ptr<MessageHub>& hub, const std::shared_ptr<NoticeRelay>& relay)
{
    Platform p;
    p.catalog = std::make_shared<ReplayCatalog>();
    p.frames = std::make_shared<ReplayFrames>();
    p.registers = std::make_shared<ReplayRegisters>();
    p.sleeper = std::make_shared<RealSleeper>();
    p.host = hub;
    p.notices = relay;
    p.decoders = StandardDecoderSet();
    const char* budgets = std::getenv("PYXORA_REPLAY_BUDGETS");
    // Budgets stay on when the variable is unset or holds anything other than exactly "off".
    SetDecodeBudgets(budgets == nullptr || std::string(budgets) != "off");
    return p;
}

}  // namespace pyxora
