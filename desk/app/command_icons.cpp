/*
 * Draws toolbar icons in memory: a rounded tile with a vertical gradient, a darker outline and a
 * centred white glyph, in a colour picked by the icon's index.
 */
#include "app/command_icons.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon commandIcon(int index, const QString &glyph)
{
    static const QColor colours[] = {
        QColor(0x2e, 0x7d, 0x32), QColor(0x15, 0x65, 0xc0), QColor(0x6a, 0x1b, 0x9a), QColor(0xc6, 0x28, 0x28),
        QColor(0xef, 0x6c, 0x00), QColor(0x00, 0x83, 0x8f), QColor(0x45, 0x5a, 0x64), QColor(0x28, 0x35, 0x93),
        QColor(0x4e, 0x34, 0x2e), QColor(0xad, 0x14, 0x57), QColor(0x61, 0x61, 0x61),
    };
    constexpr int n = static_cast<int>(sizeof(colours) / sizeof(colours[0]));
    // The double modulo keeps the subscript in 0..10 for negative numbers too: 11 gives 0, and -1
    // gives -1 + 11 = 10.
    const QColor base = colours[((index % n) + n) % n];

    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base.darker(115));
    QPainterPath rr;
    rr.addRoundedRect(QRectF(3, 3, 58, 58), 12, 12);
    p.fillPath(rr, g);
    p.setPen(QPen(base.darker(150), 1.5));
    p.drawPath(rr);
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 58, 58), Qt::AlignCenter, glyph);
    // Painting must end before the pixmap is handed to the icon, since a pixmap should not be
    // copied while a painter is active on it.
    p.end();
    return QIcon(pm);
}
