// Frame files of linear symbols through the frame pipeline with the shipped decoders: the host
// receives the texts the way the pipeline reports linear symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "fakes.h"
#include "frame_files.h"
#include "library.h"
#include "linear/linear_module.h"
#include "reader/synth/synth_image.h"

namespace pyxora {
namespace {

constexpr PyxHwnd kHost = 5;

// A 640 x 480 frame file with one symbol from zint in its centre, read back as a YUYV frame.
std::vector<uint8_t> FrameFile(const std::string& zint, const std::string& name, double module = 2.5)
{
    synth::Gray g(640, 480, 228);
    synth::Placement pl;
    pl.module = module;
    pl.angle_deg = 3;
    synth::Draw(g, synth::Stretch(synth::ZintDump(zint), static_cast<int>(80 / module)), pl, 25, 228, 12);
    synth::Blur(g, 0.7);
    synth::Noise(g, 2);
    return testing::FrameFile(g, name);
}

// A photographed label from the corpus as a 640 x 480 YUYV frame: the photograph in the middle,
// its border pixels repeated out to the frame's edges. Empty when the file cannot be read.
std::vector<uint8_t> PhotoFrame(const std::string& relative)
{
    std::ifstream in(std::string(TALLYO_SHARED_DIR) + "/corpus/" + relative, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (!in || magic != "P5" || w <= 0 || h <= 0 || w > 640 || h > 480 || max != 255) return {};
    std::vector<uint8_t> photo(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    in.read(reinterpret_cast<char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
    if (!in) return {};
    const int left = (640 - w) / 2, top = (480 - h) / 2;
    std::vector<uint8_t> yuyv(640 * 480 * 2, 0x80);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int px = std::clamp(x - left, 0, w - 1), py = std::clamp(y - top, 0, h - 1);
            yuyv[2 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x))] =
                photo[static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)];
        }
    return yuyv;
}

class LinearPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        budget_ = linear::SetLinearBudget(0);
        fakes_.catalog->entries = {testing::ReaderEntry()};
        Platform platform = fakes_.Make();
        platform.decoders = StandardDecoderSet();
        lib_ = std::make_unique<ReaderLibrary>(std::move(platform));
        lib_->GetAppHandle(kHost);
        ASSERT_EQ(lib_->StartDevice(), 1);
        lib_->setBarcode(1);
    }
    void TearDown() override { linear::SetLinearBudget(budget_); }

    // The texts posted for one frame.
    std::vector<std::string> Posted(const std::vector<uint8_t>& frame)
    {
        const std::size_t before = fakes_.host->Snapshot().size();
        lib_->capture()->BufferCB(0, frame.data(), frame.size());
        std::vector<std::string> texts;
        const auto posts = fakes_.host->Snapshot();
        for (std::size_t i = before; i < posts.size(); ++i) {
            if (posts[i].message == 0x7Bu) texts.push_back(posts[i].text);
            EXPECT_EQ(posts[i].lparam, static_cast<intptr_t>(posts[i].text.size()));
        }
        return texts;
    }

    testing::FakePlatform fakes_;
    std::unique_ptr<ReaderLibrary> lib_;
    int64_t budget_ = 0;
};

