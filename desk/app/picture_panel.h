#pragma once
// How a picture panel (a QLabel of fixed size) shows a person's photo or QR image: a picture at least
// 120 pixels wide is stretched over the whole panel, a narrower one keeps its own size; no picture
// leaves the panel with the given caption instead.

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace picturepanel {

inline constexpr int StretchMinWidth = 120;

inline void show(QLabel *panel, const QPixmap &pm, const QString &emptyCaption)
{
    if (pm.isNull()) {
        panel->setPixmap(QPixmap());
        panel->setText(emptyCaption);
        return;
    }
    panel->setText(QString());
    panel->setPixmap(
        pm.width() >= StretchMinWidth ? pm.scaled(panel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : pm);
}

}  // namespace picturepanel
