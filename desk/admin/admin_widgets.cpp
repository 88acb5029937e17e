#include "admin/admin_widgets.h"

#include "app/form_widgets.h"
#include "app/messenger.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace admin {

QPushButton *button(const QString &caption, QWidget *parent)
{
    return formwidgets::button(caption, parent);
}

QTableView *listView(QAbstractItemModel *model, std::initializer_list<int> widths, QWidget *parent)
{
    auto *t = new QTableView(parent);
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    int column = 0;
    for (int w : widths) t->setColumnWidth(column++, w);
    return t;
}

int selectedRow(const QTableView *view, Messenger &msgs, const QString &missingText)
{
    const auto rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= view->model()->rowCount()) {
        msgs.info(missingText, QStringLiteral("操作提示"));
        return -1;
    }
    return rows.first().row();
}

}  // namespace admin
