#pragma once
// Sounds, voice and the beep of the sign-in desks on Qt: QSoundEffect plays the wav files beside the
// program, QTextToSpeech speaks, and the beep is a short high tone played through QAudioSink. Nothing
// here reports an error: a missing file plays nothing, without a speech engine nothing is spoken and
// without an audio output nothing beeps.

#include "signin/signin_ports.h"

#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QSoundEffect;
class QTextToSpeech;

// A sine tone of `frequency` Hz lasting `ms` milliseconds as 16-bit signed mono samples in the
// machine's byte order at `sampleRate` samples a second. Its ends fade in and out over a few
// milliseconds so the speaker does not click; it starts and ends at zero.
QByteArray beepTone(int frequency, int ms, int sampleRate);

class QtFeedback : public QObject, public Feedback {
    Q_OBJECT
public:
    // `soundDir` holds the wav files (the program folder). `speechEngine` names the text-to-speech
    // engine; empty takes the system's default engine.
    explicit QtFeedback(const QString &soundDir, const QString &speechEngine = QString(), QObject *parent = nullptr);
    ~QtFeedback() override;

    // Plays a wav file of the sound folder asynchronously. A name that is not a plain file name of
    // that folder, or a file that is not there, plays nothing.
    void play(const QString &soundFile) override;
    // Purge stops what is being spoken and drops what waits, then speaks; Queue speaks after them.
    void speak(const QString &text, SpeakMode mode) override;
    // Plays a 4,000 Hz tone of 200 ms on the default audio output and returns at once. A beep
    // while one still sounds is dropped: the two would be heard as one anyway, and a restart would
    // click. Without an audio output, or one that takes no 16-bit mono, nothing sounds.
    void beep() override;

    static constexpr int BeepFrequency = 4000;
    static constexpr int BeepMs = 200;

    // The output of the tone now sounding; nullptr when none sounds.
    const QAudioSink *beepSink() const { return beepSink_.data(); }

    // The player made for a sound file by play(); nullptr when nothing was played for it.
    const QSoundEffect *effect(const QString &soundFile) const { return effects_.value(soundFile); }
    // True once an engine is loaded and working (after the first speak()).
    bool hasSpeech() const;
    // Texts waiting behind the one being spoken.
    const QStringList &waitingSpeech() const { return waiting_; }

private:
    QTextToSpeech *speech();
    void say(const QString &text);
    void speakNext();
    void endBeep();

    QString soundDir_;
    QString engineName_;
    QHash<QString, QSoundEffect *> effects_;
    QPointer<QTextToSpeech> speech_;
    bool speechTried_ = false;
    bool busy_ = false;
    QStringList waiting_;
    QPointer<QAudioSink> beepSink_;
    QBuffer beepBuffer_;
    QElapsedTimer beepStarted_;
};
