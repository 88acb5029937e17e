/*
 * Runs the designer on exactly one template path and hands its result back as the exit code.
 */
#include "commands.h"

#include "printing/template_designer_dialog.h"

#include <QTextStream>

int designCommand(const QStringList &args)
{
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: tallyo-template design TEMPLATE\n";
        return 1;
    }
    return printing::runDesignCommand(args.first());
}
