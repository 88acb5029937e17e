#pragma once
// What an administration service call ended with: done, or the message the screen shows (text, caption and
// icon). The services never show anything themselves.

#include "app/messenger.h"

#include <QString>

struct AdminOutcome {
    bool ok = true;
    QString text;  // "" when there is nothing to show
    QString caption;
    MsgIcon icon = MsgIcon::NoIcon;

    static AdminOutcome done() { return {}; }
    static AdminOutcome refused(const QString &text, const QString &caption, MsgIcon icon)
    {
        return {false, text, caption, icon};
    }
    // The hint box of a refused input ("操作提示", information icon).
    static AdminOutcome hint(const QString &text)
    {
        return refused(text, QStringLiteral("操作提示"), MsgIcon::Information);
    }
    // The error box of a failed read or write ("错误信息", error icon).
    static AdminOutcome error(const QString &text) { return refused(text, QStringLiteral("错误信息"), MsgIcon::Error); }
    // The row being edited is gone ("冲突提示", error icon).
    static AdminOutcome conflict(const QString &text)
    {
        return refused(text, QStringLiteral("冲突提示"), MsgIcon::Error);
    }

    // Shows the message, when there is one, through msgs with only an OK button.
    void show(Messenger &msgs) const
    {
        if (!text.isEmpty()) msgs.ask(text, caption, icon, MsgButton::Ok);
    }
};

namespace admin {
// Typed text as the services store it: control characters removed silently, then blanks at both ends.
QString cleaned(const QString &typed);
// Characters as the databases count them (a character outside the BMP is one).
int characterCount(const QString &s);
// "“<label>”的内容过长，请重新输入！" for a value over its column's width.
AdminOutcome tooLong(const QString &label);
}  // namespace admin
