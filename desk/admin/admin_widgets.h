#pragma once
// Pieces the administration dialogs share: the window flags of a fixed dialog without title-bar buttons, a
// plain button, the list view, and the selected row of a list.

#include <QString>
#include <Qt>

class Messenger;
class QAbstractItemModel;
class QPushButton;
class QTableView;
class QWidget;

namespace admin {

// A dialog window with a title and no buttons in its title bar: it is left through its own buttons.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QPushButton *button(const QString &caption, QWidget *parent);
// A read-only, single-row-selection view over model with the given column widths.
QTableView *listView(QAbstractItemModel *model, std::initializer_list<int> widths, QWidget *parent);
// The selected row of view, or -1 after showing missingText ("操作提示", information icon).
int selectedRow(const QTableView *view, Messenger &msgs, const QString &missingText);

}  // namespace admin
