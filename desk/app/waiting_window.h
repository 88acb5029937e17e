#pragma once
// The small waiting window shown during long operations: borderless, 300 x 30, always on top,
// centred on the screen, a light panel with a one-pixel black frame holding one line of text.
//
// There is one waiting window at a time, kept in FProgressForm(). CreateProcessForm shows it and
// returns a guard that owns it: when the guard goes, the window is deleted and FProgressForm() is
// cleared. While one is shown, a further CreateProcessForm keeps it and its text, and returns an
// empty guard that frees nothing.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

class WaitingWindow : public QWidget {
    Q_OBJECT
public:
    struct Ui {
        QLabel *panel = nullptr;  // the light panel inside the frame, holding the text
    };

    // A window owned by owner (may be null), not yet shown.
    WaitingWindow(QWidget *owner, const QString &text);
    QString text() const;
    void setText(const QString &text);

    const Ui &ui() const { return ui_; }

private:
    void buildUi(const QString &text);

    Ui ui_;
};

class WaitingGuard {
public:
    WaitingGuard() = default;
    explicit WaitingGuard(QWidget *window) : window_(window) {}
    ~WaitingGuard() { reset(); }
    WaitingGuard(WaitingGuard &&other) noexcept : window_(other.window_) { other.window_ = nullptr; }
    WaitingGuard &operator=(WaitingGuard &&other) noexcept;
    WaitingGuard(const WaitingGuard &) = delete;
    WaitingGuard &operator=(const WaitingGuard &) = delete;

    // True when this guard made (and owns) the window.
    bool owns() const { return !window_.isNull(); }
    QWidget *window() const { return window_; }
    // Deletes the owned window now and clears FProgressForm().
    void reset();

private:
    QPointer<QWidget> window_;
};

// The waiting window being shown, or null.
QWidget *FProgressForm();

// Shows the waiting window with text unless one is shown already (then nothing changes).
[[nodiscard]] WaitingGuard CreateProcessForm(QWidget *owner, const QString &text);
