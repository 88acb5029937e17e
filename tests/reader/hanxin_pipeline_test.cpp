// A frame file holding a Han Xin and a DataMatrix symbol, through the frame pipeline with the
// shipped decoders: both texts reach the host, the Han Xin text first. The Han Xin frame budget
// reads a clock that stands still here, so the result does not depend on how fast the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "fakes.h"
#include "frame_files.h"
#include "hanxin/hx_entry.h"
#include "library.h"
#include "reader/synth/synth_image.h"

namespace pyxora {
namespace {

constexpr PyxHwnd kHost = 6;
const std::string kHanXinText = "\xBA\xBA\xD0\xC5\xC2\xEB";  // "汉信码" in GB 2312
const std::string kDataMatrixText = "Beside Han Xin";

int64_t FrozenClock()
{
    return 0;
}

using testing::FrameFile;

// A Han Xin symbol of "汉信码" on the left, optionally a DataMatrix symbol on the right.
synth::Gray Scene(bool with_datamatrix)
{
    synth::Gray frame(640, 480, 235);
    synth::Placement left;
    left.module = 5;
    left.cx = 170;
    left.cy = 240;
    left.angle_deg = 8;
    synth::Draw(frame, synth::ZintDump("-b HANXIN -d '汉信码'"), left);
    if (with_datamatrix) {
        synth::Placement right;
        right.module = 6;
        right.cx = 470;
        right.cy = 240;
        synth::Draw(frame, synth::ZintDump("-b DATAMATRIX -d '" + kDataMatrixText + "'"), right);
    }
    return frame;
}

class HanXinPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = SetHanXinClock(&FrozenClock);
        fakes_.catalog->entries = {testing::ReaderEntry()};
        Platform platform = fakes_.Make();
        platform.decoders = StandardDecoderSet();
        lib_ = std::make_unique<ReaderLibrary>(std::move(platform));
        lib_->GetAppHandle(kHost);
        ASSERT_EQ(lib_->StartDevice(), 1);
        lib_->setHXable(1);
        lib_->setDMable(1);
    }
    void TearDown() override
    {
        lib_.reset();
        SetHanXinClock(clock_);
    }

    std::vector<std::string> Texts(std::size_t from = 0) { return testing::PostedTexts(*fakes_.host, from); }

    testing::FakePlatform fakes_;
    std::unique_ptr<ReaderLibrary> lib_;
    HanXinClock clock_ = nullptr;
};

TEST_F(HanXinPipeline, HanXinAndDataMatrixInOneFrameBothArrive)
{
    const std::vector<uint8_t> frame = FrameFile(Scene(true), "hanxin_and_datamatrix");
    const std::size_t before = fakes_.host->Snapshot().size();
    lib_->capture()->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(Texts(before), (std::vector<std::string>{kHanXinText, kDataMatrixText}));
}

// As a camera would deliver them: the frame files through the frame source and the capture thread.
TEST_F(HanXinPipeline, FrameSourceDeliversBothSymbols)
{
    auto& shared = fakes_.frames->shared;
    {
        std::lock_guard lock(shared.mutex);
        shared.frames.push_back(FrameFile(Scene(false), "source_hanxin"));
        shared.frames.push_back(FrameFile(Scene(true), "source_hanxin_and_datamatrix"));
        shared.end_after_frames = true;
    }
    shared.cv.notify_all();
    {
        std::unique_lock lock(shared.mutex);
        ASSERT_TRUE(shared.cv.wait_for(lock, std::chrono::seconds(120), [&] { return shared.delivered == 2; }));
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{kHanXinText, kHanXinText, kDataMatrixText}));
    lib_->ReleaseLostDevice();
}

}  // namespace
}  // namespace pyxora
