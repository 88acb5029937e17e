// tallyo-template <command> ...
//
//   render TEMPLATE OUT.pdf|OUT.png [--set Field=value]... [--photo F] [--qr TEXT] [--paper WxH] [--barcode]
//   design TEMPLATE
//
// One row per subcommand below; a command that shows no window runs on the offscreen platform unless
// the caller chose one.

#include "commands.h"

#include <QApplication>
#include <QTextStream>

#include <cstring>

namespace {

struct Command {
    const char *name;
    bool needsScreen;
    int (*run)(const QStringList &args);
};

const Command commands[] = {
    {"render", false, renderCommand},
    {"design", true, designCommand},
};

int usage()
{
    QTextStream(stderr) << "usage: tallyo-template render TEMPLATE OUT.pdf|OUT.png [--set Field=value]... [--photo F]\n"
                           "                              [--qr TEXT] [--paper WxH] [--barcode]\n"
                           "       tallyo-template design TEMPLATE\n";
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const Command *command = nullptr;
    for (const Command &c : commands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) command = &c;
    if (!command) return usage();
    if (!command->needsScreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return command->run(QApplication::arguments().mid(2));
}
