#include "app/about_form.h"

#include "app/app_context.h"
#include "app/welcome_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(AppContext &ctx, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于本系统"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    picture_ = new QLabel(this);
    picture_->setFixedSize(574, 260);
    developer_ = new QLabel(QStringLiteral("开发商：") + UGlobalvar::developerName() + QLatin1Char('\n') +
                                QStringLiteral("地  址：") + UGlobalvar::developerAddress() + QLatin1Char('\n') +
                                QStringLiteral("电  话：") + UGlobalvar::developerPhones(),
                            this);
    domain_ = new QLabel(QStringLiteral("使用单位：") + (ctx.a_Domain ? ctx.a_Domain->f_DomainName() : QString()), this);
    auto *close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(developer_);
    layout->addWidget(domain_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    loadPicture(ctx, picture_, QString::fromLatin1(PictureFile), QSize(574, 260));
}
