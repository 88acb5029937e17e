#pragma once
// The toolbar's 64 x 64 icons, drawn by the program itself.

#include <QIcon>
#include <QString>

// Icon number index (0..10, left to right on the toolbar) showing glyph.
QIcon commandIcon(int index, const QString &glyph);
