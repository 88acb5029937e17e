#pragma once
// The subcommands of tallyo-template; each gets the arguments after its own name and returns the exit
// code (0 done, 1 usage or a failed write, 2 an unreadable template).

#include <QStringList>

int renderCommand(const QStringList &args);
// Opens the template designer on TEMPLATE; 0 when it closed, 1 without a file name.
int designCommand(const QStringList &args);
