// Where the participants' window goes for a given set of screens.
#include "signin/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    // Labels the row in a failure through SCOPED_TRACE, since the loop runs one EXPECT_EQ line for
    // the whole table.
    const char *what;
    QList<QRect> screens;
    QRect current;
    QRect expected;
};

TEST(Placement, SecondScreenElsePrimary)
{
    const QRect window(40, 30, 640, 480);
    const QRect primary(0, 0, 1920, 1080);
    // Starts at x = -1280 and so ends where the primary begins. With {primary, left, right} the
    // answer is left, so the place in the list decides, not the x position.
    const QRect left(-1280, 0, 1280, 1024);
    const QRect right(1920, 200, 1024, 768);
    const PlacementCase cases[] = {
        {"no screen: the window stays", {}, window, window},
        {"one screen: the primary", {primary}, window, primary},
        {"two screens: the second, left of the primary", {primary, left}, window, left},
        {"two screens: the second, right of the primary", {primary, right}, window, right},
        {"three screens: the second, not the last", {primary, left, right}, window, left},
        {"already there: unchanged", {primary, right}, right, right},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placeOnSecondScreen(c.screens, c.current), c.expected);
    }
}

TEST(Placement, RunningProgramsScreens)
{
    // The test platform has one screen: the window covers it.
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Fatal on purpose: with a second screen the window would go there and the primary's geometry
    // below would be the wrong expectation.
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(placeOnSecondScreen(screens, QRect(5, 5, 10, 10)), QGuiApplication::primaryScreen()->geometry());
}

}  // namespace
