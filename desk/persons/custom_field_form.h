#pragma once
// The dialog of the persons' own fields "添加自定义字段": the grid of the definitions and the inputs that
// add a new one (mode 0) or change the selected one (mode 1), and the delete. The reads and writes are
// CustomFieldService's; the dialog wires them to its widgets and shows their texts through the
// context's Messenger. The person list opens it through PersonPorts::fieldDialog.
//
// The dialog reads the definitions once, when first shown. Its list keeps them, and the ones added since;
// a definition deleted during the use leaves the grid but stays in that list, so adding its column name
// again in the same use is refused as existing.

#include "persons/custom_field_service.h"

#include <QDialog>
#include <QList>

class AppContext;
class CustomFieldTableModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

class TfrmCustomField : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCustomField(AppContext &ctx, QWidget *parent = nullptr);

    // 0 while a new definition is entered, 1 while the selected one is changed.
    int mode = 0;

    struct Ui {
        QTableView *fieldTable = nullptr;  // over fieldModel()
        QLineEdit *nameEdit = nullptr;     // "属性名称："
        QLineEdit *columnEdit = nullptr;   // "字段名称："
        QComboBox *typeBox = nullptr;      // "字段类型：" "文本", "选择", "日期"
        QLineEdit *contentEdit = nullptr;  // "字段内容：", enabled for a choice only
        QPushButton *newButton = nullptr;
        QPushButton *changeButton = nullptr;
        QPushButton *saveButton = nullptr;
        QPushButton *deleteButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const CustomFieldTableModel &fieldModel() const { return *model_; }
    // The dialog's list: read at show, with those added since; deleted ones stay.
    const QList<CustomFieldDef> &knownFields() const { return known_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void load();
    void onNew();
    void onChange();
    void onSave();
    void onDelete();
    void onTypeChanged(int index);
    // The selected grid row; -1 when none is selected.
    int selectedRow() const;

    AppContext &ctx_;
    CustomFieldService service_;
    bool loaded_ = false;
    QList<CustomFieldDef> known_;
    CustomFieldDef editing_;  // mode 1: the definition being changed
    CustomFieldTableModel *model_;
    Ui ui_;
};

// Runs the dialog modally over parent (the person list's CustomFieldDialogRunner).
void runCustomFieldDialog(AppContext &ctx, QWidget *parent);
