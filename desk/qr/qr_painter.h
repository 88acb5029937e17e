#pragma once
// QR symbols of short texts (person numbers), drawn with libqrencode.
//
// The symbol holds the trimmed text as GBK bytes (ASCII unchanged), encoded at error correction
// level L with the mode chosen per segment (never Kanji) and case kept. It is drawn black on white
// with 5 px per module inside a 10 px white margin. A text that is empty, holds a character outside
// GBK or an embedded NUL, or is too long for any QR version is refused: nothing is drawn, and the
// encoder never draws some other text in its place.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

class QrPainter {
public:
    static constexpr int ModulePixels = 5;
    static constexpr int MinModulePixels = 2;
    static constexpr int MarginPixels = 10;

    // The bytes the symbol of `text` holds: the trimmed text in GBK. Empty when the text cannot be
    // encoded (empty after trimming, a character outside GBK, an embedded NUL).
    static QByteArray content(const QString &text);

    // The symbol with its margin at 5 px per module; a null image when the text cannot be encoded.
    static QImage render(const QString &text);

    // Draws the symbol with its white margin on `canvas`. When the 5 px symbol fits, it is drawn at
    // the canvas's top-left corner; otherwise the module size shrinks (down to 2 px) until the symbol
    // and its margin fit, and it is centred on the canvas. False, with nothing painted, when the text
    // cannot be encoded or the symbol does not fit even at 2 px.
    static bool paint(const QString &text, QPainter &p, QRect canvas);

    // The symbol of render() as JPEG bytes (quality 95), the stored form of a person's QR image.
    // Empty when the text cannot be encoded.
    static QByteArray jpeg(const QString &text);
};
