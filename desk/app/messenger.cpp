/*
 * Shows messages to the user and returns the button chosen, through one virtual call, ask(). The
 * convenience functions of the base class only choose icon and buttons and forward to it. One
 * implementation shows a QMessageBox with Chinese captions; the other shows nothing, answers from
 * a script and records each call.
 */
#include "app/messenger.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

Messenger::~Messenger() = default;

void Messenger::info(const QString &text, const QString &caption)
{
    ask(text, caption, MsgIcon::Information, MsgButton::Ok);
}

void Messenger::error(const QString &text, const QString &caption)
{
    ask(text, caption, MsgIcon::Error, MsgButton::Ok);
}

void Messenger::warning(const QString &text, const QString &caption)
{
    ask(text, caption, MsgIcon::Warning, MsgButton::Ok);
}

// Only Ok and Yes count as agreement; every other answer, including None, is a no.
bool Messenger::confirm(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon)
{
    const MsgButton b = ask(text, caption, icon, buttons);
    return b == MsgButton::Ok || b == MsgButton::Yes;
}

QMessageBoxMessenger::QMessageBoxMessenger(QWidget *parent) : parent_(parent) {}

void QMessageBoxMessenger::setParent(QWidget *parent)
{
    parent_ = parent;
}

namespace {

struct ButtonMap {
    MsgButton ours;
    QMessageBox::StandardButton theirs;
    const char *caption;
};

// Read in both directions: to add the buttons asked for and to translate the one pressed. A button
// without a row here would be neither shown nor reported.
const ButtonMap kButtons[] = {
    {MsgButton::Ok, QMessageBox::Ok, "确定"},
    {MsgButton::Cancel, QMessageBox::Cancel, "取消"},
    {MsgButton::Yes, QMessageBox::Yes, "是(&Y)"},
    {MsgButton::No, QMessageBox::No, "否(&N)"},
    {MsgButton::Retry, QMessageBox::Retry, "重试(&R)"},
    {MsgButton::Abort, QMessageBox::Abort, "中止(&A)"},
    {MsgButton::Ignore, QMessageBox::Ignore, "忽略(&I)"},
    {MsgButton::Close, QMessageBox::Close, "关闭"},
};

QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MsgButton QMessageBoxMessenger::ask(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons)
{
    // Without a parent, the box is placed over the active window.
    QWidget *parent = parent_ ? parent_.data() : QApplication::activeWindow();
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::NoButton, parent);
    for (const auto &m : kButtons) {
        // An empty button set still gets Ok, so the box has a button to close it.
        if (buttons.testFlag(m.ours) || (buttons == MsgButtons() && m.ours == MsgButton::Ok)) {
            box.addButton(m.theirs)->setText(QString::fromUtf8(m.caption));
        }
    }
    const int r = box.exec();
    for (const auto &m : kButtons) {
        if (r == m.theirs) {
            return m.ours;
        }
    }
    return MsgButton::None;
}

// Appends to the queue, so answers left from an earlier call are used first.
void RecordingMessenger::script(std::initializer_list<MsgButton> answers)
{
    for (MsgButton b : answers) {
        script_.push_back(b);
    }
}

MsgButton RecordingMessenger::ask(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons)
{
    // A scripted answer wins and is used up, whether or not that button was offered. Next comes
    // the default; if that is None, the first offered button in the order below is taken, so Yes
    // and No give Yes. With nothing offered the answer stays None.
    MsgButton answer = default_;
    if (!script_.empty()) {
        answer = script_.front();
        script_.pop_front();
    } else if (answer == MsgButton::None) {
        static constexpr MsgButton order[] = {MsgButton::Ok,    MsgButton::Yes, MsgButton::Retry,  MsgButton::Ignore,
                                              MsgButton::Close, MsgButton::No,  MsgButton::Cancel, MsgButton::Abort};
        for (MsgButton b : order) {
            if (buttons.testFlag(b)) {
                answer = b;
                break;
            }
        }
    }
    // The call is recorded before the hook runs, so the hook already finds it in the list. The
    // hook gets this local copy, which stays valid even if it calls ask() again and the list
    // grows.
    const Call call{text, caption, icon, buttons, answer};
    calls_.append(call);
    if (onCall_) {
        onCall_(call);
    }
    return answer;
}

QStringList RecordingMessenger::texts() const
{
    QStringList out;
    for (const Call &c : calls_) {
        out << c.text;
    }
    return out;
}
