#pragma once
// "部门编码管理" (TDepartmentListForm, the department list) and "部门记录编辑" (TEditDepartmentForm, its
// editor). The reads and writes are DepartmentService's. The list reads and deletes through an accessor of
// its own (time-out 10 s), bound to the desk's connection before every read; the editor writes through the
// desk's main accessor.

#include "admin/department_service.h"
#include "data/dbaccessor.h"

#include <QDialog>

#include <functional>

class AppContext;
class DepartmentTableModel;
class QLineEdit;
class QPushButton;
class QTableView;

class TEditDepartmentForm : public QDialog {
    Q_OBJECT
public:
    TEditDepartmentForm(AppContext &ctx, QWidget *parent = nullptr);

    int mode = 1;  // 1 new, 2 edit
    QString DepartId;
    QString DepartName;
    QString OldDepartId;  // the code as stored when the editor opened (mode 2)
    bool Execute = false;

    struct Ui {
        QLineEdit *codeEdit = nullptr;  // "部门代码"
        QLineEdit *nameEdit = nullptr;  // "部门名称"
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

public slots:
    void onSave();
    void onCancel();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();

    AppContext &ctx_;
    DepartmentService service_;
    bool loaded_ = false;
    Ui ui_;
};

class TDepartmentListForm : public QDialog {
    Q_OBJECT
public:
    TDepartmentListForm(AppContext &ctx, QWidget *parent = nullptr);

    std::function<void(TEditDepartmentForm &)> runEditor;

    void showDepartments();

    struct Ui {
        QTableView *table = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const DepartmentTableModel &model() const { return *model_; }
    const DBAccessor &accessor() const { return dba_; }

public slots:
    void onAdd();
    void onEdit();
    void onDelete();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void bindAccessor();

    AppContext &ctx_;
    DBAccessor dba_;
    DepartmentService service_;
    bool loaded_ = false;
    DepartmentTableModel *model_;
    Ui ui_;
};
