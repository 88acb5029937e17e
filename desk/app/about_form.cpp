/*
 * Lays out a fixed-size box from top to bottom, filling its texts from the global settings and the
 * context's organisation record.
 */
#include "app/about_form.h"

#include "app/app_context.h"
#include "app/welcome_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(AppContext &ctx, QWidget *parent) : QDialog(parent)
{
    buildUi(ctx);
    // Runs after buildUi() because the picture goes into the label created there.
    loadPicture(ctx, ui_.picture, QString::fromLatin1(PictureFile), QSize(574, 260));
}

void TAboutForm::buildUi(const AppContext &ctx)
{
    setWindowTitle(QStringLiteral("关于本系统"));
    // Takes the "?" button off the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    ui_.picture = new QLabel(this);
    ui_.picture->setFixedSize(574, 260);
    ui_.developerLabel = new QLabel(QStringLiteral("开发商：") + UGlobalvar::developerName() + QLatin1Char('\n') +
                                        QStringLiteral("地  址：") + UGlobalvar::developerAddress() +
                                        QLatin1Char('\n') + QStringLiteral("电  话：") + UGlobalvar::developerPhones(),
                                    this);
    // a_Domain is null until the organisation record has been read; the line then shows its
    // caption alone.
    ui_.domainLabel =
        new QLabel(QStringLiteral("使用单位：") + (ctx.a_Domain ? ctx.a_Domain->f_DomainName() : QString()), this);
    ui_.closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    connect(ui_.closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ui_.closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui_.picture);
    layout->addWidget(ui_.developerLabel);
    layout->addWidget(ui_.domainLabel);
    layout->addLayout(buttons);
    // Holds the dialog at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
