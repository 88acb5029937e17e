/*
 * Reduces the screens to rectangles and picks one by its place in the list.
 */
#include "signin/screen_placement.h"

#include <QScreen>

QRect placeOnSecondScreen(const QList<QRect> &screens, const QRect &current)
{
    if (screens.size() >= 2) return screens.at(1);
    if (screens.size() == 1) return screens.at(0);
    return current;
}

QRect placeOnSecondScreen(const QList<QScreen *> &screens, const QRect &current)
{
    QList<QRect> rects;
    rects.reserve(screens.size());
    for (const QScreen *s : screens) {
        // Null entries are dropped, so later screens move up a place.
        if (s) rects.append(s->geometry());
    }
    return placeOnSecondScreen(rects, current);
}
