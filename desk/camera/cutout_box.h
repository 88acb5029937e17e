#pragma once
// The movable cut-out box of the portrait dialog, in snapshot pixels; no widgets.
//
// A size entry "A*B" (as listed in the dialog's size list) gives a box B wide and A high. The box is
// kept by its centre; its rectangle is always exactly the box size, with its left side within
// [0, picture width − box width] and its top within [0, picture height − box height]. A drag starts
// only on a press inside the rectangle and moves the centre by the pointer's movement since the press.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class CutoutBox {
public:
    // The entries of the size list, in order, and the one selected at start.
    static QStringList sizeEntries();
    static QString defaultEntry();
    // Box size of an entry "height*width" (blanks around the numbers allowed); nullopt for anything
    // else, including zero or negative numbers.
    static std::optional<QSize> parseEntry(const QString &entry);

    // A box of the default entry's size at the centre of a picture of the given size.
    explicit CutoutBox(QSize picture = QSize(400, 300));

    QSize pictureSize() const { return picture_; }
    QSize boxSize() const { return box_; }
    QPoint centre() const { return centre_; }

    // Takes the size of `entry` and puts the box back at the picture's centre. False (nothing
    // changed) for an entry that does not parse.
    bool setEntry(const QString &entry);
    // Takes a new box size and puts the box back at the picture's centre; any drag ends.
    void setBoxSize(QSize size);
    // Puts the box at the picture's centre; any drag ends.
    void recentre();

    // The box rectangle: exactly boxSize(), clamped inside the picture (a box larger than the
    // picture starts at 0 on that axis).
    QRect rect() const;
    bool contains(QPoint p) const { return rect().contains(p); }

    // Mouse handling. press() starts a drag when `p` lies inside the box and returns whether it did;
    // move() moves the box while dragging (returns whether it was dragging); release() ends the drag.
    bool press(QPoint p);
    bool move(QPoint p);
    void release() { dragging_ = false; }
    bool dragging() const { return dragging_; }

private:
    static int clampCentre(int c, int half, int extent);

    QSize picture_;
    QSize box_;
    QPoint centre_;
    bool dragging_ = false;
    QPoint dragStartMouse_;
    QPoint dragStartCentre_;
};
