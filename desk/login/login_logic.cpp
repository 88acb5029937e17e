/*
 * Carries out the rules behind the login dialogs on the shared AppContext. LoginCheck opens the
 * connection when needed and leaves the verified operator in a_Operator, which PasswordChange
 * later works on. SetupCheck replaces the connection values and drops operator and connection, so
 * that the next login starts afresh. AdminSetupCheck creates the first account while the operator
 * table is empty. Passwords are trimmed before they are hashed or verified, and these steps must
 * keep agreeing on that.
 */
#include "login/login_logic.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/start_checks.h"
#include "login/password_store.h"
#include "util/text.h"

#include <QRegularExpression>

namespace {

const QString kPrompt = QStringLiteral("操作提示");

// The id is bound to the placeholder, not pasted into the SQL. Callers pass the id as read from
// the row, so no case folding is added here.
Cond operatorIdIs(const QString &id)
{
    return Cond(QStringLiteral("OperatorId = ?"), {id});
}

}  // namespace

// ---------------------------------------------------------------- login

LoginCheck::LoginCheck(AppContext &ctx, const PasswordStore &store) : ctx_(ctx), store_(store) {}

// Goes through id, connection, account and password in that order and stops at the first failure
// with its own message. Only a pass through all of them sets executed_.
bool LoginCheck::tryLogin(const QString &idText, const QString &passwordText)
{
    // Cleared first, so a repeated attempt that fails cannot keep the success of an earlier one.
    executed_ = false;
    const QString id = trimmed(idText);
    if (id.isEmpty()) {
        ctx_.messenger().info(QStringLiteral("参数不全，请重新输入！"), kPrompt);
        return false;
    }
    // Kept even if the login fails further down; a blank id returns above and leaves the previous
    // value.
    userId_ = id;

    // The connection is opened by the first attempt that needs it. A retry after a wrong password
    // finds it open and goes straight to the account.
    if (!ctx_.conn.isOpen() && !ctx_.openConnection()) {
        // A local file that does not open is no network fault: name the file and what went wrong.
        const QString file = ctx_.embeddedDatabaseFile();
        if (!file.isEmpty()) {
            ctx_.messenger().error(StartChecks::databaseOpenFailedText(file, ctx_.lastConnectError()),
                                   QStringLiteral("错误信息"));
        } else {
            ctx_.messenger().error(QStringLiteral("对不起，连接服务器失败，请先配置联网参数后再试！"),
                                   QStringLiteral("连接失败"));
        }
        return false;
    }
    // Says only that the database was reached: it is already true while the account and password
    // are still unchecked.
    ctx_.isconnected = true;

    // Ids compare ignoring case on both backends (SQLite: the column's collation; PostgreSQL: the
    // unique index on lower(OperatorId)).
    ctx_.a_Operator = TOperator::ReadFromDB(ctx_.dba, Cond(QStringLiteral("lower(OperatorId) = lower(?)"), {id}));
    if (!ctx_.a_Operator) {
        ctx_.messenger().error(QStringLiteral("对不起，您输入的用户<帐号>无效，请重新输入！"), kPrompt);
        return false;
    }

    // Trimmed as in PasswordChange and AdminSetupCheck, so a stray space around the typed
    // password, as in "abc ", does not matter.
    const QString password = trimmed(passwordText);
    if (!store_.verify(ctx_.a_Operator->f_OperatorPassword(), password)) {
        // The row was loaded before the password was checked. It has to go again, because
        // PasswordChange takes a_Operator for the logged-in operator.
        ctx_.a_Operator.reset();
        ctx_.messenger().error(QStringLiteral("对不起，您输入的用户<密码>无效，请重新输入！"), kPrompt);
        return false;
    }

    // Runs after verify(), so the text being hashed is known to be the right password. The login
    // does not depend on the upgrade: if it fails, the old value stays and the next login tries
    // again.
    if (!PasswordStore::isHash(ctx_.a_Operator->f_OperatorPassword())) upgradeStoredPassword(password);
    executed_ = true;
    return true;
}

void LoginCheck::upgradeStoredPassword(const QString &password)
{
    const QString hashed = store_.hash(password);
    // An empty hash means hashing failed; writing it would wipe the stored password.
    if (hashed.isEmpty()) return;
    // An empty value may stand for NULL in the row, and in SQL a comparison with = never matches
    // NULL. An empty old value therefore needs the IS NULL test as well.
    const QString old = ctx_.a_Operator->f_OperatorPassword();
    TOperator fresh;
    fresh.f_OperatorPassword(hashed);
    // Only while the row still holds the value just checked: a password set meanwhile stays.
    Cond cond = operatorIdIs(ctx_.a_Operator->f_OperatorId()) &&
                (old.isEmpty() ? Cond(QStringLiteral("(OperatorPassword IS NULL OR OperatorPassword = ?)"), {old})
                               : Cond(QStringLiteral("OperatorPassword = ?"), {old}));
    // The operator in memory takes the hash only after the update succeeded, so it does not get
    // ahead of the database.
    if (fresh.UpdateToDB(ctx_.dba, cond)) {
        ctx_.a_Operator->f_OperatorPassword(hashed);
        ctx_.a_Operator->OperatorPassword_Updated(true);
    }
}

