#pragma once
// The subcommands of tallyo-template; each gets the arguments after its own name and returns the exit
// code (0 done, 1 usage or a failed write, 2 an unreadable template).

#include <QStringList>

int renderCommand(const QStringList &args);
