#pragma once
// Shared pieces of the desk-area tests: the application object, a context on a fresh embedded
// database in a temporary folder, a fake login and a screen factory that records what opens.

#include "app/app_context.h"
#include "app/login_runner.h"
#include "app/messenger.h"
#include "app/screen_factory.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace apptest {

// Runs the event loop until something exits it; 99 when nothing did within the time-out.
inline int runLoop(int timeoutMs = 5000)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(timeoutMs);
    return QCoreApplication::exec();
}

// Makes an operator record as the login would leave it.
inline std::unique_ptr<TOperator> makeOperator(const QString &role, const QString &rights,
                                               const QString &name = QStringLiteral("测试员"))
{
    auto op = std::make_unique<TOperator>();
    op->f_OperatorId(QStringLiteral("T1"));
    op->f_OperatorName(name);
    op->f_RoleId(role);
    op->f_Rights(rights);
    return op;
}

// A context whose program folder is a fresh temporary folder (so the embedded database is new).
struct Context {
    QTemporaryDir dir;
    RecordingMessenger messenger;
    AppContext ctx;

    Context()
    {
        ctx.s_DefaultDir = dir.path();
        ctx.setMessenger(&messenger);
    }
};

// Records every screen that opens; each command is registered with its real kind.
struct RecordingScreens {
    QList<Command> opened;
    QHash<int, QPointer<QWidget>> last;
    bool modalResult = false;

    static bool isDocked(Command c)
    {
        switch (c) {
        case Command::PersonList:
        case Command::Meetings:
        case Command::SignInCode:
        case Command::SignInIdCard:
        case Command::SmsMass:
        case Command::SmsLog:
        case Command::SignReport:
        case Command::Welcome:
            return true;
        default:
            return false;
        }
    }

    void registerAll(ScreenFactory &f)
    {
        for (int i = 0; i <= static_cast<int>(Command::ConnectionSetup); ++i) {
            const auto c = static_cast<Command>(i);
            if (isDocked(c)) {
                f.registerDocked(c, [this, c](AppContext &) -> QWidget * {
                    auto *w = new QWidget;
                    w->setObjectName(commandName(c));
                    opened << c;
                    last.insert(static_cast<int>(c), w);
                    return w;
                });
            } else {
                f.registerModal(c, [this, c](AppContext &, QWidget *) {
                    opened << c;
                    return modalResult;
                });
            }
        }
    }
};

struct FakeLogin : LoginRunner {
    AdminSetup admin = AdminSetup::NotNeeded;
    bool accept = true;
    QString role = QStringLiteral("00");
    QString rights;
    QStringList calls;
    bool connectedAtAdmin = false;
    std::function<void(AppContext &)> onLogin;
    std::function<void(AppContext &)> onAdmin;

    AdminSetup ensureAdmin(AppContext &ctx) override
    {
        calls << QStringLiteral("ensureAdmin");
        connectedAtAdmin = ctx.conn.isOpen();
        if (onAdmin) {
            onAdmin(ctx);
        }
        return admin;
    }
    bool login(AppContext &ctx) override
    {
        calls << QStringLiteral("login");
        if (onLogin) {
            onLogin(ctx);
        }
        if (!accept) {
            ctx.shutdown = true;
            ctx.closeConnection();
            return false;
        }
        if (!ctx.conn.isOpen() && !ctx.openConnection()) {
            return false;
        }
        ctx.a_Operator = makeOperator(role, rights, QStringLiteral("系统管理员"));
        return true;
    }
};

}  // namespace apptest
