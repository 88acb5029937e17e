// Tallyo start-up: the settings file beside the program, then the desk (first start, login, main window).

#include "register_screens.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/run_desk.h"
#include "login/dialog_login_runner.h"
#include "settings/uglobalvar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QString dir = QCoreApplication::applicationDirPath();

    AppContext ctx;
    ctx.s_DefaultDir = dir;

    const QString iniPath = QDir(dir).filePath(QString::fromLatin1(UGlobalvar::FileName));
    const bool hadIni = QFileInfo::exists(iniPath);
    if (!hadIni) {
        if (UGlobalvar::InstallDefaultIni(dir)) {
            err << "Created settings file " << iniPath << "\n";
        } else {
            err << "Cannot write the settings file " << iniPath << "\n";
        }
    }
    const bool read = ctx.settings.ReadSysSetIni(dir);
    if ((!read && hadIni) || !ctx.settings.lastError().isEmpty()) {
        err << "Settings file " << iniPath << ": " << ctx.settings.lastError() << "\n";
    }
    err.flush();

    QMessageBoxMessenger messenger;
    ctx.setMessenger(&messenger);
    registerScreens(ctx.screens);

    DialogLoginRunner login;
    return runDesk(ctx, login);
}
