// For the pipeline tests. Frames as files: a synthetic 640 x 480 grey frame written as a PGM file
// and read back as the YUYV frame a camera delivers (luma in the even bytes, neutral chroma). And
// the texts the host received.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "reader/synth/synth_image.h"

namespace pyxora::testing {

// Writes `g` to a PGM file named after `name` in the test's scratch folder and reads it back.
inline std::vector<uint8_t> FrameFile(const synth::Gray& g, const std::string& name)
{
    const std::string path = ::testing::TempDir() + name + ".pgm";
    EXPECT_TRUE(synth::WritePgm(path, g));
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    std::vector<uint8_t> luma(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    in.read(reinterpret_cast<char*>(luma.data()), static_cast<std::streamsize>(luma.size()));
    EXPECT_TRUE(in.good());
    std::vector<uint8_t> yuyv(luma.size() * 2, 0x80);
    for (std::size_t i = 0; i < luma.size(); ++i) yuyv[2 * i] = luma[i];
    return yuyv;
}

// The texts posted to the host from its post number `from` on, in order; each post's lparam must
// be its text's length.
inline std::vector<std::string> PostedTexts(RecordingHost& host, std::size_t from = 0)
{
    std::vector<std::string> texts;
    const auto posts = host.Snapshot();
    for (std::size_t i = from; i < posts.size(); ++i) {
        if (posts[i].message != 0x7Bu) continue;
        EXPECT_EQ(posts[i].lparam, static_cast<intptr_t>(posts[i].text.size()));
        texts.push_back(posts[i].text);
    }
    return texts;
}

}  // namespace pyxora::testing
