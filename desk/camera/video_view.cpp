/*
 * Holds the last frame of a camera source and stretches it over the widget, black when there is
 * none.
 */
#include "camera/video_view.h"

#include "camera/camera_source.h"

#include <QPainter>

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the background, so paintEvent() has to cover the whole rectangle in both
    // branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoView::setSource(CameraSource *source)
{
    // Without this, frames of the former source would still arrive.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &CameraSource::frameReady, this, &VideoView::setFrame);
        connect(source_, &CameraSource::errorOccurred, this, &VideoView::clear);
    }
}

void VideoView::setFrame(const QImage &frame)
{
    frame_ = frame;
    update();
}

void VideoView::clear()
{
    frame_ = QImage();
    update();
}

QImage VideoView::shownFrame() const
{
    if (frame_.isNull()) return QImage();
    return frame_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (frame_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(rect(), frame_);
}
