// The desk's beep: the tone it generates, and that beeping never holds the desk up or fails when
// there is no audio output (as in the test runs).
#include "signin/feedback_qt.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::int16_t> samples(const QByteArray &pcm)
{
    std::vector<std::int16_t> out(std::size_t(pcm.size()) / sizeof(std::int16_t));
    std::memcpy(out.data(), pcm.constData(), out.size() * sizeof(std::int16_t));
    return out;
}

// Sign changes, a sample of exactly zero taking neither side.
int zeroCrossings(const std::vector<std::int16_t> &s)
{
    int crossings = 0;
    int last = 0;
    for (std::int16_t v : s) {
        const int sign = (v > 0) - (v < 0);
        if (sign == 0) continue;
        if (last != 0 && sign != last) ++crossings;
        last = sign;
    }
    return crossings;
}

TEST(BeepTone, HasTheLengthPitchAndLevelAskedFor)
{
    struct Case {
        int frequency;
        int ms;
        int rate;
    };
    const Case cases[] = {
        {QtFeedback::BeepFrequency, QtFeedback::BeepMs, 22050},
        {QtFeedback::BeepFrequency, QtFeedback::BeepMs, 44100},
        {QtFeedback::BeepFrequency, QtFeedback::BeepMs, 48000},
        {440, 1000, 8000},
        {1000, 30, 16000},  // shorter than both fades together
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.ms << " ms at " << c.rate);
        const QByteArray pcm = beepTone(c.frequency, c.ms, c.rate);
        const qsizetype frames = qsizetype(c.rate) * c.ms / 1000;
        ASSERT_EQ(pcm.size(), frames * 2);  // 16-bit mono

        const std::vector<std::int16_t> s = samples(pcm);
        int peak = 0;
        for (std::int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        // Clearly audible, yet short of full scale so nothing clips.
        EXPECT_GT(peak, 32767 / 3);
        EXPECT_LT(peak, 32767);
        // Faded in and out: no click at either end.
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        EXPECT_LT(std::abs(int(s[1])), peak / 4);
        EXPECT_LT(std::abs(int(s[s.size() - 2])), peak / 4);

        // A sine crosses zero twice a period.
        const double expected = 2.0 * c.frequency * c.ms / 1000.0;
        EXPECT_NEAR(zeroCrossings(s), expected, expected * 0.02 + 2);
    }
}

TEST(BeepTone, NothingForNonsense)
{
    EXPECT_TRUE(beepTone(0, 200, 22050).isEmpty());
    EXPECT_TRUE(beepTone(4000, 0, 22050).isEmpty());
    EXPECT_TRUE(beepTone(4000, 200, 0).isEmpty());
    EXPECT_TRUE(beepTone(-4000, 200, 22050).isEmpty());
}

// Rapid beeps come back at once, never stack outputs, and leave nothing behind once the tone is
// over. Without an audio output none is made at all.
TEST(Beep, NeverStacksAndSilentWithoutAnOutput)
{
    const bool haveOutput = !QMediaDevices::defaultAudioOutput().isNull();
    {
        QtFeedback gone(QString{});
        gone.beep();  // and destroyed while the tone sounds
    }
    QtFeedback fb(QString{});

    fb.beep();
    const QAudioSink *first = fb.beepSink();
    for (int i = 0; i < 9; ++i) {
        fb.beep();
        if (first) {
            EXPECT_EQ(fb.beepSink(), first) << "a second output while the tone sounds";
        }
    }
    if (!haveOutput) {
        EXPECT_EQ(first, nullptr);
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return fb.beepSink() == nullptr; }, 3000));
}

}  // namespace
