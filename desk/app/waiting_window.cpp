/*
 * Shows one small window during a long operation and ties its life to a guard. CreateProcessForm()
 * puts the new window into a slot shared by the whole process and hands it to a WaitingGuard;
 * while the slot is filled, further calls get an empty guard. WaitingGuard::reset() empties the
 * slot and deletes the window.
 */
#include "app/waiting_window.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPointer<QWidget> &progressSlot()
{
    // A QPointer turns null when its widget is deleted, so a window destroyed along with its owner
    // frees the slot too.
    static QPointer<QWidget> slot;
    return slot;
}
}  // namespace

WaitingWindow::WaitingWindow(QWidget *owner, const QString &text)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildUi(text);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // On a free area of 1920 x 1080 at the origin the centre is (959, 539), which puts the
        // window at (809, 524).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void WaitingWindow::buildUi(const QString &text)
{
    setFont(QFont(QStringLiteral("宋体"), 10));
    setFixedSize(300, 30);
    setAutoFillBackground(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, Qt::black);
    setPalette(frame);

    auto *layout = new QVBoxLayout(this);
    // The one-pixel margins leave the black window background visible as the frame around a 298 x
    // 28 panel.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    ui_.panel = new QLabel(text, this);
    ui_.panel->setAlignment(Qt::AlignCenter);
    ui_.panel->setAutoFillBackground(true);
    QPalette light = ui_.panel->palette();
    light.setColor(QPalette::Window, QColor(224, 229, 233));
    light.setColor(QPalette::WindowText, Qt::black);
    ui_.panel->setPalette(light);
    layout->addWidget(ui_.panel);
}

QString WaitingWindow::text() const
{
    return ui_.panel->text();
}

void WaitingWindow::setText(const QString &text)
{
    ui_.panel->setText(text);
}

WaitingGuard &WaitingGuard::operator=(WaitingGuard &&other) noexcept
{
    // Without this test a guard moved onto itself would delete its own window.
    if (this != &other) {
        reset();
        window_ = other.window_;
        other.window_ = nullptr;
    }
    return *this;
}

void WaitingGuard::reset()
{
    if (window_.isNull()) {
        window_ = nullptr;
        return;
    }
    QWidget *w = window_.data();
    window_ = nullptr;
    // Both pointers are cleared before the delete, so code running during destruction finds no
    // waiting window; the comparison keeps a guard of some other widget from emptying the slot.
    if (progressSlot().data() == w) {
        progressSlot() = nullptr;
    }
    delete w;
}

QWidget *FProgressForm()
{
    return progressSlot().data();
}

WaitingGuard CreateProcessForm(QWidget *owner, const QString &text)
{
    if (!progressSlot().isNull()) {
        return WaitingGuard();
    }
    auto *w = new WaitingWindow(owner, text);
    progressSlot() = w;
    w->show();
    // Paints at once, since the caller's long work may keep the event loop from running. The event
    // pass below handles what is pending but leaves mouse and keyboard input queued, so no click
    // starts another action here.
    w->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return WaitingGuard(w);
}
