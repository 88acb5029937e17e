/*
 * Builds the dialogs of the login step and wires their signals. A constructor calls buildUi()
 * first, as the slots and show events rely on the widgets it makes. The accept slots hand the raw
 * box texts to a check object, which validates, writes and shows the messages; the dialog then
 * only closes or stays open by the answer. Callers read the stored result afterwards, not just the
 * dialog's result code.
 */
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

// Qt makes a push button inside a QDialog auto-default, so Enter in a line edit would click one of
// them. With both flags off, Enter reaches only the returnPressed connections made in buildUi().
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
    // 42 is the character code of the asterisk; without this rule the widget style picks its own
    // mask character.
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

// The leading stretch takes up the spare width and pushes the buttons to the right edge. The row
// has no parent yet: the caller must add it to a layout, which then owns it.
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
    // Must come before the picture is set, since ui_.picture is null until then.
    buildUi();
    // The picture is in place before the first show, so the dialog is placed at its full size.
    const QPixmap pm(ctx_.programFile(QStringLiteral("login.png")));
    // A missing or unreadable file gives a null pixmap. pictureTried_ then stays false, which
    // leaves the report to showEvent().
    if (!pm.isNull()) {
        ui_.picture->setPixmap(pm.scaled(574, 260, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pictureTried_ = true;
    }
}

void TLoginForm::buildUi()
{
    setWindowTitle(QStringLiteral("操作员登录"));
    ui_.picture = new QLabel(this);
    ui_.picture->setAlignment(Qt::AlignCenter);
    // LoginCheck::tryLogin compares ids ignoring case, so this prefilled text also finds an
    // account stored as ADMIN.
    ui_.idEdit = new QLineEdit(QStringLiteral("admin"), this);
    ui_.idEdit->setMaxLength(64);
    ui_.passwordEdit = maskedEdit(this);
    ui_.loginButton = plainButton(QStringLiteral("登录"), this);
    ui_.setupButton = plainButton(QStringLiteral("配置"), this);
    ui_.cancelButton = plainButton(QStringLiteral("取消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("登录帐号"), ui_.idEdit);
    form->addRow(QStringLiteral("密码"), ui_.passwordEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui_.picture);
    layout->addWidget(new QLabel(QStringLiteral("操作员身份验证："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({ui_.loginButton, ui_.setupButton, ui_.cancelButton}));

    // Enter moves from the account box to the password box, and there it logs in. qOverload<>()
    // picks the setFocus() without arguments, as QWidget also has one that takes a focus reason.
    connect(ui_.idEdit, &QLineEdit::returnPressed, ui_.passwordEdit, qOverload<>(&QWidget::setFocus));
    connect(ui_.passwordEdit, &QLineEdit::returnPressed, this, &TLoginForm::onLogin);
    connect(ui_.loginButton, &QPushButton::clicked, this, &TLoginForm::onLogin);
    connect(ui_.setupButton, &QPushButton::clicked, this, &TLoginForm::onSetup);
    // QDialog handles Esc by calling the virtual reject(), so the button and the key run the same
    // override.
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TLoginForm::reject);
}

// Reports a picture the constructor could not load, once per dialog: after a good load or an
// earlier show the flag is already set. Without a messenger the first show passes silently and
// later ones do not make up for it.
void TLoginForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (pictureTried_) return;
    // Set before the message goes out, so another show event arriving while it is displayed cannot
    // report the file twice.
    pictureTried_ = true;
    if (ctx_.hasMessenger())
        ctx_.messenger().info(QStringLiteral("无法读取图片文件：") + ctx_.programFile(QStringLiteral("login.png")),
                              QStringLiteral("提示"));
}

// A refused login leaves the dialog open with both texts in place, so the operator can correct
// them and try again.
void TLoginForm::onLogin()
{
    if (check_.tryLogin(ui_.idEdit->text(), ui_.passwordEdit->text())) {
        QDialog::accept();
        return;
    }
    // The focus goes to the password box after any refusal, also when the account was the problem.
    ui_.passwordEdit->setFocus();
}

// A modal screen registered for ConnectionSetup takes precedence over the built-in TSetupForm. The
// result of TSetupForm is not needed here: SetupCheck has already applied accepted values to the
// context, and the next press of the login button connects with them.
void TLoginForm::onSetup()
{
    if (ctx_.screens.kind(Command::ConnectionSetup) == ScreenFactory::Kind::Modal) {
        ctx_.screens.runModal(Command::ConnectionSetup, ctx_, this);
        return;
    }
    TSetupForm dlg(ctx_, this);
    dlg.exec();
}

// Marks the program for shutdown and closes the connection before the dialog ends.
// DialogLoginRunner::login calls cancel() again afterwards, so cancel() has to tolerate a second
// call.
void TLoginForm::reject()
{
    check_.cancel();
    QDialog::reject();
}

// ---------------------------------------------------------------- TSetupForm

TSetupForm::TSetupForm(AppContext &ctx, QWidget *parent) : QDialog(parent, kDialogFlags), ctx_(ctx), check_(ctx)
{
    buildUi();
}

void TSetupForm::buildUi()
{
    setWindowTitle(QStringLiteral("设置联网参数"));
    // The boxes are filled once, from the context as it is when the dialog is built; showing the
    // same dialog again does not refresh them.
    const SetupValues v = check_.current();
    ui_.nodeAddressEdit = new QLineEdit(v.nodeAddress, this);
    ui_.webPortEdit = new QLineEdit(v.webPort, this);
    ui_.msgPortEdit = new QLineEdit(v.msgPort, this);
    ui_.taskPortEdit = new QLineEdit(v.taskPort, this);
    ui_.nodeIdEdit = new QLineEdit(v.nodeId, this);
    ui_.databaseIdEdit = new QLineEdit(v.databaseId, this);
    ui_.provinceIdEdit = new QLineEdit(v.provinceId, this);
    ui_.okButton = plainButton(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = plainButton(QStringLiteral("取消(X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址"), ui_.nodeAddressEdit);
    form->addRow(QStringLiteral("Web端口号"), ui_.webPortEdit);
    form->addRow(QStringLiteral("消息端口号"), ui_.msgPortEdit);
    form->addRow(QStringLiteral("任务端口号"), ui_.taskPortEdit);
    form->addRow(QStringLiteral("服务器标识"), ui_.nodeIdEdit);
    form->addRow(QStringLiteral("数据库标识"), ui_.databaseIdEdit);
    form->addRow(QStringLiteral("省份限定码"), ui_.provinceIdEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入应用服务器参数："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({ui_.okButton, ui_.cancelButton}));

    // No returnPressed is connected in this dialog, so Enter in a box does not submit half-filled
    // values.
    connect(ui_.okButton, &QPushButton::clicked, this, &TSetupForm::onAccept);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TSetupForm::reject);
}

// Returns the texts untouched; SetupCheck::accept does the trimming and the number parsing.
SetupValues TSetupForm::values() const
{
    SetupValues v;
    v.nodeAddress = ui_.nodeAddressEdit->text();
    v.webPort = ui_.webPortEdit->text();
    v.msgPort = ui_.msgPortEdit->text();
    v.taskPort = ui_.taskPortEdit->text();
    v.nodeId = ui_.nodeIdEdit->text();
    v.databaseId = ui_.databaseIdEdit->text();
    v.provinceId = ui_.provinceIdEdit->text();
    return v;
}

// Closes only when the check has applied the values. With a message port of 70000, for example,
// the check refuses, execute stays false and the boxes keep their texts for correction.
void TSetupForm::onAccept()
{
    execute = false;
    if (!check_.accept(values())) return;
    // Set before accept(), so code reacting to the dialog's accepted signal already sees the final
    // value.
    execute = true;
    accept();
}

// ---------------------------------------------------------------- TPasswordForm

TPasswordForm::TPasswordForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, kDialogFlags),
      ownStore_(std::in_place, ctx.settings.PasswordScrambleKey),
      change_(ctx, *ownStore_)
{
    // change_ was built from *ownStore_, and members are initialised in the order the class
    // declares them, so ownStore_ must stay declared ahead of change_.
    buildUi();
}

// Uses the caller's store, and with it the caller's number of rounds; ownStore_ stays empty.
TPasswordForm::TPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : QDialog(parent, kDialogFlags), change_(ctx, store)
{
    buildUi();
}

void TPasswordForm::buildUi()
{
    setWindowTitle(QStringLiteral("修改操作员密码"));
    ui_.oldEdit = maskedEdit(this);
    ui_.newEdit = maskedEdit(this);
    ui_.repeatEdit = maskedEdit(this);
    ui_.okButton = plainButton(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = plainButton(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原 密 码"), ui_.oldEdit);
    form->addRow(QStringLiteral("新 密 码"), ui_.newEdit);
    form->addRow(QStringLiteral("再输一次"), ui_.repeatEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("输入新旧密码："), this));
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("操作注意事项："), this));
    layout->addWidget(new QLabel(QStringLiteral("请在修改密码后记住新密码，万一遗忘，请联系"), this));
    layout->addWidget(new QLabel(QStringLiteral("系统管理员或软件供应商解决。"), this));
    layout->addLayout(buttonRow({ui_.okButton, ui_.cancelButton}));

    connect(ui_.okButton, &QPushButton::clicked, this, &TPasswordForm::onAccept);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TPasswordForm::reject);
}

// Empties the boxes on each show, before the base class handles the event, so a dialog that is
// shown again does not start with the passwords typed earlier.
void TPasswordForm::showEvent(QShowEvent *e)
{
    ui_.oldEdit->clear();
    ui_.newEdit->clear();
    ui_.repeatEdit->clear();
    QDialog::showEvent(e);
}

// A refusal leaves the dialog open and outcome_ as it was. Saved and Failed both close it, with
// different result codes.
void TPasswordForm::onAccept()
{
    const PasswordChange::Outcome o = change_.accept(ui_.oldEdit->text(), ui_.newEdit->text(), ui_.repeatEdit->text());
    if (o == PasswordChange::Outcome::Refused) return;
    // Stored before closing: a failed save and a press of cancel both end in reject(), and only
    // outcome_ tells them apart.
    outcome_ = o;
    if (o == PasswordChange::Outcome::Saved)
        accept();
    else
        reject();
}

// ---------------------------------------------------------------- TAdminPasswordForm

TAdminPasswordForm::TAdminPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : QDialog(parent, kDialogFlags), check_(ctx, store)
{
    buildUi();
}

void TAdminPasswordForm::buildUi()
{
    setWindowTitle(QStringLiteral("设置管理员密码"));
    ui_.passwordEdit = maskedEdit(this);
    ui_.repeatEdit = maskedEdit(this);
    ui_.okButton = plainButton(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = plainButton(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("新 密 码"), ui_.passwordEdit);
    form->addRow(QStringLiteral("再输一次"), ui_.repeatEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("首次使用，请设置内置管理员账号 ADMIN 的登录密码："), this));
    layout->addLayout(form);
    layout->addLayout(buttonRow({ui_.okButton, ui_.cancelButton}));

    // Enter leads from the first box to the second and submits from there, so the prompt can be
    // completed without the mouse.
    connect(ui_.passwordEdit, &QLineEdit::returnPressed, ui_.repeatEdit, qOverload<>(&QWidget::setFocus));
    connect(ui_.repeatEdit, &QLineEdit::returnPressed, this, &TAdminPasswordForm::onAccept);
    connect(ui_.okButton, &QPushButton::clicked, this, &TAdminPasswordForm::onAccept);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TAdminPasswordForm::reject);
}

// Refused input keeps the prompt open with outcome_ still empty. Failed closes it through
// reject(), as cancel does, and DialogLoginRunner::ensureAdmin relies on outcome_ to report Failed
// instead of Cancelled.
void TAdminPasswordForm::onAccept()
{
    const AdminSetupCheck::Outcome o = check_.accept(ui_.passwordEdit->text(), ui_.repeatEdit->text());
    if (o == AdminSetupCheck::Outcome::Refused) return;
    outcome_ = o;
    if (o == AdminSetupCheck::Outcome::Created)
        accept();
    else
        reject();
}
