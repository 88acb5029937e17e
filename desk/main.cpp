// Tallyo start-up: the settings file and the templates beside the program, then the desk (first start, login, main window).

#include "register_screens.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/run_desk.h"
#include "app/start_checks.h"
#include "login/dialog_login_runner.h"
#include "printing/report_template.h"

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
    // The badge and ticket templates, like the settings file: written beside the program when missing.
    printing::writeMissingTemplates(dir);
    registerScreens(ctx.screens);

    DialogLoginRunner login;
    return runDesk(ctx, login);
}
