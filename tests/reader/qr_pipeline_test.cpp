// A frame holding a QR and a DataMatrix symbol, through the frame pipeline with the shipped
// decoders: both texts reach the host from that one frame, the QR text first. The QR time budget
// reads a clock that stands still here, so the result does not depend on how fast the machine is.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "fakes.h"
#include "frame_files.h"
#include "library.h"
#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"
#include "reader/synth/synth_image.h"

namespace pyxora {
namespace {

constexpr PyxHwnd kHost = 7;
const std::string kQrText = "QR beside DataMatrix";
const std::string kDataMatrixText = "DataMatrix beside QR";

int64_t FrozenClock()
{
    return 0;
}

using testing::FrameFile;

class QrPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = GetQrTimeBudget();
        QrTimeBudget frozen = saved_;
        frozen.enabled = true;
        frozen.clock = &FrozenClock;
        SetQrTimeBudget(frozen);
        fakes_.catalog->entries = {testing::ReaderEntry()};
        Platform platform = fakes_.Make();
        platform.decoders = StandardDecoderSet();
        lib_ = std::make_unique<ReaderLibrary>(std::move(platform));
        lib_->GetAppHandle(kHost);
        ASSERT_EQ(lib_->StartDevice(), 1);
        lib_->setQRable(1);
        lib_->setDMable(1);
    }
    void TearDown() override
    {
        lib_.reset();
        SetQrTimeBudget(saved_);
    }

    std::vector<std::string> Texts(std::size_t from) { return testing::PostedTexts(*fakes_.host, from); }

    testing::FakePlatform fakes_;
    std::unique_ptr<ReaderLibrary> lib_;
    QrTimeBudget saved_;
};

TEST_F(QrPipeline, QrAndDataMatrixInOneFrameArriveQrFirst)
{
    const synth::Modules qr = synth::ZintDump("-b QRCODE -d '" + kQrText + "'");
    const synth::Modules datamatrix = synth::ZintDump("-b DATAMATRIX -d '" + kDataMatrixText + "'");
    ASSERT_GT(qr.cols, 0);
    ASSERT_GT(datamatrix.cols, 0);
    synth::Gray frame(640, 480, 235);
    synth::Placement left, right;
    left.module = 5;
    left.cx = 160;
    left.cy = 240;
    left.angle_deg = -6;
    right.module = 6;
    right.cx = 470;
    right.cy = 240;
    synth::Draw(frame, qr, left);
    synth::Draw(frame, datamatrix, right);
    const std::vector<uint8_t> yuyv = FrameFile(frame, "qr_and_datamatrix");
    const std::size_t before = fakes_.host->Snapshot().size();
    lib_->capture()->BufferCB(0, yuyv.data(), yuyv.size());
    EXPECT_EQ(Texts(before), (std::vector<std::string>{kQrText, kDataMatrixText}));
}

}  // namespace
}  // namespace pyxora
