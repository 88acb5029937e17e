// Sounds and voice on Qt. Whether sound comes out is not asserted (tests have no audio device):
// only what can be seen without one.
#include "signin/feedback_qt.h"

#include <QDir>
#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the Qt feedback object and the wave files it plays. The tests copy tones from the
// resource folder found here, ask for names inside and outside the program folder, walk the files'
// RIFF chunks by hand, and speak through an engine that does not exist.
QString besideDir()
{
    return QDir(QStringLiteral(TALLYO_TEST_DATA_DIR)).filePath(QStringLiteral("../../desk/resources/beside"));
}

const char *const Tones[] = {SignSounds::Signed, SignSounds::AlreadySigned, SignSounds::Failed};

TEST(Feedback, PlaysOnlyPlainNamesOfFilesThatAreThere)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString dir = root.filePath(QStringLiteral("prog"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(QDir(besideDir()).filePath(QLatin1String(SignSounds::Signed)),
                            QDir(dir).filePath(QLatin1String(SignSounds::Signed))));
    // Copied next to the program folder, so the file exists and the names leading to it are
    // refused for their form, not for lack of a file.
    ASSERT_TRUE(QFile::copy(QDir(besideDir()).filePath(QLatin1String(SignSounds::Failed)),
                            root.filePath(QStringLiteral("outside.wav"))));

    struct Case {
        QString name;
        bool plays;
    };
    // The empty name and the dot would both lead to the folder itself.
    const Case cases[] = {
        {QLatin1String(SignSounds::Signed), true},
        {QLatin1String(SignSounds::AlreadySigned), false},  // missing: silent
        {QStringLiteral("../outside.wav"), false},
        {root.filePath(QStringLiteral("outside.wav")), false},
        {QStringLiteral("..\\outside.wav"), false},
        {QString(), false},
        {QStringLiteral("."), false},
    };
    QtFeedback fb(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        fb.play(c.name);
        fb.play(c.name);  // a second time reuses the player
        const QSoundEffect *e = fb.effect(c.name);
        ASSERT_EQ(e != nullptr, c.plays);
        if (e) {
            EXPECT_EQ(e->source(), QUrl::fromLocalFile(QDir(dir).filePath(c.name)));
        }
    }
    // Let the players load and run without an audio device: nothing breaks, and the tone decodes.
    const QSoundEffect *signedTone = fb.effect(QLatin1String(SignSounds::Signed));
    // Loading goes on in the event loop, so the test has to pump it, for at most three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return signedTone->status() != QSoundEffect::Loading; }, 3000));
    EXPECT_NE(signedTone->status(), QSoundEffect::Error);
}

// Our own tones: short 16-bit PCM mono at 22050 Hz, audible, and each one different.
TEST(Feedback, ToneFilesAreShortAudiblePcm)
{
    QList<QByteArray> seen;
    for (const char *name : Tones) {
        SCOPED_TRACE(name);
        QFile f(QDir(besideDir()).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        ASSERT_GE(wav.size(), 44);
        // Little-endian read; the quint8 casts stop sign extension. Bytes 0x22 0x56 give 0x5622,
        // which is 22050.
        auto u16 = [&](qsizetype at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
        auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 4), "WAVE");
        // The RIFF size leaves out its own 8-byte header.
        EXPECT_EQ(u32(4), quint32(wav.size() - 8));

        qsizetype at = 12;
        quint32 rate = 0;
        quint16 format = 0, channels = 0, bits = 0;
        QByteArray samples;
        while (at + 8 <= wav.size()) {
            const QByteArray id = wav.mid(at, 4);
            const quint32 len = u32(at + 4);
            // Checked before the body is read, so a wrong length cannot lead past the end.
            ASSERT_LE(at + 8 + qsizetype(len), wav.size());
            if (id == "fmt ") {
                format = u16(at + 8);
                channels = u16(at + 10);
                rate = u32(at + 12);
                bits = u16(at + 22);
            } else if (id == "data") {
                samples = wav.mid(at + 8, len);
            }
            // Chunks are padded to even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
            at += 8 + len + (len & 1);
        }
        EXPECT_EQ(format, 1);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, 22050u);
        EXPECT_EQ(bits, 16);
        // Two bytes a sample: 22050 bytes would last 0.5 seconds.
        const double seconds = double(samples.size()) / 2 / 22050;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 1.0);
        int peak = 0;
        for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
            peak = std::max(peak, std::abs(int(qint16(quint8(samples[i]) | quint8(samples[i + 1]) << 8))));
        EXPECT_GT(peak, 3000);
        // Compares the samples alone, so equal tones under differing headers are still caught.
        EXPECT_FALSE(seen.contains(samples));
        seen << samples;
    }
}

TEST(Feedback, WithoutSpeechEngineNothingIsSpoken)
{
    QTemporaryDir dir;
    QtFeedback fb(dir.path(), QStringLiteral("no-such-engine"));
    fb.speak(QStringLiteral("尊敬的张三您好"), SpeakMode::Purge);
    fb.speak(QStringLiteral("第二句"), SpeakMode::Queue);
    fb.speak(QStringLiteral("第三句"), SpeakMode::Queue);
    EXPECT_FALSE(fb.hasSpeech());
    // Text must not pile up for an engine that cannot speak it, in either mode.
    EXPECT_TRUE(fb.waitingSpeech().isEmpty());
    fb.beep();
}

}  // namespace
