// The zint DataMatrix table through the frame pipeline with the shipped decoders and Han Xin on: Han
// Xin binarises its scratch copy, DataMatrix still reads the camera's frame, and the host gets each
// text up to its first NUL.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "fakes.h"
#include "frame_files.h"
#include "library.h"
#include "reader/dm/dm_frames.h"

namespace pyxora {
namespace {

constexpr PyxHwnd kHost = 9;

// A 640 x 480 grey frame as the YUYV a camera delivers.
std::vector<uint8_t> Yuyv(const std::vector<uint8_t>& luma)
{
    std::vector<uint8_t> yuyv(luma.size() * 2, 0x80);
    for (std::size_t i = 0; i < luma.size(); ++i) yuyv[2 * i] = luma[i];
    return yuyv;
}

TEST(DataMatrixPipeline, ZintTableReachesTheHostWithHanXinOn)
{
    testing::FakePlatform fakes;
    fakes.catalog->entries = {testing::ReaderEntry()};
    Platform platform = fakes.Make();
    platform.decoders = StandardDecoderSet();
    ReaderLibrary lib(std::move(platform));
    lib.GetAppHandle(kHost);
    ASSERT_EQ(lib.StartDevice(), 1);
    lib.setHXable(1);
    lib.setDMable(1);

    for (const testing::ZintCase& c : testing::ZintTable()) {
        SCOPED_TRACE(c.label);
        const auto grid = testing::ZintDataMatrix(c.data, c.args);
        ASSERT_FALSE(grid.empty()) << "zint failed";
        const int side = static_cast<int>(std::max(grid.size(), grid[0].size()));
        const std::vector<uint8_t> frame = Yuyv(testing::RenderFrame(grid, 640, 480, std::min(6, 420 / side)));
        const std::size_t before = fakes.host->Snapshot().size();
        lib.capture()->BufferCB(0, frame.data(), frame.size());
        const std::string posted = c.text.substr(0, c.text.find('\0'));
        EXPECT_EQ(testing::PostedTexts(*fakes.host, before), std::vector<std::string>{posted});
    }
    lib.ReleaseDevice();
}

}  // namespace
}  // namespace pyxora
