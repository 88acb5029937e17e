#pragma once
// Which screen each command of the main window opens. A command is registered either with a creator
// of a docked screen (a borderless widget the main window puts into its client panel) or with a runner
// of a modal dialog (it creates the dialog, shows it modally, frees it and returns the dialog's result
// flag). A command nobody registered opens nothing. The program registers the real screens at start;
// tests register fakes, so no test waits on a modal dialog.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QDialog;
class QWidget;

// Every toolbar command and menu entry of the main window, plus the screens they lead to.
enum class Command {
    PersonCategories,  // "人员类别", modal
    PersonList,        // "人员信息", docked
    Meetings,          // "会议信息", docked
    SignInCode,        // "会议签到" with SignWay 0: the code desk, docked
    SignInIdCard,      // "会议签到" with SignWay 1: the ID-card desk, docked
    Lottery,           // "活动抽奖", modal
    SmsMass,           // "短信群发", docked
    SmsLog,            // "发送记录", docked
    SignReport,        // "签到统计", docked
    SysSet,            // "系统设置" (toolbar), modal
    LotterySet,        // "奖项设置", modal
    ChangePassword,    // "修改登录密码", modal
    Departments,       // "部门设置", modal, role "00"
    Roles,             // "角色设置", modal, role "00"
    Operators,         // "操作员设置", modal, role "00"
    DatabaseSet,       // "数据库设置", modal, role "00"
    DomainSet,         // "使用单位信息设置", modal; a true result rewrites the organisation panel
    About,             // "关于软件", modal
    Welcome,           // start page "软件首页", docked
    ConnectionSetup,   // connection setup of the login dialog, modal
};

// Name of a command for messages and test output ("PersonList").
QString commandName(Command c);

class ScreenFactory {
public:
    // Makes the docked screen (no parent; the main window reparents it). nullptr: nothing to dock.
    using DockedCreator = std::function<QWidget *(AppContext &)>;
    // Creates the dialog over parent, shows it modally, frees it and returns its result flag.
    using ModalRunner = std::function<bool(AppContext &, QWidget *parent)>;

    enum class Kind { None, Docked, Modal };

    // A later registration of the same command replaces the earlier one.
    void registerDocked(Command c, DockedCreator creator);
    void registerModal(Command c, ModalRunner runner);
    void unregister(Command c);

    Kind kind(Command c) const;
    bool has(Command c) const { return kind(c) != Kind::None; }

    // nullptr when the command has no docked creator.
    QWidget *createDocked(Command c, AppContext &ctx) const;
    // nullopt when the command has no modal runner; otherwise the dialog's result flag.
    std::optional<bool> runModal(Command c, AppContext &ctx, QWidget *parent) const;

    // A runner for a dialog class D constructed as D(ctx, parent) whose accepted state is its result
    // flag: exec(), then the dialog is freed.
    template<class D>
    static ModalRunner modalOf()
    {
        return [](AppContext &ctx, QWidget *parent) {
            auto dlg = std::make_unique<D>(ctx, parent);
            return dlg->exec() == 1;
        };
    }

private:
    QHash<int, DockedCreator> docked_;
    QHash<int, ModalRunner> modal_;
};
