/*
 * Shows pixmaps of several widths in a 150 by 200 panel, then none.
 */
#include "app/picture_panel.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(PicturePanel, WidePicturesFillThePanelNarrowOnesKeepTheirSizeNoneShowsTheCaption)
{
    QLabel panel;
    panel.setFixedSize(150, 200);
    // Width 119 stays 119 by 60, while 120 is already stretched to the whole panel.
    struct Case {
        int width;
        QSize shown;
    } cases[] = {{120, {150, 200}}, {400, {150, 200}}, {119, {119, 60}}, {30, {30, 60}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        QPixmap pm(c.width, 60);
        pm.fill(Qt::red);
        picturepanel::show(&panel, pm, QStringLiteral("无照片"));
        EXPECT_EQ(panel.pixmap().size(), c.shown);
        EXPECT_TRUE(panel.text().isEmpty());
    }
    // The last picture has to go before the caption shows.
    picturepanel::show(&panel, QPixmap(), QStringLiteral("无照片"));
    EXPECT_TRUE(panel.pixmap().isNull());
    EXPECT_EQ(panel.text(), QStringLiteral("无照片"));
}
