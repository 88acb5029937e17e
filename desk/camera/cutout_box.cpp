/*
 * Keeps the cut-out box as a centre and a size, and derives its rectangle on demand. A new size
 * recentres the box; press() records pointer and centre, and move() computes a clamped centre from
 * those two.
 */
#include "camera/cutout_box.h"

#include <QRegularExpression>

#include <algorithm>

QStringList CutoutBox::sizeEntries()
{
    return {QStringLiteral("160*120"), QStringLiteral("176*144"), QStringLiteral("300*225")};
}

QString CutoutBox::defaultEntry()
{
    return QStringLiteral("300*225");
}

std::optional<QSize> CutoutBox::parseEntry(const QString &entry)
{
    // Five digits at most, so toInt() cannot overflow.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*\\*\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(entry);
    if (!m.hasMatch()) return std::nullopt;
    const int height = m.captured(1).toInt();
    const int width = m.captured(2).toInt();
    if (width <= 0 || height <= 0) return std::nullopt;
    return QSize(width, height);
}

CutoutBox::CutoutBox(QSize picture) : picture_(picture), box_(*parseEntry(defaultEntry()))
{
    recentre();
}

bool CutoutBox::setEntry(const QString &entry)
{
    const std::optional<QSize> size = parseEntry(entry);
    if (!size) return false;
    setBoxSize(*size);
    return true;
}

void CutoutBox::setBoxSize(QSize size)
{
    box_ = size;
    recentre();
}

void CutoutBox::recentre()
{
    dragging_ = false;
    centre_ = QPoint(picture_.width() / 2, picture_.height() / 2);
}

QRect CutoutBox::rect() const
{
    const int w = box_.width();
    const int h = box_.height();
    // The outer max wins when the box exceeds the picture. The default box, 225 wide in 400, gets
    // left 200 - 112 = 88.
    const int left = std::max(0, std::min(centre_.x() - w / 2, picture_.width() - w));
    const int top = std::max(0, std::min(centre_.y() - h / 2, picture_.height() - h));
    return QRect(left, top, w, h);
}

bool CutoutBox::press(QPoint p)
{
    if (!contains(p)) return false;
    dragging_ = true;
    dragStartMouse_ = p;
    dragStartCentre_ = centre_;
    return true;
}

int CutoutBox::clampCentre(int c, int half, int extent)
{
    if (c <= half) return half;
    // For width 225 in 400 the centre may reach 288; rect() then trims left from 176 to 175.
    return std::min(c, extent - half);
}

bool CutoutBox::move(QPoint p)
{
    if (!dragging_) return false;
    // Measured from the press, not the previous move, so movement clamped at an edge doesn't shift
    // the grab point.
    const QPoint moved = dragStartCentre_ + (p - dragStartMouse_);
    centre_ = QPoint(clampCentre(moved.x(), box_.width() / 2, picture_.width()),
                     clampCentre(moved.y(), box_.height() / 2, picture_.height()));
    return true;
}
