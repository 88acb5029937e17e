#include "app/run_desk.h"

#include "app/about_form.h"
#include "app/app_context.h"
#include "app/login_runner.h"
#include "app/main_window.h"
#include "app/messenger.h"
#include "app/start_checks.h"
#include "app/welcome_form.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>

bool applyLook(AppContext &ctx)
{
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style) {
        if (ctx.hasMessenger()) {
            ctx.messenger().info(QStringLiteral("无法应用界面风格：Fusion"), QStringLiteral("提示"));
        }
        return false;
    }
    QApplication::setStyle(style);
    return true;
}

void registerAppScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::Welcome, [](AppContext &ctx) -> QWidget * { return new TfrmWelcome(ctx); });
    screens.registerModal(Command::About, ScreenFactory::modalOf<TAboutForm>());
}

int runDesk(AppContext &ctx, LoginRunner &login)
{
    applyLook(ctx);

    ctx.shutdown = false;
    ctx.applyConnectionDefaults();
    ctx.bindAccessor();

    // A damaged embedded file ends the start before any dialog: opened for the login it would pass
    // for a network fault, or be written into.
    QTextStream err(stderr);
    if (!StartChecks::checkDatabase(ctx, err)) {
        ctx.shutdown = true;
        return 1;
    }

    TfrmMain main(ctx);

    // First start: the administrator's password is asked before anyone can log in. A connection
    // that does not open here is reported by the login.
    if (ctx.openConnection()) {
        switch (login.ensureAdmin(ctx)) {
        case LoginRunner::AdminSetup::Cancelled:
            // A prompt ended by a lost connection is not a cancel.
            ctx.shutdown = true;
            ctx.closeConnection();
            return main.connectionLost() ? 1 : 0;
        case LoginRunner::AdminSetup::Failed:
            ctx.shutdown = true;
            ctx.closeConnection();
            return 1;
        case LoginRunner::AdminSetup::NotNeeded:
        case LoginRunner::AdminSetup::Created:
            break;
        }
    }

    if (!login.login(ctx) || !ctx.a_Operator) {
        ctx.shutdown = true;
        ctx.closeConnection();
        return main.connectionLost() ? 1 : 0;
    }
    if (main.connectionLost()) {
        return 1;
    }

    main.applyOperator();
    if (!main.readDomain()) {
        ctx.shutdown = true;
        if (ctx.hasMessenger()) {
            ctx.messenger().error(TfrmMain::domainMissingText(), QStringLiteral("错误信息"));
        }
        main.shutDown();
        return 1;
    }
    main.showDomain();
    main.stat1Click();
    // Without a window manager (a kiosk session, a bare X server) "maximised" is only a hint that
    // nobody carries out, so the window is first given the screen's free area itself.
    if (const QScreen *screen = main.screen()) main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    const int code = QApplication::exec();
    if (!ctx.shutdown) {
        main.shutDown();
    }
    return main.connectionLost() ? 1 : code;
}
