#pragma once
// Message boxes of the desk. Every screen shows its messages through a Messenger so that tests can
// record them and answer them: the program uses QMessageBoxMessenger, tests RecordingMessenger.

#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QWidget;

enum class MsgIcon { NoIcon, Information, Warning, Error, Question };

enum class MsgButton : unsigned {
    None = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Retry = 0x10,
    Abort = 0x20,
    Ignore = 0x40,
    Close = 0x80,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

class Messenger {
public:
    virtual ~Messenger();

    // Shows text with its caption, icon and buttons; returns the button chosen (None when the box was
    // closed without a choice).
    virtual MsgButton ask(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) = 0;

    // Information icon, OK only.
    void info(const QString &text, const QString &caption);
    // Error icon, OK only.
    void error(const QString &text, const QString &caption);
    // Warning icon, OK only.
    void warning(const QString &text, const QString &caption);
    // Question with OK and Cancel (or the given buttons); true when OK or Yes is chosen.
    bool confirm(const QString &text, const QString &caption, MsgButtons buttons = MsgButton::Ok | MsgButton::Cancel,
                 MsgIcon icon = MsgIcon::Question);
};

// The program's messenger: a modal QMessageBox over the given parent (or the active window).
class QMessageBoxMessenger : public Messenger {
public:
    explicit QMessageBoxMessenger(QWidget *parent = nullptr);
    void setParent(QWidget *parent);
    MsgButton ask(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) override;

private:
    QPointer<QWidget> parent_;
};

// Records every message and answers from a script. With the script empty it gives the default
// answer; without a default it picks the first offered button in the order Ok, Yes, Retry, Ignore,
// Close, No, Cancel, Abort.
class RecordingMessenger : public Messenger {
public:
    struct Call {
        QString text;
        QString caption;
        MsgIcon icon = MsgIcon::NoIcon;
        MsgButtons buttons;
        MsgButton answer = MsgButton::None;
    };

    MsgButton ask(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) override;

    // Next answers, in order.
    void script(MsgButton answer) { script_.push_back(answer); }
    void script(std::initializer_list<MsgButton> answers);
    // Answer once the script is used up (MsgButton::None: the first offered button).
    void setDefaultAnswer(MsgButton answer) { default_ = answer; }
    // Called with every call, after it is recorded and before it returns (a test may act "while the box
    // is open", e.g. drop the connection).
    void setOnCall(std::function<void(const Call &)> f) { onCall_ = std::move(f); }

    const QList<Call> &calls() const { return calls_; }
    int count() const { return static_cast<int>(calls_.size()); }
    bool empty() const { return calls_.isEmpty(); }
    // The last call; a default Call when there is none.
    Call last() const { return calls_.isEmpty() ? Call{} : calls_.last(); }
    QStringList texts() const;
    void clear() { calls_.clear(); }

private:
    QList<Call> calls_;
    std::deque<MsgButton> script_;
    MsgButton default_ = MsgButton::None;
    std::function<void(const Call &)> onCall_;
};
