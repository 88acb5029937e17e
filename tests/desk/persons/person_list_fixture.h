#pragma once
// The person list on a throw-away database (SQLite, and PostgreSQL when TALLYO_TEST_PG is set), with
// fakes for the card reader, the badge printer, the editor and the field dialog, and helpers that read
// the grid and drive it as the operator does.

#include "desk/meetings/meetings_fixture.h"
#include "persons/person_list_form.h"
#include "persons/person_list_model.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

#include <memory>

namespace personlisttest {

// Hands out one canned read and counts the reads.
class FakeCardReader : public IdCardSource {
public:
    IdCardRead read(bool withPhoto) override
    {
        ++reads;
        askedPhoto = withPhoto;
        return next;
    }
    IdCardRead next;
    int reads = 0;
    bool askedPhoto = false;
};

class FakeBadgePrinter : public BadgePrinter {
public:
    void print(const QString &empNo, QWidget *) override { printed << empNo; }
    QStringList printed;
};

// The person numbers the grid shows, in row order (from the model's role).
inline QStringList shownNumbers(const TfrmEmpList &s)
{
    QStringList out;
    const QAbstractItemModel *m = s.ui().personTable->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data(PersonListModel::EmpNoRole).toString();
    return out;
}

inline QString cell(const TfrmEmpList &s, int row, int col)
{
    return s.ui().personTable->model()->index(row, col).data().toString();
}

// Adds rows to the grid's selection, as a control-click does.
inline void selectRows(const TfrmEmpList &s, std::initializer_list<int> rows)
{
    QTableView *t = s.ui().personTable;
    for (const int r : rows)
        t->selectionModel()->select(t->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Sends a left click (or a double click) at pos of w.
inline void mouseClick(QWidget *w, const QPoint &pos, bool twice = false)
{
    QList<QEvent::Type> events{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    if (twice) events << QEvent::MouseButtonDblClick << QEvent::MouseButtonRelease;
    for (const QEvent::Type type : events) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Clicks the node at that position of the category tree.
inline void clickNode(const TfrmEmpList &s, int node)
{
    QTreeWidget *tree = s.ui().categoryTree;
    mouseClick(tree->viewport(), tree->visualItemRect(tree->topLevelItem(node)).center());
}

inline void pressKey(QWidget *w, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The list screen over a database of the test's backend.
class ListOnBackend : public meettest::OnBackend {
protected:
    // Opens the screen (which fills its tree and grid at once) with the test's fakes.
    TfrmEmpList &open()
    {
        screen = std::make_unique<TfrmEmpList>(m->ctx, ports);
        screen->resize(1200, 700);
        screen->show();
        return *screen;
    }

    bool addPerson(const QString &empNo, const QString &name, const QString &depId, const QString &idNo = QString(),
                   const QString &groupNo = QString())
    {
        return m->exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, IdNo, GroupNo, CreateTime) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {empNo, name, depId, idNo, groupNo, QStringLiteral("2024-03-05 10:00:00")});
    }

    QString total() const { return screen->ui().totalLabel->text(); }
    QStringList texts() const { return m->msgs.texts(); }

    FakeCardReader reader;
    FakeBadgePrinter printer;
    PersonPorts ports;
    std::unique_ptr<TfrmEmpList> screen;
};

}  // namespace personlisttest
