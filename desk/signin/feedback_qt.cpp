#include "signin/feedback_qt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTextToSpeech>
#include <QUrl>

QtFeedback::QtFeedback(const QString &soundDir, const QString &speechEngine, QObject *parent)
    : QObject(parent), soundDir_(soundDir), engineName_(speechEngine)
{}

QtFeedback::~QtFeedback()
{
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
    QApplication::beep();
}
