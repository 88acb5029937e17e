/*
 * Drives the reader library frame by frame on fakes and checks what reaches the host. A test sets
 * the outcome of each fake decoder in the global g_fake_modules, sends a YUYV frame through
 * BufferCB, then compares three results: the posts the fake host recorded, the text
 * GetDecodeString hands out, and the trace of register writes, decodes and pauses. Switches set on
 * the library decide which decoders run. The last test feeds frames through the shared frame
 * source instead, so it has to wait for delivery before looking at the posts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fakes.h"
#include "library.h"

namespace pyxora {
namespace {

using testing::FakePlatform;
using testing::g_fake_modules;
using testing::YuyvFrame;
using Events = std::vector<std::string>;

constexpr PyxHwnd kHost = 9;
// Indices into g_fake_modules, in the same order in which one frame runs the decoders.
enum Slot { kLinear = 0, kQr = 1, kHanXin = 2, kDm = 3 };

// A started library on fakes; frames go straight into BufferCB on the test's thread.
class PipelineTest : public ::testing::Test {
protected:
    // The catalogue entry and the frame format go into the fakes before StartDevice. The trace is
    // cleared last, so a test can compare the whole trace without the start-up events in it.
    void Start(FrameFormat format = {640, 480, 1280, kPixelFormatYuyv})
    {
        fakes_.catalog->entries = {testing::ReaderEntry()};
        fakes_.frames->shared.format = format;
        lib_ = std::make_unique<ReaderLibrary>(fakes_.Make());
        lib_->GetAppHandle(kHost);
        ASSERT_EQ(lib_->StartDevice(), 1);
        fakes_.trace.Clear();
    }
    // Code 0 is success; std::nullopt makes it a success without text. The outcome stays set for
    // later frames until a test changes it.
    void Succeed(Slot slot, std::optional<std::string> text)
    {
        g_fake_modules[slot].code = 0;
        g_fake_modules[slot].text = std::move(text);
    }
    int32_t Frame()
    {
        const auto f = YuyvFrame(640, 480, 1280);
        return lib_->capture()->BufferCB(0, f.data(), f.size());
    }
    // 2000 bytes is the most the library fills: 1999 characters and the terminating zero.
    std::string Fetch()
    {
        char buf[2000];
        lib_->GetDecodeString(buf);
        return buf;
    }
    std::vector<testing::Posted> Posts() { return fakes_.host->Snapshot(); }

    // Declared before lib_ so that it is destroyed after it: the library still has its fakes while
    // it shuts down.
    FakePlatform fakes_;
    std::unique_ptr<ReaderLibrary> lib_;
};

TEST_F(PipelineTest, FourDecodersReportInOrder)
{
    Start();
    lib_->setBarcode(1);
    lib_->setQRable(1);
    lib_->setHXable(1);
    lib_->setDMable(1);
    lib_->SetBeepTime(7);
    lib_->SetDeodeTime(11);
    Succeed(kLinear, "L1");
    Succeed(kQr, "Q22");
    Succeed(kHanXin, "H333");
    Succeed(kDm, "D4444");
    EXPECT_EQ(Frame(), 1);

    const Events events = fakes_.trace.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "reg B3AB<-00");
    EXPECT_EQ(fakes_.trace.With("decode"), (Events{"decode linear", "decode qr", "decode hanxin", "decode dm"}));
    // Each of the four symbols brings one beep pause of 7. The pause of 11 stands between the
    // second and third and between the third and fourth beep, but not between the first two. The
    // 50 closes the frame, as it does when nothing was decoded.
    EXPECT_EQ(fakes_.trace.With("sleep"),
              (Events{"sleep 7", "sleep 7", "sleep 11", "sleep 7", "sleep 11", "sleep 7", "sleep 50"}));
    EXPECT_EQ(fakes_.trace.With("reg B03F").size(), 8u);  // on and off per symbol
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 4u);
    const char* texts[] = {"L1", "Q22", "H333", "D4444"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(posts[i].hwnd, kHost);
        EXPECT_EQ(posts[i].message, 0x7Bu);
        EXPECT_EQ(posts[i].text, texts[i]);
        EXPECT_EQ(posts[i].lparam, static_cast<intptr_t>(std::strlen(texts[i])));
    }
    // Only one text is stored, so the last decoder to report wins.
    EXPECT_EQ(Fetch(), "D4444");
}

TEST_F(PipelineTest, HanXinWorksOnACopy)
{
    Start();
    lib_->setHXable(1);
    lib_->setDMable(1);
    g_fake_modules[kHanXin].binarise = true;
    Succeed(kDm, "D");
    Frame();
    const uint8_t* luma = lib_->capture()->luma();
    const std::vector<uint8_t> frame_luma(luma, luma + 640 * 480);
    EXPECT_EQ(g_fake_modules[kHanXin].seen, frame_luma);
    EXPECT_EQ(g_fake_modules[kDm].seen, frame_luma);  // not the binarised image
    // The pattern's luma is x + 3 * y, so pixel (1, 0) must be 1: the capture's own image still
    // holds the pattern after the Han Xin decoder ran.
    EXPECT_EQ(frame_luma[1], 1);
}

TEST_F(PipelineTest, EnablesAreReadPerFrame)
{
    Start();
    Succeed(kQr, "Q");
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(fakes_.trace.Events(), (Events{"reg B3AB<-00", "sleep 50"}));  // all off: nothing decoded
    lib_->setQRable(1);
    Frame();
    // Not zero, but its low byte is, and the switch counts as off: the call count stays at 1 over
    // three frames.
    lib_->setQRable(0x100);
    Frame();
    EXPECT_EQ(g_fake_modules[kQr].calls, 1);
    EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(PipelineTest, Code128PrefixRule)
{
    Start();
    // Three characters go only from linear texts that start with "]C0" or "]C1"; "]C2" and the
    // same prefix from the QR slot stay. A bare "]C1" leaves an empty text, which is still posted.
    const struct {
        Slot slot;
        const char* in;
        const char* out;
    } cases[] = {{kLinear, "]C10456", "0456"}, {kLinear, "]C00456", "0456"}, {kLinear, "]C20456", "]C20456"},
                 {kLinear, "]C1", ""},         {kLinear, "0456", "0456"},    {kQr, "]C10456", "]C10456"}};
    for (const auto& c : cases) {
        testing::ResetFakeModules(fakes_.trace);
        lib_->setBarcode(c.slot == kLinear);
        lib_->setQRable(c.slot == kQr);
        Succeed(c.slot, c.in);
        // The host keeps the posts of earlier cases, so each case counts from here.
        const std::size_t before = Posts().size();
        Frame();
        const auto posts = Posts();
        ASSERT_EQ(posts.size(), before + 1) << c.in;
        EXPECT_EQ(posts.back().text, c.out) << c.in;
        EXPECT_EQ(posts.back().lparam, static_cast<intptr_t>(std::strlen(c.out))) << c.in;
        // An empty text still has an address; only a success without any text posts 0.
        EXPECT_NE(posts.back().wparam, 0u);
        EXPECT_EQ(Fetch(), c.out) << c.in;
    }
    // Every posted address is the start of its allocation: the fake host frees each one at the end.
}

TEST_F(PipelineTest, TextlessSuccessAndLongText)
{
    Start();
    lib_->setBarcode(1);
    Succeed(kLinear, std::nullopt);
    Frame();
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].wparam, 0u);
    EXPECT_EQ(Posts()[0].lparam, 0);
    EXPECT_EQ(fakes_.trace.With("reg B03F").size(), 2u);  // it still beeps

    const std::string long_text(2500, 'x');
    Succeed(kLinear, long_text);
    Frame();
    ASSERT_EQ(Posts().size(), 2u);
    // The post carries the full length; only the fetch below is cut, to 1999 characters and a
    // zero.
    EXPECT_EQ(Posts()[1].lparam, 2500);
    EXPECT_EQ(Posts()[1].text, long_text);
    char buf[2000];
    std::memset(buf, 0x55, sizeof buf);
    lib_->GetDecodeString(buf);
    EXPECT_EQ(std::string(buf, 1999), std::string(1999, 'x'));
    EXPECT_EQ(buf[1999], 0);

    // Fetched once: then stored length + 1 zeros, the rest untouched.
    Succeed(kLinear, "abc");
    Frame();
    std::memset(buf, 0xAA, sizeof buf);
    lib_->GetDecodeString(buf);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 0xAA, sizeof buf);
    lib_->GetDecodeString(buf);
    // "abc" has length 3, so 4 zeros are written and the fifth byte keeps its 0xAA fill.
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(buf[4]), 0xAA);
}

TEST_F(PipelineTest, EmbeddedNulCountsUpToIt)
{
    Start();
    lib_->setDMable(1);
    // The explicit length 5 keeps the zero inside the string; the posted length is the 2
    // characters before it.
    Succeed(kDm, std::string("ab\0cd", 5));
    Frame();
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].lparam, 2);
    EXPECT_EQ(Fetch(), "ab");
}

TEST_F(PipelineTest, DroppedPostsFreeTheirText)
{
    Start();
    lib_->setDMable(1);
    Succeed(kDm, "lost");
    fakes_.host->refuse = true;  // queue full
    Frame();
    // The second way to lose a post: the queue accepts again in the next frame, but there is no
    // window to post to.
    lib_->GetAppHandle(0);
    fakes_.host->refuse = false;
    Frame();
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(fakes_.trace.With("post").size(), 2u);
    EXPECT_EQ(Fetch(), "lost");  // stored all the same
                                 // The leak checker of the sanitizer run fails this test if either text was kept.
}

TEST_F(PipelineTest, FailedDecodeReportsNothing)
{
    Start();
    lib_->setBarcode(1);
    lib_->setDMable(1);
    g_fake_modules[kLinear].code = -547;
    g_fake_modules[kDm].code = -2;
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(Posts().empty());
    // No beep pause, only the one that ends the frame.
    EXPECT_EQ(fakes_.trace.With("sleep"), (Events{"sleep 50"}));
}

// ---- Frames that cannot be used ----------------------------------------------------------------

TEST_F(PipelineTest, UnusableFramesAreDropped)
{
    // Each case departs from a good 640 x 480 frame in one respect, some by the least possible:
    // 481 lines, or 614399 bytes where 1280 * 480 = 614400 are due. A line of 1000 bytes cannot
    // hold 640 pixels of two bytes each.
    const struct {
        const char* name;
        FrameFormat format;
        std::size_t bytes;  // 0: a full frame of bytes_per_line x height
        bool damaged;
        bool null_data;
    } cases[] = {
        {"720x480", {720, 480, 1440, kPixelFormatYuyv}, 0, false, false},
        {"0x480", {0, 480, 1280, kPixelFormatYuyv}, 0, false, false},
        {"640x481", {640, 481, 1280, kPixelFormatYuyv}, 0, false, false},
        {"short sample", {640, 480, 1280, kPixelFormatYuyv}, 1280 * 480 - 1, false, false},
        {"line shorter than the row", {640, 480, 1000, kPixelFormatYuyv}, 0, false, false},
        {"damaged", {640, 480, 1280, kPixelFormatYuyv}, 0, true, false},
        {"no data", {640, 480, 1280, kPixelFormatYuyv}, 0, false, true},
    };
    for (const auto& c : cases) {
        // Start builds the new library before its assignment would destroy the old one, so the old
        // one has to go first.
        lib_.reset();
        fakes_.trace.Clear();
        Start(c.format);
        lib_->setDMable(1);
        Succeed(kDm, "D");
        const std::size_t full =
            static_cast<std::size_t>(std::max(c.format.bytes_per_line, 0)) * static_cast<std::size_t>(c.format.height);
        std::vector<uint8_t> frame(std::max<std::size_t>(full, 16), 0x10);
        // Only the stated size is short; the buffer itself stays full length.
        const std::size_t bytes = c.bytes != 0 ? c.bytes : full;
        const int32_t r = lib_->capture()->BufferCB(0, c.null_data ? nullptr : frame.data(), bytes, c.damaged);
        EXPECT_EQ(r, kEPointer) << c.name;
        EXPECT_EQ(fakes_.trace.Events(), (Events{"reg B3AB<-00"})) << c.name;  // no decoder, no pause
    }
}

TEST_F(PipelineTest, LumaIsTheEvenBytesRowByRow)
{
    // Six pixels use 12 bytes, so lines of 20 carry 8 bytes of padding that must not show up in
    // the luma.
    const struct {
        const char* name;
        int width, height, bytes_per_line;
    } cases[] = {{"plain", 6, 4, 12}, {"padded lines", 6, 4, 20}, {"full size padded", 640, 480, 1300}};
    for (const auto& c : cases) {
        lib_.reset();
        Start({c.width, c.height, c.bytes_per_line, kPixelFormatYuyv});
        lib_->setDMable(1);
        const auto frame = YuyvFrame(c.width, c.height, c.bytes_per_line);
        ASSERT_EQ(lib_->capture()->BufferCB(0, frame.data(), frame.size()), 1) << c.name;
        std::vector<uint8_t> expected;
        for (int y = 0; y < c.height; ++y) {
            // The sum wraps at 256 in the full-size case: the last pixel is 639 + 3 * 479 = 2076,
            // stored as 28.
            for (int x = 0; x < c.width; ++x) expected.push_back(static_cast<uint8_t>(x + 3 * y));
        }
        EXPECT_EQ(g_fake_modules[kDm].seen, expected) << c.name;
    }
}

// ---- The capture thread ------------------------------------------------------------------------

TEST_F(PipelineTest, CaptureThreadRunsFramesAndEndsQuietlyWhenTheReaderGoes)
{
    Start();
    lib_->setDMable(1);
    Succeed(kDm, "T");
    auto& shared = fakes_.frames->shared;
    {
        // The capture thread works on the same shared state, so the queue is filled under its
        // mutex and the thread is woken once the lock is released.
        std::lock_guard lock(shared.mutex);
        shared.frames.push_back(YuyvFrame(640, 480, 1280));
        shared.frames.push_back(YuyvFrame(640, 480, 1280));
        shared.end_after_frames = true;
    }
    shared.cv.notify_all();
    {
        std::unique_lock lock(shared.mutex);
        // The predicate also covers frames delivered before the wait begins; the time limit turns
        // a stuck thread into a failure instead of a hang.
        ASSERT_TRUE(shared.cv.wait_for(lock, std::chrono::seconds(30), [&] { return shared.delivered == 2; }));
    }
    EXPECT_EQ(Posts().size(), 2u);
    lib_->ReleaseLostDevice();
    EXPECT_EQ(lib_->capture(), nullptr);
}

}  // namespace
}  // namespace pyxora
