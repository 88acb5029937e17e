#pragma once
// The category list "分类管理" (modal) and its editor "类别记录编辑". The reads and writes are
// CategoryService's and the list is a CategoryTableModel; the forms wire them to widgets and show the
// service's outcomes through the context's Messenger. Each form keeps its widgets in one Ui, which tests
// reach through ui().

#include "persons/category_service.h"

#include <QDialog>

#include <functional>

class AppContext;
class CategoryTableModel;
class QLineEdit;
class QPushButton;
class QTableView;

// The category editor. The list sets the fields, shows it modally and reads them back: mode 1 adds,
// mode 2 changes the category stored as OldDepartId. A save that works sets DepartId and DepartName to
// what was stored and Execute to true, and closes; a refused one shows its message and stays open.
class TfrmEditDep : public QDialog {
    Q_OBJECT
public:
    TfrmEditDep(AppContext &ctx, QWidget *parent = nullptr);

    int mode = 1;  // 1 add, 2 edit
    QString DepartId;
    QString DepartName;
    QString OldDepartId;
    bool Execute = false;

    struct Ui {
        QLineEdit *codeEdit = nullptr;  // "分类编号"
        QLineEdit *nameEdit = nullptr;  // "分类名称"
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void onSave();
    void onCancel();

    AppContext &ctx_;
    CategoryService service_;
    bool loaded_ = false;
    Ui ui_;
};

// The category list, a fixed-size dialog; it reads the categories when first shown.
class TfrmDep : public QDialog {
    Q_OBJECT
public:
    TfrmDep(AppContext &ctx, QWidget *parent = nullptr);

    // How the list shows its editor (modally by default; tests fill it in place).
    std::function<void(TfrmEditDep &)> runEditor;

    // Reads the categories again and refills the list (empty after a failed read, with its message).
    void showCategories();

    struct Ui {
        QTableView *table = nullptr;  // over model()
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const CategoryTableModel &model() const { return *model_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    // Row of the selected category, -1 (after the message) when none is selected.
    int selectedRow(const QString &missingText);
    void onAdd();
    void onEdit();
    void onDelete();

    AppContext &ctx_;
    CategoryService service_;
    bool loaded_ = false;
    CategoryTableModel *model_;
    Ui ui_;
};
