#pragma once
// "部门编码管理" (TDepartmentListForm, the department list) and "部门记录编辑" (TEditDepartmentForm, its
// editor). The reads and writes are DepartmentService's. The list reads and deletes through an accessor of
// its own (time-out 10 s), bound to the desk's connection before every read; the editor writes through the
// desk's main accessor.

#include "admin/admin_widgets.h"
#include "admin/department_service.h"
#include "data/dbaccessor.h"

#include <functional>

class AppContext;
class DepartmentTableModel;
class QLineEdit;
class QPushButton;

class TEditDepartmentForm : public admin::EditorDialog {
    Q_OBJECT
public:
    TEditDepartmentForm(AppContext &ctx, QWidget *parent = nullptr);

    QString DepartId;
    QString DepartName;
    QString OldDepartId;  // the code as stored when the editor opened (mode 2)

    struct Ui {
        QLineEdit *codeEdit = nullptr;  // "部门代码"
        QLineEdit *nameEdit = nullptr;  // "部门名称"
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

    void onSave() override;

protected:
    void load() override;

private:
    void buildUi();

    DepartmentService service_;
    Ui ui_;
};

class TDepartmentListForm : public admin::ListDialog {
    Q_OBJECT
public:
    TDepartmentListForm(AppContext &ctx, QWidget *parent = nullptr);

    std::function<void(TEditDepartmentForm &)> runEditor;

    void showDepartments();

    const DepartmentTableModel &model() const { return *model_; }
    const DBAccessor &accessor() const { return dba_; }

    void onAdd() override;
    void onEdit() override;
    void onDelete() override;

protected:
    void refresh() override { showDepartments(); }

private:
    DBAccessor dba_;
    DepartmentService service_;
    DepartmentTableModel *model_;
};
