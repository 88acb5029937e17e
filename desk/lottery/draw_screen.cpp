/*
 * Puts a draw session on a full-screen window. Each button click and timer tick calls one step of
 * the session and then sync(), which copies texts, button states and the timer's running state
 * from the session to the widgets. The session sends no signals, so a step without a following
 * sync() would stay invisible. The labels lie outside the layout and are positioned by hand
 * whenever their text or the window size changes.
 */
#include "lottery/draw_screen.h"

#include "app/app_context.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace {
// Stands in for the picture when "1.jpg" is missing.
const QColor PlainBackground(0x80, 0x00, 0x00);
}  // namespace

// Each of these objects refers to the ones made before it, so the declaration order of the members
// in the class matters. The meeting id is read through a callback at the time of use, and ctx must
// outlive the dialog.
TfrmLottery::TfrmLottery(AppContext &ctx, QWidget *parent)
    : QDialog(parent),
      ctx_(ctx),
      source_(Mt64Source::fromSystem()),
      picker_(std::make_unique<FairPicker>(*source_)),
      store_(std::make_unique<PrizeStore>(ctx.dba, [&ctx] { return ctx.settings.CurrentMeetingId; })),
      session_(std::make_unique<DrawSession>(*store_, *picker_, ctx.messenger()))
{
    background_.load(ctx.programFile(QStringLiteral("1.jpg")));
    buildUi();
}

TfrmLottery::~TfrmLottery() = default;

void TfrmLottery::buildUi()
{
    setWindowTitle(QStringLiteral("幸运大抽奖"));
    // Qt does not clear the window before painting, so paintEvent() has to cover the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto yellow = [](QLabel *l) {
        // Names and prize titles come from data; plain text keeps characters such as "<" from
        // being read as markup.
        l->setTextFormat(Qt::PlainText);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::yellow);
        l->setPalette(pal);
    };
    ui_.names = new QLabel(this);
    yellow(ui_.names);
    QFont mono(QStringLiteral("Noto Sans Mono CJK SC"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(DrawLayout::fontSize(ctx_.settings.FontSize));
    ui_.names->setFont(mono);
    ui_.prize = new QLabel(this);
    yellow(ui_.prize);
    QFont title = font();
    title.setPointSize(28);
    title.setBold(true);
    ui_.prize->setFont(title);
    ui_.prize->setAlignment(Qt::AlignCenter);

    ui_.startButton = new QPushButton(QStringLiteral("开始抽奖"), this);
    ui_.stopButton = new QPushButton(QStringLiteral("停  止"), this);
    ui_.nextButton = new QPushButton(QStringLiteral("继  续"), this);
    ui_.clearButton = new QPushButton(QStringLiteral("清 除"), this);
    ui_.undoButton = new QPushButton(QStringLiteral("取 消"), this);
    ui_.exitButton = new QPushButton(QStringLiteral("退  出"), this);
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b :
         {ui_.startButton, ui_.stopButton, ui_.nextButton, ui_.clearButton, ui_.undoButton, ui_.exitButton}) {
        b->setMinimumSize(110, 36);
        // Without keyboard focus, a button that was just clicked is not pressed again by the space
        // bar.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    row->addStretch();
    auto *root = new QVBoxLayout(this);
    root->addStretch();
    root->addLayout(row);
    root->setContentsMargins(20, 20, 20, 30);

    ui_.timer = new QTimer(this);
    ui_.timer->setInterval(TickMs);
    connect(ui_.timer, &QTimer::timeout, this, [this] {
        session_->tick();
        sync();
    });
    auto on = [this](QPushButton *b, void (DrawSession::*step)()) {
        connect(b, &QPushButton::clicked, this, [this, step] {
            ((*session_).*step)();
            sync();
        });
    };
    on(ui_.startButton, &DrawSession::start);
    on(ui_.stopButton, &DrawSession::stop);
    on(ui_.nextButton, &DrawSession::next);
    // Clear stays enabled during a roll, but the next tick fills the label again.
    on(ui_.clearButton, &DrawSession::clear);
    on(ui_.undoButton, &DrawSession::undo);
    // Leaving during a roll records nothing, since winners are written only by stop().
    connect(ui_.exitButton, &QPushButton::clicked, this, &QDialog::accept);

    // Full screen on the monitor the desk is on.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) setGeometry(screen->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
    session_->show();
    sync();
}

void TfrmLottery::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (shown_) return;
    shown_ = true;
    placeLabels();
}

void TfrmLottery::sync()
{
    const DrawSession &s = *session_;
    // Comparing first avoids a new layout on ticks that change nothing.
    if (ui_.names->text() != s.label1()) {
        ui_.names->setText(s.label1());
        placeLabels();
    }
    if (ui_.prize->text() != s.label2()) {
        ui_.prize->setText(s.label2());
        placeLabels();
    }
    ui_.startButton->setEnabled(s.startEnabled());
    ui_.stopButton->setEnabled(s.stopEnabled());
    ui_.nextButton->setEnabled(s.nextEnabled());
    ui_.undoButton->setEnabled(s.undoEnabled());
    // Starting an active QTimer restarts its interval, so it is started only when idle.
    if (s.rolling() && !ui_.timer->isActive()) ui_.timer->start();
    if (!s.rolling()) ui_.timer->stop();
}

void TfrmLottery::placeLabels()
{
    // The prize label is sized first because the names hang below it. With a height of 1080 and a
    // prize label 50 high, the prize sits at 135 and the names at 135 + 50 + 40 = 225.
    ui_.prize->adjustSize();
    ui_.prize->move((width() - ui_.prize->width()) / 2, height() / 8);
    // Label 1 sizes itself to its text and is centred across the screen.
    ui_.names->adjustSize();
    // Text wider than the screen would get a negative x; clamping to 0 keeps the start of each row
    // visible.
    ui_.names->move(std::max(0, (width() - ui_.names->width()) / 2), height() / 8 + ui_.prize->height() + 40);
}

void TfrmLottery::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    placeLabels();
}

void TfrmLottery::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (background_.isNull())
        p.fillRect(rect(), PlainBackground);
    else
        p.drawPixmap(rect(), background_);
}
