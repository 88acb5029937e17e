#include "signin/feedback_qt.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTextToSpeech>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

QByteArray beepTone(int frequency, int ms, int sampleRate)
{
    if (frequency <= 0 || ms <= 0 || sampleRate <= 0) return {};
    const qsizetype count = qsizetype(sampleRate) * ms / 1000;
    // About 5 ms of fade at each end; a very short tone fades over its halves.
    const double fade = double(std::max<qsizetype>(1, std::min<qsizetype>(sampleRate / 200, count / 2)));
    // Well below full scale: loud enough to be heard across a desk, with room against clipping.
    const double peak = 0.6 * 32767.0;
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;

    QByteArray out(count * qsizetype(sizeof(std::int16_t)), Qt::Uninitialized);
    char *p = out.data();
    for (qsizetype i = 0; i < count; ++i) {
        const double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
        const auto sample = std::int16_t(std::lround(peak * envelope * std::sin(step * double(i))));
        std::memcpy(p + i * qsizetype(sizeof sample), &sample, sizeof sample);
    }
    return out;
}

QtFeedback::QtFeedback(const QString &soundDir, const QString &speechEngine, QObject *parent)
    : QObject(parent), soundDir_(soundDir), engineName_(speechEngine)
{}

QtFeedback::~QtFeedback()
{
    endBeep();
    if (speech_) speech_->stop();
    for (QSoundEffect *e : std::as_const(effects_)) e->stop();
}

void QtFeedback::play(const QString &soundFile)
{
    if (soundFile.isEmpty() || soundFile.contains(QLatin1Char('/')) || soundFile.contains(QLatin1Char('\\')) ||
        soundFile == QLatin1String(".") || soundFile == QLatin1String(".."))
        return;
    const QString path = QDir(soundDir_).filePath(soundFile);
    if (!QFileInfo(path).isFile()) return;

    QSoundEffect *e = effects_.value(soundFile);
    if (!e) {
        e = new QSoundEffect(this);
        e->setSource(QUrl::fromLocalFile(path));
        effects_.insert(soundFile, e);
    }
    e->play();
}

QTextToSpeech *QtFeedback::speech()
{
    if (speechTried_) return speech_.data();
    speechTried_ = true;
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty() || (!engineName_.isEmpty() && !engines.contains(engineName_))) return nullptr;

    auto *tts = engineName_.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engineName_, this);
    if (tts->state() == QTextToSpeech::Error) {
        delete tts;
        return nullptr;
    }
    connect(tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Ready) {
            busy_ = false;
            speakNext();
        } else if (state == QTextToSpeech::Error) {
            // An engine that fails later drops what waits; nothing is reported.
            busy_ = false;
            waiting_.clear();
        }
    });
    speech_ = tts;
    return tts;
}

bool QtFeedback::hasSpeech() const
{
    return speech_ && speech_->state() != QTextToSpeech::Error;
}

void QtFeedback::speak(const QString &text, SpeakMode mode)
{
    QTextToSpeech *tts = speech();
    if (!tts || tts->state() == QTextToSpeech::Error || text.isEmpty()) return;
    if (mode == SpeakMode::Purge) {
        waiting_.clear();
        tts->stop();
        say(text);
        return;
    }
    // The engine may not report Speaking at once, so a text just handed over counts as speaking.
    if (busy_ || tts->state() == QTextToSpeech::Speaking || !waiting_.isEmpty()) {
        waiting_.append(text);
        return;
    }
    say(text);
}

void QtFeedback::say(const QString &text)
{
    busy_ = true;
    speech_->say(text);
}

void QtFeedback::speakNext()
{
    if (waiting_.isEmpty() || !speech_) return;
    say(waiting_.takeFirst());
}

void QtFeedback::beep()
{
    if (beepSink_) {
        // The output says Idle once the tone has played out. One that never does (a suspended or
        // wedged output) must not keep every later beep silent.
        if (beepStarted_.isValid() && beepStarted_.elapsed() < 2 * BeepMs + 1000) return;
        endBeep();
    }

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const int preferred = device.preferredFormat().sampleRate();
    format.setSampleRate(preferred > 0 ? preferred : 22050);
    if (!device.isFormatSupported(format)) {
        format.setSampleRate(22050);
        if (!device.isFormatSupported(format)) return;
    }

    beepBuffer_.close();
    beepBuffer_.setData(beepTone(BeepFrequency, BeepMs, format.sampleRate()));
    if (!beepBuffer_.open(QIODevice::ReadOnly)) return;

    auto *sink = new QAudioSink(device, format, this);
    beepSink_ = sink;
    beepStarted_.start();
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (sink != beepSink_.data()) return;
        // Idle: the buffer has run dry, the tone is over. Stopped: the output failed or went away.
        if (state == QAudio::IdleState || state == QAudio::StoppedState) endBeep();
    });
    sink->start(&beepBuffer_);
    if (sink == beepSink_.data() && sink->error() != QAudio::NoError) endBeep();
}

void QtFeedback::endBeep()
{
    QAudioSink *sink = beepSink_.data();
    beepSink_.clear();
    if (sink) {
        // Stopping emits stateChanged again; the handler ignores a sink that is no longer current.
        sink->stop();
        sink->deleteLater();
    }
    beepBuffer_.close();
}
