#include "login/login_forms.h"

#include "app/app_context.h"
#include "app/messenger.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A dialog frame with a title and no system buttons: it ends only through its own buttons.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QPushButton *plainButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// A password box: every character typed shows as "*".
QLineEdit *maskedEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) row->addWidget(b);
    return row;
}

}  // namespace

// ---------------------------------------------------------------- TLoginForm

TLoginForm::TLoginForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : QDialog(parent, kDialogFlags), ctx_(ctx), check_(ctx, store)
{
    setWindowTitle(QStringLiteral("操作员登录"));
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    id_ = new QLineEdit(QStringLiteral("admin"), this);
    id_->setMaxLength(64);
    password_ = maskedEdit(this);
    login_ = plainButton(QStringLiteral("登录"), this);
    setup_ = plainButton(QStringLiteral("配置"), this);
    cancel_ = plainButton(QStringLiteral("取消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("登录帐号"), id_);
    form->addRow(QStringLiteral("密码"), password_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(new QLabel(QStringLiteral("操作员身份验证："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({login_, setup_, cancel_}));

    connect(id_, &QLineEdit::returnPressed, password_, qOverload<>(&QWidget::setFocus));
    connect(password_, &QLineEdit::returnPressed, this, &TLoginForm::onLogin);
    connect(login_, &QPushButton::clicked, this, &TLoginForm::onLogin);
    connect(setup_, &QPushButton::clicked, this, &TLoginForm::onSetup);
    connect(cancel_, &QPushButton::clicked, this, &TLoginForm::reject);

    // The picture is in place before the first show, so the dialog is placed at its full size.
    const QPixmap pm(ctx_.programFile(QStringLiteral("login.png")));
    if (!pm.isNull()) {
        picture_->setPixmap(pm.scaled(574, 260, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pictureTried_ = true;
    }
}

void TLoginForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (pictureTried_) return;
    pictureTried_ = true;
    if (ctx_.hasMessenger())
        ctx_.messenger().info(QStringLiteral("无法读取图片文件：") + ctx_.programFile(QStringLiteral("login.png")),
                              QStringLiteral("提示"));
}

void TLoginForm::onLogin()
{
    if (check_.tryLogin(id_->text(), password_->text())) {
        QDialog::accept();
        return;
    }
    password_->setFocus();
}

void TLoginForm::onSetup()
{
    if (ctx_.screens.kind(Command::ConnectionSetup) == ScreenFactory::Kind::Modal) {
        ctx_.screens.runModal(Command::ConnectionSetup, ctx_, this);
        return;
    }
    TSetupForm dlg(ctx_, this);
    dlg.exec();
}

void TLoginForm::reject()
{
    check_.cancel();
    QDialog::reject();
}

// ---------------------------------------------------------------- TSetupForm

TSetupForm::TSetupForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, kDialogFlags), ctx_(ctx), check_(ctx)
{
    setWindowTitle(QStringLiteral("设置联网参数"));
    const SetupValues v = check_.current();
    nodeAddress_ = new QLineEdit(v.nodeAddress, this);
    webPort_ = new QLineEdit(v.webPort, this);
    msgPort_ = new QLineEdit(v.msgPort, this);
    taskPort_ = new QLineEdit(v.taskPort, this);
    nodeId_ = new QLineEdit(v.nodeId, this);
    databaseId_ = new QLineEdit(v.databaseId, this);
    provinceId_ = new QLineEdit(v.provinceId, this);
    auto *ok = plainButton(QStringLiteral("确定(&Y)"), this);
    auto *cancel = plainButton(QStringLiteral("取消(X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址"), nodeAddress_);
    form->addRow(QStringLiteral("Web端口号"), webPort_);
    form->addRow(QStringLiteral("消息端口号"), msgPort_);
    form->addRow(QStringLiteral("任务端口号"), taskPort_);
    form->addRow(QStringLiteral("服务器标识"), nodeId_);
    form->addRow(QStringLiteral("数据库标识"), databaseId_);
    form->addRow(QStringLiteral("省份限定码"), provinceId_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入应用服务器参数："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, cancel}));

    connect(ok, &QPushButton::clicked, this, &TSetupForm::onAccept);
    connect(cancel, &QPushButton::clicked, this, &TSetupForm::reject);
}

SetupValues TSetupForm::values() const
{
    SetupValues v;
    v.nodeAddress = nodeAddress_->text();
    v.webPort = webPort_->text();
    v.msgPort = msgPort_->text();
    v.taskPort = taskPort_->text();
    v.nodeId = nodeId_->text();
    v.databaseId = databaseId_->text();
    v.provinceId = provinceId_->text();
    return v;
}

void TSetupForm::onAccept()
{
    execute = false;
    if (!check_.accept(values())) return;
    execute = true;
    accept();
}

// ---------------------------------------------------------------- TPasswordForm

TPasswordForm::TPasswordForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, kDialogFlags),
      ownStore_(std::in_place, ctx.settings.PasswordScrambleKey),
      change_(ctx, *ownStore_)
{
    build();
}

TPasswordForm::TPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : QDialog(parent, kDialogFlags), change_(ctx, store)
{
    build();
}

void TPasswordForm::build()
{
    setWindowTitle(QStringLiteral("修改操作员密码"));
    old_ = maskedEdit(this);
    new_ = maskedEdit(this);
    repeat_ = maskedEdit(this);
    auto *ok = plainButton(QStringLiteral("确定(&Y)"), this);
    auto *cancel = plainButton(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原 密 码"), old_);
    form->addRow(QStringLiteral("新 密 码"), new_);
    form->addRow(QStringLiteral("再输一次"), repeat_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("输入新旧密码："), this));
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("操作注意事项："), this));
    layout->addWidget(new QLabel(QStringLiteral("请在修改密码后记住新密码，万一遗忘，请联系"), this));
    layout->addWidget(new QLabel(QStringLiteral("系统管理员或软件供应商解决。"), this));
    layout->addLayout(buttonRow({ok, cancel}));

    connect(ok, &QPushButton::clicked, this, &TPasswordForm::onAccept);
    connect(cancel, &QPushButton::clicked, this, &TPasswordForm::reject);
}

void TPasswordForm::showEvent(QShowEvent *e)
{
    old_->clear();
    new_->clear();
    repeat_->clear();
    QDialog::showEvent(e);
}

void TPasswordForm::onAccept()
{
    const PasswordChange::Outcome o = change_.accept(old_->text(), new_->text(), repeat_->text());
    if (o == PasswordChange::Outcome::Refused) return;
    outcome_ = o;
    if (o == PasswordChange::Outcome::Saved) accept();
    else reject();
}

// ---------------------------------------------------------------- TAdminPasswordForm

TAdminPasswordForm::TAdminPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : QDialog(parent, kDialogFlags), check_(ctx, store)
{
    setWindowTitle(QStringLiteral("设置管理员密码"));
    password_ = maskedEdit(this);
    repeat_ = maskedEdit(this);
    auto *ok = plainButton(QStringLiteral("确定(&Y)"), this);
    auto *cancel = plainButton(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("新 密 码"), password_);
    form->addRow(QStringLiteral("再输一次"), repeat_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("首次使用，请设置内置管理员账号 ADMIN 的登录密码："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, cancel}));

    connect(password_, &QLineEdit::returnPressed, repeat_, qOverload<>(&QWidget::setFocus));
    connect(repeat_, &QLineEdit::returnPressed, this, &TAdminPasswordForm::onAccept);
    connect(ok, &QPushButton::clicked, this, &TAdminPasswordForm::onAccept);
    connect(cancel, &QPushButton::clicked, this, &TAdminPasswordForm::reject);
}

void TAdminPasswordForm::onAccept()
{
    const AdminSetupCheck::Outcome o = check_.accept(password_->text(), repeat_->text());
    if (o == AdminSetupCheck::Outcome::Refused) return;
    outcome_ = o;
    if (o == AdminSetupCheck::Outcome::Created) accept();
    else reject();
}
