#pragma once
// Where the participants' window goes: on the second screen of the system's list when there is
// one, otherwise on the primary (first) screen.

#include <QList>
#include <QRect>

class QScreen;

// `screens` are the screen geometries in the system's order, the primary first; `current` is the
// window's geometry now. Returns the second screen's geometry, else the primary's; with no screen
// at all the window keeps `current`.
QRect placeOnSecondScreen(const QList<QRect> &screens, const QRect &current);

// The same over the screens of the running program (QGuiApplication::screens()).
QRect placeOnSecondScreen(const QList<QScreen *> &screens, const QRect &current);