// May run twice for one abandoned login, from TLoginForm::reject and then from
// DialogLoginRunner::login. It does not touch executed_ itself.
void LoginCheck::cancel()
{
    ctx_.shutdown = true;
    ctx_.closeConnection();
}

// ---------------------------------------------------------------- connection setup

SetupCheck::SetupCheck(AppContext &ctx) : ctx_(ctx) {}

// The counterpart of accept(): turns the context's values into box texts, ports in decimal,
// without checking them.
SetupValues SetupCheck::current() const
{
    SetupValues v;
    v.nodeAddress = ctx_.s_NodeAddress;
    v.webPort = QString::number(ctx_.s_WebPort);
    v.msgPort = QString::number(ctx_.s_MsgPort);
    v.taskPort = QString::number(ctx_.s_TaskPort);
    v.nodeId = ctx_.s_NodeId;
    v.databaseId = ctx_.s_DatabaseId;
    v.provinceId = ctx_.s_ProvinceId;
    return v;
}

// Returns -1 for text that is no decimal int, such as "80a" or a number too large for int. A
// negative number like "-5" comes back as it is; the range test in accept() turns both away.
int SetupCheck::portValue(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : -1;
}

// Allows 1 to 63 ASCII letters, digits or underscores: "desk_01" passes, "desk-01" does not. The
// expression is static, so it is compiled once.
bool SetupCheck::validDatabaseId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,63}$"));
    return re.match(id).hasMatch();
}

// Makes all its checks on local copies before the first write to the context, so a refused set of
// values leaves the running settings and the connection as they were.
bool SetupCheck::accept(const SetupValues &values)
{
    const QString nodeAddress = trimmed(values.nodeAddress);
    const QString msg = trimmed(values.msgPort);
    const QString task = trimmed(values.taskPort);
    const QString nodeId = trimmed(values.nodeId);
    const QString province = trimmed(values.provinceId);
    const QString web = trimmed(values.webPort);
    const QString databaseId = trimmed(values.databaseId);
    Messenger &m = ctx_.messenger();

    // Comes before the port checks, so that a blank port is reported as incomplete input and not
    // as an invalid number.
    for (const QString *box : {&nodeAddress, &msg, &task, &nodeId, &province, &web, &databaseId}) {
        if (box->isEmpty()) {
            m.info(QStringLiteral("对不起，参数填写不完整，请重新输入！"), kPrompt);
            return false;
        }
    }
    // Takes both ends of the range: 1 and 65535 pass, 0 and 65536 fail, and so does the -1 from
    // portValue().
    const auto validPort = [](int p) { return p >= 1 && p <= 65535; };
    const int msgPort = portValue(msg);
    if (!validPort(msgPort)) {
        m.info(QStringLiteral("对不起，消息端口号无效，请重新输入！"), kPrompt);
        return false;
    }
    const int taskPort = portValue(task);
    if (!validPort(taskPort)) {
        m.info(QStringLiteral("对不起，任务端口号无效，请重新输入！"), kPrompt);
        return false;
    }
    const int webPort = portValue(web);
    if (!validPort(webPort)) {
        m.info(QStringLiteral("对不起，Web端口号无效，请重新输入！"), kPrompt);
        return false;
    }
    if (!validDatabaseId(databaseId)) {
        m.info(QStringLiteral("对不起，数据库标识无效，请重新输入！"), kPrompt);
        return false;
    }

    // Nothing from here on can refuse, so the values change together.
    ctx_.s_NodeAddress = nodeAddress;
    ctx_.s_NodeId = nodeId;
    ctx_.s_DatabaseId = databaseId;
    ctx_.s_ProvinceId = province;
    ctx_.s_MsgPort = msgPort;
    ctx_.s_TaskPort = taskPort;
    ctx_.s_WebPort = webPort;
    // Kept for reference only: start-up takes its values from section Deploy, so a file that cannot be
    // written changes nothing for this run.
    ctx_.settings.WriteSystemSection(ctx_.s_DefaultDir, nodeAddress, msgPort, taskPort, webPort, nodeId, databaseId,
                                     province);
    // The next login opens the new database.
    ctx_.a_Operator.reset();
    // tryLogin() connects only when no connection is open; left open, the old one would go on
    // serving the next login.
    ctx_.closeConnection();
    ctx_.bindAccessor();
    return true;
}

// ---------------------------------------------------------------- password change

PasswordChange::PasswordChange(AppContext &ctx, const PasswordStore &store) : ctx_(ctx), store_(store) {}

