/*
 * Runs ReaderLibrary against fakes of the catalogue, frame source, registers, host and notices,
 * and judges it by the ordered event trace they write. A test adjusts the fakes, gets the library,
 * often clears the trace to drop the setup's events, and compares what follows. StartDevice
 * searches the catalogue, builds a capture object and greets through register writes.
 * ReleaseDevice stops the capture thread before it writes the closing values, while
 * ReleaseLostDevice writes none. The last two tests let frames flow through the capture thread, to
 * cut a long delay short and to call the exports from several threads at once.
 */
#include "library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "catalog.h"
#include "fakes.h"

namespace pyxora {
namespace {

using testing::FailAt;
using testing::FakePlatform;
using Events = std::vector<std::string>;

constexpr PyxHwnd kHost = 77;

// Keeps the events that start with one of the prefixes, in their original order, so a test can
// ignore unrelated events and still check the sequence.
Events Only(const Events& all, std::initializer_list<const char*> prefixes)
{
    Events out;
    for (const auto& e : all) {
        for (const char* p : prefixes) {
            if (e.rfind(p, 0) == 0) {
                out.push_back(e);
                // Without the break, an event matching two prefixes would be listed twice.
                break;
            }
        }
    }
    return out;
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { fakes_.catalog->entries = {testing::ReaderEntry()}; }
    // Builds the library on first use, so a test can still change the catalogue beforehand. The
    // real_sleeper argument counts only in that first call; later calls return the same object.
    ReaderLibrary& Lib(bool real_sleeper = false)
    {
        if (!lib_) {
            lib_ = std::make_unique<ReaderLibrary>(fakes_.Make(real_sleeper));
            lib_->GetAppHandle(kHost);
        }
        return *lib_;
    }
    Events Trace() { return fakes_.trace.Events(); }

    FakePlatform fakes_;
    std::unique_ptr<ReaderLibrary> lib_;
};

TEST_F(LibraryTest, EnableSettersKeepTheLowByte)
{
    ReaderLibrary& lib = Lib();
    int32_t (ReaderLibrary::*setters[])(int32_t) = {&ReaderLibrary::setQRable, &ReaderLibrary::setDMable,
                                                    &ReaderLibrary::setHXable, &ReaderLibrary::setBarcode};
    // Pairs of input and expected result under a mask of 0xFF: 0x1FF gives 255, 0x100 gives 0, and
    // -1, with all bits set, gives 255.
    const std::pair<int32_t, int32_t> cases[] = {{0x101, 1}, {0x100, 0}, {0x1FF, 255}, {-1, 255}, {0, 0}};
    for (auto setter : setters) {
        for (const auto& [in, out] : cases) EXPECT_EQ((lib.*setter)(in), out) << in;
    }
    // The two time setters are not masked: negative and very large values come back whole.
    EXPECT_EQ(lib.SetBeepTime(-5), -5);
    EXPECT_EQ(lib.settings().beep_ms.load(), -5);
    EXPECT_EQ(lib.SetDeodeTime(INT_MAX), INT_MAX);
}

TEST(SleeperTest, NegativeWaitsNothingAndRaisedInterruptCutsAnyWait)
{
    RealSleeper sleeper;
    Interrupt quiet;
    const auto t0 = std::chrono::steady_clock::now();
    sleeper.Sleep(-5, quiet);
    sleeper.Sleep(INT_MIN, quiet);
    Interrupt raised;
    // Raised before the sleep begins, so the interrupt must be seen as a state and not only as a
    // wake-up. INT_MAX milliseconds would otherwise last over 24 days.
    raised.Raise();
    sleeper.Sleep(INT_MAX, raised);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(LibraryTest, DecodeStringBeforeAnyCapture)
{
    char buf[2000];
    // The fill pattern exposes any write past the terminator: only byte 0 may change.
    std::memset(buf, 0xAA, sizeof buf);
    Lib().GetDecodeString(buf);
    EXPECT_EQ(buf[0], 0);
    for (std::size_t i = 1; i < sizeof buf; ++i) ASSERT_EQ(static_cast<uint8_t>(buf[i]), 0xAA) << i;
    Lib().GetDecodeString(nullptr);  // ignored
}

TEST_F(LibraryTest, NoReaderGivesNoticeAndMissingMessage)
{
    fakes_.catalog->entries.clear();
    ReaderLibrary& lib = Lib();
    EXPECT_EQ(lib.StartDevice(), 0);
    // The message is posted before the notice, and the absence of read, reg and source events
    // shows that no device was touched.
    EXPECT_EQ(Only(Trace(), {"notice", "post", "reg", "read", "source"}),
              (Events{"post 7C", "notice 77 没有找到TX904识读设备!"}));
    EXPECT_EQ(lib.last_error(), "No video capture device was detected.");
    EXPECT_NE(lib.not_started(), 0);

    // A second start searches again; a catalogue without the reader gives the notice but no text.
    fakes_.trace.Clear();
    // This catalogue is not empty but its one entry is not the reader, which is why last_error
    // ends up empty here and not with the text of the first start.
    fakes_.catalog->entries = {{"/dev/video0", "@device:v4l:usb#vid_046d&pid_0825#video0", ""}};
    EXPECT_EQ(lib.StartDevice(), 0);
    EXPECT_EQ(Trace(), (Events{"post 7C", "notice 77 没有找到TX904识读设备!"}));
    EXPECT_EQ(lib.last_error(), "");
    // One message from each of the two failed starts.
    EXPECT_EQ(fakes_.host->Snapshot().size(), 2u);
    EXPECT_EQ(fakes_.host->Snapshot()[0].message, 0x7Cu);
    EXPECT_EQ(lib.GetDevice(), -1);
}

TEST_F(LibraryTest, NoVideoClassFolder)
{
    Platform p = fakes_.Make();
    // A folder that does not exist must behave like a catalogue without the reader: -1 from
    // GetDevice, and from StartDevice the same message and notice.
    p.catalog = std::make_shared<SysfsDeviceCatalog>("/nonexistent/pyxora/video4linux");
    ReaderLibrary lib(std::move(p));
    lib.GetAppHandle(kHost);
    EXPECT_EQ(lib.GetDevice(), -1);
    EXPECT_EQ(lib.StartDevice(), 0);
    EXPECT_EQ(Trace(), (Events{"post 7C", "notice 77 没有找到TX904识读设备!"}));
}

TEST_F(LibraryTest, GetDeviceOpensNothing)
{
    EXPECT_EQ(Lib().GetDevice(), 1);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(LibraryTest, StartGreetsInOrder)
{
    ReaderLibrary& lib = Lib();
    EXPECT_EQ(lib.StartDevice(), 1);
    EXPECT_EQ(lib.not_started(), 0);
    // B02A is the register SetLed writes and B03F the one SetBeep writes. The greeting's two waits
    // add up to 1.3 s, which matters to tests that use the real sleeper.
    EXPECT_EQ(Only(Trace(), {"reg", "sleep", "notice", "post"}),
              (Events{"reg B02A<-20", "reg B3AB<-00", "sleep 1000", "reg B02A<-22", "reg B03F<-22", "sleep 300",
                      "reg B03F<-20"}));
    // The chip id (0x3451) is read when the registers open, before the greeting.
    EXPECT_EQ(fakes_.trace.With("read"), (Events{"read B00B", "read B00A"}));

    fakes_.trace.Clear();
    EXPECT_EQ(lib.StartDevice(), 1);
    // A start while running only sends a notice, with owner 0 instead of the host's token. No
    // register is written and the frame source is not opened again.
    EXPECT_EQ(Trace(), (Events{"notice 0 设备已启动!"}));
    EXPECT_EQ(fakes_.frames->shared.opened, 1);
}

TEST_F(LibraryTest, ReleaseJoinsThenSwitchesOff)
{
    ReaderLibrary& lib = Lib();
    ASSERT_EQ(lib.StartDevice(), 1);
    fakes_.trace.Clear();
    lib.ReleaseDevice();
    // The capture thread has left (joined) before the first write.
    EXPECT_EQ(Only(Trace(), {"reg", "source"}), (Events{"source wake", "source stopped", "reg B03F<-20", "reg B02A<-20",
                                                        "reg B3AB<-18", "source close"}));
    EXPECT_EQ(lib.not_started(), 1);
    // With no capture object the setters return 6 and not a register error.
    EXPECT_EQ(lib.SetLed(1), 6);
    EXPECT_EQ(lib.SetBeep(1), 6);
    fakes_.trace.Clear();
    lib.SoundLong();
    lib.ReleaseDevice();  // nothing to release
    EXPECT_EQ(Only(Trace(), {"reg", "source", "sleep"}), Events{});
    EXPECT_EQ(fakes_.frames->shared.live, 0);
}

TEST_F(LibraryTest, LostReleaseWritesNothing)
{
    ReaderLibrary& lib = Lib();
    ASSERT_EQ(lib.StartDevice(), 1);
    fakes_.trace.Clear();
    lib.ReleaseLostDevice();
    EXPECT_TRUE(fakes_.trace.With("reg").empty());
    EXPECT_EQ(lib.not_started(), 1);
    // After a lost release the library must be able to start again, which opens the frame source a
    // second time.
    EXPECT_EQ(lib.StartDevice(), 1);  // a new capture object
    EXPECT_EQ(fakes_.frames->shared.opened, 2);
}

TEST_F(LibraryTest, LedAndBeepExports)
{
    ReaderLibrary& lib = Lib();
    ASSERT_EQ(lib.StartDevice(), 1);
    fakes_.trace.Clear();
    EXPECT_EQ(lib.SetLed(2), 0);
    EXPECT_EQ(lib.capture()->led_state().load(), 2);
    // 0x100 has a low byte of 0, so it writes B02A<-20, where the 2 before it wrote B02A<-22.
    EXPECT_EQ(lib.SetLed(0x100), 0);
    EXPECT_EQ(lib.SetBeep(1), 0);
    EXPECT_EQ(lib.capture()->beeper_state().load(), 0);  // SetBeep leaves the state word alone
    lib.SoundLong();
    EXPECT_EQ(Only(Trace(), {"reg", "sleep"}),
              (Events{"reg B02A<-22", "reg B02A<-20", "reg B03F<-22", "reg B03F<-22", "sleep 1000", "reg B03F<-20"}));
    // A failing register write must reach the caller as the setter's own return value.
    fakes_.registers->fail_code = -5;
    EXPECT_EQ(lib.SetLed(1), -5);
}

TEST_F(LibraryTest, FailedBuildThenRetry)
{
    ReaderLibrary& lib = Lib();
    const struct {
        FailAt step;
        const char* text;
    } cases[] = {{FailAt::kOpen, "No video capture device was detected on your system."},
                 {FailAt::kCapabilities, "Could not put capture device in graph"},
                 {FailAt::kReadFormat, "Could not read the connected media type"},
                 {FailAt::kMapBuffers, "Can't build the graph"},
                 {FailAt::kStart, "Could not run graph"}};
    for (const auto& c : cases) {
        fakes_.trace.Clear();
        fakes_.frames->shared.fail = c.step;
        EXPECT_EQ(lib.StartDevice(), 0);
        EXPECT_EQ(lib.last_error(), c.text);
        EXPECT_EQ(fakes_.trace.With("notice"), (Events{"notice 77 设备初始化失败!"}));
        // The greeting comes only after a complete build, so a failed one writes no register.
        EXPECT_TRUE(fakes_.trace.With("reg").empty());
        EXPECT_LE(fakes_.frames->shared.live, 1);  // the previous attempt was torn down
    }
    fakes_.frames->shared.format.pixel_format = 0x47504A4D;  // MJPG
    // With the injected failure off, the pixel format alone causes the next refusal.
    fakes_.frames->shared.fail = FailAt::kNone;
    EXPECT_EQ(lib.StartDevice(), 0);
    EXPECT_EQ(lib.last_error(), "Could not set media type");

    fakes_.frames->shared.format.pixel_format = kPixelFormatYuyv;
    fakes_.trace.Clear();
    // The same library object recovers once the format is right, without a release in between.
    EXPECT_EQ(lib.StartDevice(), 1);
    EXPECT_TRUE(fakes_.trace.With("notice").empty());
    EXPECT_EQ(fakes_.frames->shared.live, 1);
    lib.ReleaseDevice();
    EXPECT_EQ(fakes_.frames->shared.live, 0);
}

TEST_F(LibraryTest, FoundFlagOutlivesAnUnpluggedRetry)
{
    ReaderLibrary& lib = Lib();
    fakes_.frames->shared.fail = FailAt::kStart;
    EXPECT_EQ(lib.StartDevice(), 0);
    fakes_.catalog->entries.clear();
    fakes_.trace.Clear();
    EXPECT_EQ(lib.StartDevice(), 0);
    // The first notice comes from the new search, which finds nothing. The second appears because
    // the reader found by the earlier start is still remembered, so the build is tried and fails.
    EXPECT_EQ(fakes_.trace.With("notice"), (Events{"notice 77 没有找到TX904识读设备!", "notice 77 设备初始化失败!"}));
    // A release clears it.
    lib.ReleaseDevice();
    fakes_.trace.Clear();
    EXPECT_EQ(lib.StartDevice(), 0);
    EXPECT_EQ(fakes_.trace.With("notice"), (Events{"notice 77 没有找到TX904识读设备!"}));
}

// A handler that calls back into the library must not deadlock.
class ReleasingSink : public NoticeSink {
public:
    // Set after construction, since the sink has to be in the Platform before the library exists.
    // It must be set before the first notice, as Notice uses it unchecked.
    ReaderLibrary* lib = nullptr;
    int notices = 0;
    void Notice(PyxHwnd, const char*) override
    {
        ++notices;
        // Runs inside StartDevice on the same thread, so a lock held across the notice and needed
        // by ReleaseDevice would hang here.
        lib->ReleaseDevice();
    }
};

TEST_F(LibraryTest, NoticeHandlerMayRelease)
{
    Platform p = fakes_.Make();
    auto sink = std::make_shared<ReleasingSink>();
    p.notices = sink;
    ReaderLibrary lib(std::move(p));
    sink->lib = &lib;
    // A successful first start sends no notice, so the handler does not run until the second one.
    ASSERT_EQ(lib.StartDevice(), 1);
    EXPECT_EQ(lib.StartDevice(), 1);  // "already started" notice, whose handler releases
    EXPECT_EQ(sink->notices, 1);
    EXPECT_EQ(lib.not_started(), 1);
    EXPECT_EQ(lib.capture(), nullptr);
}

TEST_F(LibraryTest, ReleaseWakesALongDecodeDelay)
{
    // The delay must really last for this test to show that a release cuts it short.
    ReaderLibrary& lib = Lib(/*real_sleeper=*/true);
    testing::g_fake_modules[3].code = 0;
    testing::g_fake_modules[3].text = "DM";
    lib.setDMable(1);
    // Ten minutes in milliseconds, far above the 30 s allowed below, so the test passes only if
    // the release ends the wait.
    lib.SetDeodeTime(600000);
    std::thread starter([&] { lib.StartDevice(); });  // the greeting waits 1.3 s on the real sleeper
    starter.join();
    {
        std::lock_guard lock(fakes_.frames->shared.mutex);
        // The last argument is the row length in bytes: 640 pixels at 2 bytes each in YUYV.
        fakes_.frames->shared.frames.push_back(testing::YuyvFrame(640, 480, 1280));
    }
    fakes_.frames->shared.cv.notify_all();
    while (fakes_.trace.With("decode dm").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The clock starts once the decode is in the trace, when the frame has its result but has yet
    // to report it.
    const auto t0 = std::chrono::steady_clock::now();
    lib.ReleaseDevice();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    // The woken frame still reported its symbol before the thread ended.
    ASSERT_EQ(fakes_.host->Snapshot().size(), 1u);
    EXPECT_EQ(fakes_.host->Snapshot()[0].text, "DM");
}

TEST_F(LibraryTest, ExportsFromManyThreadsWhileFramesFlow)
{
    ReaderLibrary& lib = Lib();
    testing::g_fake_modules[3].code = 0;
    testing::g_fake_modules[3].text = "DM";
    lib.setDMable(1);
    auto& shared = fakes_.frames->shared;
    // Small frames keep each pass cheap; 128 is 64 pixels at 2 bytes. The producer's frames must
    // have this same size.
    shared.format = {64, 48, 128, kPixelFormatYuyv};
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop) {
            {
                std::lock_guard lock(shared.mutex);
                // At most two frames wait at a time, so the list stays short while no capture
                // object is there to take them.
                if (shared.frames.size() < 2) shared.frames.push_back(testing::YuyvFrame(64, 48, 128));
            }
            shared.cv.notify_all();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&lib, t] {
            char buf[2000];
            for (int i = 0; i < 150; ++i) {
                // Adding t shifts the threads against each other: at i = 0 they call StartDevice,
                // GetDecodeString, SetLed and ReleaseDevice.
                switch ((i + t) % 7) {
                case 0:
                    lib.StartDevice();
                    break;
                case 1:
                    lib.GetDecodeString(buf);
                    break;
                case 2:
                    lib.SetLed(i);
                    break;
                case 3:
                    lib.ReleaseDevice();
                    break;
                case 4:
                    lib.SoundLong();
                    break;
                case 5:
                    lib.ReleaseLostDevice();
                    break;
                default:
                    lib.setDMable(i & 1);
                    break;
                }
            }
        });
    }
    for (auto& h : hosts) h.join();
    // The last export to run may have been a start, so one more release is needed. The producer is
    // still running, which means the capture thread is stopped while frames arrive.
    lib.ReleaseDevice();
    // Must be set before the join, as the producer loops until it sees the flag.
    stop = true;
    producer.join();
    EXPECT_EQ(lib.capture(), nullptr);
    EXPECT_EQ(shared.live, 0);
}

}  // namespace
}  // namespace pyxora