TEST_F(LinearPipeline, LabelsPostTheirTexts)
{
    const struct {
        const char* zint;
        const char* name;
        std::string text;
    } cases[] = {
        {"-b CODE128 -d 'Label 42'", "code128", "Label 42"},                // "]C0" left out
        {"-b GS1_128 -d '[01]09501101530003'", "gs1", "0109501101530003"},  // "]C1" left out
        {"-b EANX -d 978014300723", "ean13", "9780143007234"},
        {"-b UPCE -d 123456", "upce", "01234565"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Posted(FrameFile(c.zint, c.name)), std::vector<std::string>{c.text}) << c.name;
}

TEST_F(LinearPipeline, SecondPositionIdentifierArrivesWhole)
{
    // Start B, "A", FNC1, "B", check (104 + 33 + 2 * 102 + 3 * 34) mod 103 = 31, Stop: the
    // identifier becomes "]C2", which the pipeline keeps. Module counts of the standard's patterns.
    const char* counts[] = {"211214", "111323", "411131", "131123", "212321", "2331112"};
    synth::Modules row;
    for (const char* c : counts) {
        bool dark = true;
        for (; *c != '\0'; ++c, dark = !dark)
            for (int k = 0; k < *c - '0'; ++k) row.dark.push_back(dark);
    }
    row.cols = static_cast<int>(row.dark.size());
    row.rows = 1;
    synth::Gray g(640, 480, 228);
    synth::Placement pl;
    pl.module = 3;
    synth::Draw(g, synth::Stretch(row, 25), pl, 25, 228, 12);
    std::vector<uint8_t> yuyv(g.pixels.size() * 2, 0x80);
    for (std::size_t i = 0; i < g.pixels.size(); ++i) yuyv[2 * i] = g.pixels[i];
    EXPECT_EQ(Posted(yuyv), std::vector<std::string>{"]C2AB"});
}

TEST_F(LinearPipeline, TextPagePostsNothing)
{
    const synth::Gray page = synth::TextPage(640, 480);
    std::vector<uint8_t> yuyv(page.pixels.size() * 2, 0x80);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) yuyv[2 * i] = page.pixels[i];
    EXPECT_TRUE(Posted(yuyv).empty());
}

// The frame files as a camera would deliver them: through the frame source and the capture thread.
TEST_F(LinearPipeline, FrameSourceDeliversLabels)
{
    auto& shared = fakes_.frames->shared;
    const synth::Gray page = synth::TextPage(640, 480);
    std::vector<uint8_t> text(page.pixels.size() * 2, 0x80);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) text[2 * i] = page.pixels[i];
    {
        std::lock_guard lock(shared.mutex);
        shared.frames.push_back(FrameFile("-b EANX -d 590123412345", "source-ean13"));
        shared.frames.push_back(text);
        shared.frames.push_back(FrameFile("-b CODE128 -d 'Desk 7'", "source-code128"));
        shared.end_after_frames = true;
    }
    shared.cv.notify_all();
    {
        std::unique_lock lock(shared.mutex);
        ASSERT_TRUE(shared.cv.wait_for(lock, std::chrono::seconds(60), [&] { return shared.delivered == 3; }));
    }
    std::vector<std::string> texts;
    for (const auto& p : fakes_.host->Snapshot())
        if (p.message == 0x7Bu) texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"5901234123457", "Desk 7"}));
    lib_->ReleaseLostDevice();
}

// Photographs of a printed EAN 13 and a printed Code 128 label, between two text pages, delivered
// by the frame source: 13 digits, the Code 128 text without its prefix, nothing for the pages.
TEST_F(LinearPipeline, FrameSourceDeliversPhotographedLabels)
{
    const std::vector<uint8_t> ean = PhotoFrame("ean13-1/10.pgm");
    const std::vector<uint8_t> code128 = PhotoFrame("code128-1/2.pgm");
    ASSERT_FALSE(ean.empty());
    ASSERT_FALSE(code128.empty());
    const synth::Gray page = synth::TextPage(640, 480);
    std::vector<uint8_t> text(page.pixels.size() * 2, 0x80);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) text[2 * i] = page.pixels[i];
    auto& shared = fakes_.frames->shared;
    {
        std::lock_guard lock(shared.mutex);
        shared.frames.push_back(text);
        shared.frames.push_back(ean);
        shared.frames.push_back(text);
        shared.frames.push_back(code128);
        shared.end_after_frames = true;
    }
    shared.cv.notify_all();
    {
        std::unique_lock lock(shared.mutex);
        ASSERT_TRUE(shared.cv.wait_for(lock, std::chrono::seconds(60), [&] { return shared.delivered == 4; }));
    }
    std::vector<std::string> texts;
    for (const auto& p : fakes_.host->Snapshot())
        if (p.message == 0x7Bu) texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"8480010001136", "Code 128"}));
    lib_->ReleaseLostDevice();
}

}  // namespace
}  // namespace pyxora