PasswordChange::Outcome PasswordChange::accept(const QString &oldText, const QString &newText,
                                               const QString &repeatText)
{
    Messenger &m = ctx_.messenger();
    // Borrowed from a_Operator, which keeps ownership; null when nobody is logged in, and that is
    // answered like a wrong old password.
    TOperator *op = ctx_.a_Operator.get();
    if (!op || !store_.verify(op->f_OperatorPassword(), trimmed(oldText))) {
        m.info(QStringLiteral("原有密码不正确，拒绝修改！"), kPrompt);
        return Outcome::Refused;
    }
    const QString pw = trimmed(newText);
    if (pw != trimmed(repeatText)) {
        m.info(QStringLiteral("两次输入的新密码不符，拒绝修改！"), kPrompt);
        return Outcome::Refused;
    }

    // Kept so that the operator in memory can be put back if the write fails.
    const QString before = op->f_OperatorPassword();
    const QString hashed = store_.hash(pw);
    bool saved = false;
    if (!hashed.isEmpty()) {
        op->f_OperatorPassword(hashed);
        // Only the password column: the rest of the row may have been edited by an administrator since
        // this operator logged in. An operator deleted meanwhile changes no row, which is a failure.
        int rows = 0;
        saved = ctx_.dba.ExecuteCommand(QStringLiteral("UPDATE Operator SET OperatorPassword = ? WHERE OperatorId = ?"),
                                        {hashed, op->f_OperatorId()}, &rows) &&
                rows > 0;
    }
    if (saved) {
        m.info(QStringLiteral("修改密码成功，请记住并在以后使用新密码！"), QStringLiteral("修改成功"));
        return Outcome::Saved;
    }
    // Also reached when hashing failed, in which case the value was not changed and this has no
    // effect.
    op->f_OperatorPassword(before);
    m.error(QStringLiteral("写入数据库时发生异常，更改密码失败！"), QStringLiteral("错误信息"));
    return Outcome::Failed;
}

// ---------------------------------------------------------------- first start

AdminSetupCheck::AdminSetupCheck(AppContext &ctx, const PasswordStore &store) : ctx_(ctx), store_(store) {}

// True only when the count was read and is zero. A failed query gives false, and so does text that
// is no number: toLongLong() returns 0 for it too, but ok is false then. The comparison must stay
// on the left, as it is what sets ok.
bool AdminSetupCheck::needed(AppContext &ctx)
{
    QString n;
    if (!ctx.dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator"), {}, n)) return false;
    bool ok = false;
    return n.toLongLong(&ok) == 0 && ok;
}

AdminSetupCheck::Outcome AdminSetupCheck::accept(const QString &passwordText, const QString &repeatText)
{
    Messenger &m = ctx_.messenger();
    const QString pw = trimmed(passwordText);
    if (pw.isEmpty()) {
        m.info(QStringLiteral("密码不能为空，请重新输入！"), kPrompt);
        return Outcome::Refused;
    }
    if (pw != trimmed(repeatText)) {
        m.info(QStringLiteral("两次输入的新密码不符，请重新输入！"), kPrompt);
        return Outcome::Refused;
    }

    const QString adminId = QString::fromLatin1(AdminId);
    // The administrator role as the database has it; the built-in values when its row is missing.
    QString roleName = QStringLiteral("超级管理员");
    QString rights = QStringLiteral("0111111111111000");
    // Role 00 is also the role id given to the new account below, so id, name and rights describe
    // the same role.
    if (auto role = TRole::ReadFromDB(ctx_.dba, Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("00")}))) {
        roleName = role->f_RoleName();
        rights = role->f_Rights();
    }
    // If hashing fails, the insert is skipped and the method goes on to the check for an existing
    // ADMIN.
    const QString hashed = store_.hash(pw);
    bool written = false;
    if (!hashed.isEmpty()) {
        TOperator admin;
        admin.f_OperatorId(adminId);
        admin.f_OperatorName(QStringLiteral("系统管理员"));
        admin.f_OperatorPassword(hashed);
        admin.f_RoleId(QStringLiteral("00"));
        admin.f_RoleName(roleName);
        admin.f_DepartId(QStringLiteral("00"));
        admin.f_DepartName(QStringLiteral("单位本级"));
        admin.f_Rights(rights);
        written = admin.InsertToDB(ctx_.dba);
    }
    if (written) return Outcome::Created;
    // Another desk on the same database may have written ADMIN first: its account stands.
    QString n;
    // Example: two desks both count zero operators and both prompt. The second insert fails, this
    // query finds the first desk's row, and the result is Created although the password typed here
    // was not stored; the first desk's password applies.
    if (ctx_.dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator WHERE lower(OperatorId) = lower(?)"),
                                  {adminId}, n) &&
        n.toInt() > 0)
        return Outcome::Created;
    m.error(QStringLiteral("写入数据库时发生异常，设置管理员密码失败！"), QStringLiteral("错误信息"));
    return Outcome::Failed;
}
