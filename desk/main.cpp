// Tallyo start-up: the settings file beside the program, then the desk (first start, login, main window).

#include "register_screens.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/run_desk.h"
#include "app/start_checks.h"
#include "login/dialog_login_runner.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QString dir = QCoreApplication::applicationDirPath();

    AppContext ctx;
    ctx.s_DefaultDir = dir;
    QMessageBoxMessenger messenger;
    ctx.setMessenger(&messenger);

    StartChecks::readSettings(ctx, err);
    registerScreens(ctx.screens);

    DialogLoginRunner login;
    return runDesk(ctx, login);
}
