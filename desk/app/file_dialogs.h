#pragma once
// The desk's file dialogs. Each lists folders without opening the files in them.
//
// Qt's own dialog (and the desktop's) opens every file whose name says nothing of its content, to find
// its type for the icon and the "Type" column. Opening and closing a file drops every POSIX lock this
// process holds on it, so browsing the program folder would silently release the embedded database's
// locks: another program (or a second desk) could then take the database for unused, checkpoint it and
// delete its -wal and -shm files under the open connection. These dialogs show icons and types from the
// name alone and never use the desktop's dialog.

#include <QString>

class QFileDialog;
class QWidget;

namespace filedialogs {

// An existing file; empty when cancelled.
QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
// A file to write; empty when cancelled. defaultSuffix is added to a name typed without one.
QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                     const QString &defaultSuffix = QString());
// Sets up a dialog built by hand the same way.
void makeSafe(QFileDialog &dialog);

}  // namespace filedialogs
