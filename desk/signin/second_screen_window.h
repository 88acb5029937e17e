#pragma once
// The desk's participants' window behind the sign-in road's SecondScreen port. The desk owns one
// window for its whole life: it is made at the first open, shown again at every later open, closed
// at close, and closed and freed with this object. A person is put onto it only while it is open.

#include "signin/signin_ports.h"

#include <QPointer>

class AppContext;
class CameraSource;
class TfrmFloat;

// The values the window shows, taken from a participant of the road.
struct ScreenPerson;
ScreenPerson toScreenPerson(const SignPerson &person);

class SecondScreenWindow : public SecondScreen {
public:
    // `camera` (not owned, may be nullptr) is handed to the window; see TfrmFloat.
    explicit SecondScreenWindow(AppContext &ctx, CameraSource *camera = nullptr);
    ~SecondScreenWindow() override;
    SecondScreenWindow(const SecondScreenWindow &) = delete;
    SecondScreenWindow &operator=(const SecondScreenWindow &) = delete;

    // Shows the window (made on first use), without waiting.
    void open();
    // Closes (hides) the window when it is open.
    void close();
    bool isOpen() const;

    void showPerson(const SignPerson &person) override;

    // The window (nullptr before the first open).
    TfrmFloat *window() const;

private:
    AppContext &ctx_;
    CameraSource *camera_;
    QPointer<TfrmFloat> window_;
};
