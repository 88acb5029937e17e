/*
 * Builds the start page: a shadowed title, the organisation's details, a notice board and a
 * picture. The constructor first creates the widgets and fills the details from the context's
 * a_Domain, then loads the picture into its label. A picture that cannot be loaded costs a message
 * at most; the page is still built.
 */
#include "app/welcome_form.h"

#include "app/app_context.h"
#include "app/messenger.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QVBoxLayout>

bool loadPicture(AppContext &ctx, QLabel *label, const QString &fileName, const QSize &scaled)
{
    const QString path = ctx.programFile(fileName);
    QPixmap pm;
    // isFile() turns away a missing path or a folder, and load() fails on content it cannot
    // decode. In either case the label keeps what it showed before.
    if (!QFileInfo(path).isFile() || !pm.load(path)) {
        if (ctx.hasMessenger()) {
            ctx.messenger().info(QStringLiteral("无法读取图片文件：") + path, QStringLiteral("提示"));
        }
        return false;
    }
    // A size with a width or height of zero or less counts as empty and keeps the picture's own
    // size; any other size is filled exactly, even if that distorts the picture.
    label->setPixmap(scaled.isEmpty() ? pm : pm.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return true;
}

TfrmWelcome::TfrmWelcome(AppContext &ctx, QWidget *parent) : QWidget(parent)
{
    buildUi(ctx);
    // Must follow buildUi(), which creates the label that receives the picture.
    loadPicture(ctx, ui_.picture, QString::fromLatin1(PictureFile));
}

void TfrmWelcome::buildUi(const AppContext &ctx)
{
    setWindowTitle(QStringLiteral("软件首页"));

    // The title: a maroon line over a silver copy set one pixel off, which gives it a shadow.
    auto *titleBox = new QWidget(this);
    // The title labels are placed by hand and not by a layout, so the box gets no height from them
    // and needs a fixed one.
    titleBox->setFixedHeight(56);
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(29);
    titleFont.setBold(true);
    ui_.titleShadow = new QLabel(UGlobalvar::title(), titleBox);
    ui_.title = new QLabel(UGlobalvar::title(), titleBox);
    for (QLabel *l : {ui_.titleShadow, ui_.title}) {
        l->setFont(titleFont);
        // Sizes the label to its text, which no layout does here; it comes after setFont() so that
        // the large font is measured.
        l->adjustSize();
    }
    ui_.titleShadow->setStyleSheet(QStringLiteral("color: silver;"));
    ui_.title->setStyleSheet(QStringLiteral("color: maroon;"));
    // The shadow lies two pixels right of and below the title, and raise() keeps the title in
    // front.
    ui_.titleShadow->move(22, 12);
    ui_.title->move(20, 10);
    ui_.title->raise();

    auto *info = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *grid = new QGridLayout(info);
    // Borrowed from the context and read only while the labels are built; without an organisation
    // record the three values stay empty.
    const TDomain *d = ctx.a_Domain.get();
    ui_.domainNameLabel = new QLabel(d ? d->f_DomainName() : QString(), info);
    ui_.telephoneLabel = new QLabel(d ? d->f_Telephone() : QString(), info);
    ui_.addressLabel = new QLabel(d ? d->f_Address() : QString(), info);
    const QString captions[3] = {QStringLiteral("单位名称："), QStringLiteral("联系电话："),
                                 QStringLiteral("详细地址：")};
    QLabel *values[3] = {ui_.domainNameLabel, ui_.telephoneLabel, ui_.addressLabel};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(captions[i], info), i, 0);
        values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);

    auto *board = new QGroupBox(QStringLiteral("系统公告"), this);
    auto *boardLayout = new QVBoxLayout(board);
    ui_.notice = new QTextBrowser(board);
    ui_.notice->setFrameShape(QFrame::NoFrame);
    // With both bars off, a notice longer than the board gives no visible sign that more text
    // follows.
    ui_.notice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_.notice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boardLayout->addWidget(ui_.notice);

    ui_.picture = new QLabel(this);
    ui_.picture->setAlignment(Qt::AlignCenter);

    auto *left = new QVBoxLayout;
    left->addWidget(info);
    left->addWidget(board, 1);
    auto *body = new QHBoxLayout;
    // Equal stretch factors share spare width evenly between the left column and the picture.
    body->addLayout(left, 1);
    body->addWidget(ui_.picture, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(titleBox);
    outer->addLayout(body, 1);
}
