#pragma once
// Operator rights: a text whose position N (from 1) holding "0" denies function N. Any other
// character, and a position past the end of the text, grants it.

#include <QString>

namespace Rights {
bool granted(const QString &rights, int pos);
// The message of a denied command (shown with an empty caption and only an OK button).
QString deniedText();
}  // namespace Rights
