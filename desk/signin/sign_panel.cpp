/*
 * Pure helpers that turn counts, radio indexes, picture blobs and stored times into what the desk
 * shows. Nothing is kept between calls, so their order does not matter. The two-per-line layout is
 * coded in both the panel's height and its text, and the filter captions follow the order of the
 * indexes the filter is read by, so each pair has to change together.
 */
#include "signin/sign_panel.h"

#include "util/text.h"

#include <QDateTime>

namespace SignPanel {

int categoryPanelHeight(int count)
{
    // (count - 1) div 2 with truncation toward zero: no category still takes one line.
    const int lines = count > 0 ? (count - 1) / 2 + 1 : 1;
    return lines * 30;
}

QString categoryPanelText(const QList<CategoryCount> &counts)
{
    QString text;
    int i = 0;
    for (const CategoryCount &c : counts) {
        ++i;
        text += QStringLiteral("【") + c.name + QStringLiteral("】");
        // A name of 3 characters gets 2 * 5 = 10 spaces.
        const int pad = 8 - static_cast<int>(c.name.size());
        if (pad > 0) text += QString(2 * pad, QLatin1Char(' '));
        text += QStringLiteral("参会人数：  ") + QString::number(c.total);
        text += QStringLiteral("  已签到人数：  ") + QString::number(c.signedIn) + QStringLiteral("  未签到人数：  ") +
                QString::number(c.total - c.signedIn);
        // With 3 categories the third begins the second line, matching a height of 2 lines, 60
        // pixels.
        text += (i % 2 == 1) ? QStringLiteral("   ") : QStringLiteral("\n\n");
    }
    return text;
}

QStringList filterCaptions()
{
    return {QStringLiteral("显示全部"), QStringLiteral("只显示签到"), QStringLiteral("只显示未签到")};
}

SignFilter filterAt(int index)
{
    switch (index) {
    case 1:
        return SignFilter::SignedOnly;
    case 2:
        return SignFilter::UnsignedOnly;
    default:
        return SignFilter::All;
    }
}

Picture readPicture(const QByteArray &blob)
{
    Picture p;
    if (!blob.isEmpty()) p.image = QImage::fromData(blob);
    if (p.image.isNull()) p.caption = QStringLiteral("无照片");
    return p;
}

QString signTimeCell(bool isSigned, const QVariant &storedTime)
{
    if (!isSigned || storedTime.isNull()) return QString();
    QDateTime dt;
    if (storedTime.typeId() == QMetaType::QDateTime) {
        dt = storedTime.toDateTime();
    } else {
        dt = DateFmt::parseDateTime(storedTime.toString());
    }
    if (!dt.isValid()) return storedTime.toString();
    return DateFmt::dateTime(dt);
}

}  // namespace SignPanel
