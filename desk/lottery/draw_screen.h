#pragma once
// The draw screen "幸运大抽奖": full screen on the monitor it opens on, "1.jpg" from the program folder
// stretched behind (a plain dark red without it), the six buttons, and two yellow plain-text labels. It
// shows what its DrawSession holds; a 50 ms timer calls DrawSession::tick while the roll runs. The random
// source is seeded once, when the screen is made, from the system's random source.

#include "lottery/draw_session.h"
#include "lottery/fair_picker.h"
#include "lottery/prize_store.h"

#include <QDialog>
#include <QPixmap>

#include <memory>

class AppContext;
class QLabel;
class QPushButton;
class QTimer;

class TfrmLottery : public QDialog {
    Q_OBJECT
public:
    static constexpr int TickMs = 50;

    TfrmLottery(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmLottery() override;

    struct Ui {
        QPushButton *startButton = nullptr;  // "开始抽奖"
        QPushButton *stopButton = nullptr;   // "停  止"
        QPushButton *nextButton = nullptr;   // "继  续"
        QPushButton *clearButton = nullptr;  // "清 除"
        QPushButton *undoButton = nullptr;   // "取 消"
        QPushButton *exitButton = nullptr;   // "退  出"
        QLabel *names = nullptr;             // label 1: the rolling and final names
        QLabel *prize = nullptr;             // label 2: the prize or the end notice
        QTimer *timer = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const DrawSession &session() const { return *session_; }
    bool hasBackground() const { return !background_.isNull(); }

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildUi();
    // Shows the session's texts and enables, and runs the timer while the session rolls.
    void sync();
    void placeLabels();

    AppContext &ctx_;
    std::unique_ptr<Mt64Source> source_;
    std::unique_ptr<FairPicker> picker_;
    std::unique_ptr<PrizeStore> store_;
    std::unique_ptr<DrawSession> session_;
    QPixmap background_;
    bool shown_ = false;
    Ui ui_;
};
