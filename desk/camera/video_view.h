#pragma once
// A widget that paints the frames of a camera source, scaled to its own size. With no frame (no
// camera, or the camera went away) it is black.

#include <QImage>
#include <QPointer>
#include <QWidget>

class CameraSource;

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    // Shows the frames of `source` from now on (nullptr: none). The source is not owned.
    void setSource(CameraSource *source);
    // Shows one still picture (a null image makes the view black).
    void setFrame(const QImage &frame);
    // Drops the picture shown; the view is black again.
    void clear();

    const QImage &frame() const { return frame_; }
    // The frame as the view shows it: scaled to the view's size.
    QImage shownFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CameraSource> source_;
    QImage frame_;
};
