// Docking never resizes the main window: screens larger than the client area scroll inside it, small
// ones fill it, and the size the user gave the window stays through every open and re-open.
#include "app_fixture.h"

#include "app/main_window.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QtTest/QTest>

using namespace apptest;

namespace {

// A screen whose layout asks for at least `min` (what real screens do through their controls).
QWidget *screenNeeding(const QSize &min)
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    auto *body = new QLabel(QStringLiteral("screen"), w);
    body->setMinimumSize(min);
    grid->addWidget(body, 0, 0);
    return w;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QTest::qWait(20);
}

}  // namespace

TEST(MainWindow, DockingKeepsTheWindowSize)
{
    Context c;
    const struct {
        Command command;
        QSize needs;
    } screens[] = {
        {Command::Welcome, QSize(200, 150)},       // smaller than the client area
        {Command::Meetings, QSize(1500, 400)},     // wider than the window
        {Command::SignInCode, QSize(500, 1300)},   // taller than the window
        {Command::PersonList, QSize(1700, 1100)},  // both
    };
    for (const auto &s : screens) {
        const QSize needs = s.needs;
        c.ctx.screens.registerDocked(s.command, [needs](AppContext &) { return screenNeeding(needs); });
    }
    c.ctx.a_Operator = makeOperator(QStringLiteral("00"), QString());
    TfrmMain main(c.ctx);
    main.applyOperator();
    main.resize(1024, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    settle();
    QSize given = main.size();
    ASSERT_EQ(given, QSize(1024, 700));

    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            // The user makes the window smaller; that size stays too.
            main.resize(900, 640);
            settle();
            given = main.size();
            ASSERT_EQ(given, QSize(900, 640));
        }
        for (const auto &s : screens) {
            SCOPED_TRACE(commandName(s.command).toStdString() + " round " + std::to_string(round));
            QWidget *w = main.dock(s.command);
            ASSERT_NE(w, nullptr);
            settle();
            EXPECT_EQ(main.size(), given);
            EXPECT_TRUE(w->isVisible());
            // The screen is never squeezed below what it needs; a small one fills the client area.
            EXPECT_GE(w->width(), s.needs.width());
            EXPECT_GE(w->height(), s.needs.height());
            const QWidget *client = main.centralWidget();
            if (s.needs.width() < client->width() && s.needs.height() < client->height()) {
                EXPECT_EQ(w->size(), client->size());
            }
        }
    }
}
