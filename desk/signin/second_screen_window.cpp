/*
 * Puts a participant's values onto a TfrmFloat held through a QPointer, so a window deleted
 * elsewhere reads as null and the next open() builds another. showPerson() drops the person
 * silently unless open() came first and the window is still visible.
 */
#include "signin/second_screen_window.h"

#include "signin/second_screen.h"

ScreenPerson toScreenPerson(const SignPerson &p)
{
    ScreenPerson s;
    s.EmpNo = p.empNo;
    s.Name = p.name;
    s.Mobile = p.mobile;
    s.Company = p.company;
    s.Job = p.job;
    s.GroupNo = p.groupNo;
    s.IdNo = p.idNo;
    return s;
}

SecondScreenWindow::SecondScreenWindow(AppContext &ctx, CameraSource *camera) : ctx_(ctx), camera_(camera) {}

SecondScreenWindow::~SecondScreenWindow()
{
    if (window_) {
        window_->close();
        delete window_.data();
    }
}

void SecondScreenWindow::open()
{
    // Made without a Qt parent, hence the explicit delete in the destructor.
    if (!window_) window_ = new TfrmFloat(ctx_, camera_, nullptr);
    window_->show();
    window_->raise();
}

void SecondScreenWindow::close()
{
    if (window_ && window_->isVisible()) window_->close();
}

TfrmFloat *SecondScreenWindow::window() const
{
    return window_.data();
}

bool SecondScreenWindow::isOpen() const
{
    return window_ && window_->isVisible();
}

void SecondScreenWindow::showPerson(const SignPerson &person)
{
    if (isOpen()) window_->ShowScreenInfo(toScreenPerson(person));
}
