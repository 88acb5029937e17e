#pragma once
// The snapshot picture of the portrait dialog: shows the snapshot stretched over the widget (white
// while there is none) with the cut-out box drawn over it as a 2-pixel pure blue outline, and lets
// the operator drag the box with the left mouse button. The box is drawn on screen only; the
// snapshot itself is never painted on.

#include "camera/cutout_box.h"

#include <QImage>
#include <QWidget>

class SnapshotPicture : public QWidget {
    Q_OBJECT
public:
    // The widget's size is the picture size the box lives in.
    explicit SnapshotPicture(QSize size, QWidget *parent = nullptr);

    // Shows a new snapshot (a null image clears it) and puts the box back at the centre.
    void setSnapshot(const QImage &snapshot);
    const QImage &snapshot() const { return snapshot_; }

    // Takes the size of a size-list entry and puts the box back at the centre.
    bool setBoxEntry(const QString &entry);
    const CutoutBox &box() const { return box_; }

    // The box outline's colour and pen width.
    static QColor outlineColour() { return QColor(0, 0, 255); }
    static constexpr int OutlineWidth = 2;

signals:
    // The box moved or changed size.
    void boxChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage snapshot_;
    CutoutBox box_;
};
