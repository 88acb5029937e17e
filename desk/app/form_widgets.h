#pragma once
// Small widgets the screens' hand-made layouts share.

#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace formwidgets {

// A push button that never becomes the dialog's default, so Return in a text box does not press it.
inline QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// The read-only box of a page footer that shows a page number or the number of pages.
inline QLineEdit *pageBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFixedWidth(50);
    return e;
}

}  // namespace formwidgets
