#pragma once
// Pieces the administration dialogs share: the window flags of a fixed dialog without title-bar buttons, the
// list view, the selected row of a list, the editor's layout, and the two dialog shapes
// (a list with 新增/修改/删除/关闭 and the editor it opens).

#include "admin/admin_outcome.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <Qt>

#include <initializer_list>

class AppContext;
class DBAccessor;
class Messenger;
class QAbstractItemModel;
class QLayout;
class QPushButton;
class QTableView;
class QWidget;

namespace admin {

// A dialog window with a title and no buttons in its title bar: it is left through its own buttons.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// A read-only, single-row-selection view over model with the given column widths.
QTableView *listView(QAbstractItemModel *model, std::initializer_list<int> widths, QWidget *parent);
// The selected row of view, or -1 after showing missingText ("操作提示", information icon).
int selectedRow(const QTableView *view, Messenger &msgs, const QString &missingText);
// An editor's window: form above a right-aligned row of its two buttons, at a fixed size.
void layOutEditor(QDialog *dlg, QLayout *form, QPushButton *saveButton, QPushButton *cancelButton, QSize size);
// Points a list's own accessor at the desk's connection and its target node and database.
void bindToDesk(DBAccessor &dba, AppContext &ctx);

// An editor opened by a list: `mode` 1 adds a record, 2 changes one; `Execute` tells the list whether a save
// went through. The boxes are filled when the dialog is first shown, so the list sets the fields before.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    int mode = 1;  // 1 new, 2 edit
    bool Execute = false;

public slots:
    virtual void onSave() = 0;
    void onCancel();

protected:
    EditorDialog(AppContext &ctx, const QString &title, QWidget *parent);
    // Lays the editor out (layOutEditor) and wires its two buttons to onSave and onCancel.
    void finishUi(QLayout *form, QPushButton *saveButton, QPushButton *cancelButton, QSize size);
    void showEvent(QShowEvent *e) override;
    // Fills the boxes for mode.
    virtual void load() = 0;
    // Whether a save did not go through; its message is then shown and the dialog stays open.
    bool refused(const AdminOutcome &o) const;
    // After a save that went through: Execute, and the dialog accepted.
    void saved();

    AppContext &ctx_;

private:
    bool loaded_ = false;
};

// A list of records with the buttons 新增, 修改, 删除 and 关闭 (关闭 rejects); it reads its rows when first
// shown.
class ListDialog : public QDialog {
    Q_OBJECT
public:
    struct Ui {
        QTableView *table = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

public slots:
    virtual void onAdd() = 0;
    virtual void onEdit() = 0;
    virtual void onDelete() = 0;

protected:
    enum class Buttons { Right, Below };

    ListDialog(AppContext &ctx, const QString &title, QWidget *parent);
    // The view over model with its column widths, the buttons right of it (close at the bottom) or below it
    // (right-aligned), at a fixed size.
    void buildUi(QAbstractItemModel *model, std::initializer_list<int> widths, Buttons place, QSize size);
    void showEvent(QShowEvent *e) override;
    // Reads the rows into the list.
    virtual void refresh() = 0;
    // The selected row, or -1 after showing missingText.
    int selectedRow(const QString &missingText) const;
    // Shows a new record's row (added at the end) selected.
    template<class Model, class Row>
    void appendRow(Model &model, const Row &row)
    {
        model.append(row);
        selectRow(model.rowCount() - 1);
    }
    // The selected row when it may be changed: -1 after missingText when nothing is selected, or after
    // refusal when builtIn(id) holds for its record.
    template<class Model, class BuiltIn>
    int changeableRow(const Model &model, const QString &missingText, BuiltIn builtIn, const AdminOutcome &refusal)
    {
        const int row = selectedRow(missingText);
        if (row < 0) return -1;
        if (builtIn(model.row(row).id)) {
            refusal.show(messenger());
            return -1;
        }
        return row;
    }
    // The delete of the selected row: asked with confirmText ("删除确认"), done by remove(id); the row leaves
    // the list only after a removal that went through, and a failed one shows why.
    template<class Model, class BuiltIn, class Remove>
    void deleteSelected(Model &model, const QString &missingText, BuiltIn builtIn, const AdminOutcome &refusal,
                        const QString &confirmText, Remove remove)
    {
        const int row = changeableRow(model, missingText, builtIn, refusal);
        if (row < 0 || !confirmDelete(confirmText)) return;
        const AdminOutcome o = remove(model.row(row).id);
        if (!o.ok) {
            o.show(messenger());
            return;
        }
        model.removeRowAt(row);
        clearSelection();
    }

    Messenger &messenger() const;
    void selectRow(int row);
    void clearSelection();

    AppContext &ctx_;
    Ui ui_;

private:
    bool confirmDelete(const QString &text) const;

    bool loaded_ = false;
};

}  // namespace admin
