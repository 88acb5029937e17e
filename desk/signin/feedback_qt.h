#pragma once
// Sounds, voice and the beep of the sign-in desks on Qt: QSoundEffect plays the wav files beside the
// program, QTextToSpeech speaks, QApplication::beep beeps. Nothing here reports an error: a missing
// file plays nothing and without a speech engine nothing is spoken.

#include "signin/signin_ports.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QSoundEffect;
class QTextToSpeech;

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
    void beep() override;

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

    QString soundDir_;
    QString engineName_;
    QHash<QString, QSoundEffect *> effects_;
    QPointer<QTextToSpeech> speech_;
    bool speechTried_ = false;
    bool busy_ = false;
    QStringList waiting_;
};
