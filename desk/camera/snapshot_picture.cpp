/*
 * Paints a snapshot under a draggable box and leaves the box geometry to CutoutBox. A new
 * snapshot, an accepted entry or a drag step schedules a repaint and then emits boxChanged().
 */
#include "camera/snapshot_picture.h"

#include <QMouseEvent>
#include <QPainter>

SnapshotPicture::SnapshotPicture(QSize size, QWidget *parent) : QWidget(parent), box_(size)
{
    // The fixed size keeps widget and box coordinates identical, so mouse positions need no
    // scaling.
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SnapshotPicture::setSnapshot(const QImage &snapshot)
{
    snapshot_ = snapshot;
    box_.recentre();
    update();
    emit boxChanged();
}

bool SnapshotPicture::setBoxEntry(const QString &entry)
{
    if (!box_.setEntry(entry)) return false;
    update();
    emit boxChanged();
    return true;
}

void SnapshotPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (snapshot_.isNull()) {
        p.fillRect(rect(), Qt::white);
    } else {
        p.drawImage(rect(), snapshot_);
    }
    // The outline lies inside the box, so it covers exactly the box's border pixels.
    QPen pen(outlineColour());
    pen.setWidth(OutlineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen straddles its path: at width 2, moving the path in by 1 keeps the outer half within
    // the box.
    const qreal inset = OutlineWidth / 2.0;
    p.drawRect(QRectF(box_.rect()).adjusted(inset, inset, -inset, -inset));
}

void SnapshotPicture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    box_.press(event->position().toPoint());
}

void SnapshotPicture::mouseMoveEvent(QMouseEvent *event)
{
    // False without a drag, so such moves cause no repaint or signal.
    if (box_.move(event->position().toPoint())) {
        update();
        emit boxChanged();
    }
}

void SnapshotPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) box_.release();
}
