#pragma once
// "单位信息设置" (TDomainForm): edits the organisation record the desk holds (AppContext::a_Domain). The boxes
// edit a copy; only a save that reached the database puts the values into the record, in place. The dialog
// is accepted (and `execute` true) after such a save, so the main window shows the new name.

#include "admin/domain_service.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLineEdit;
class QPushButton;

class TDomainForm : public QDialog {
    Q_OBJECT
public:
    TDomainForm(AppContext &ctx, QWidget *parent = nullptr);

    bool execute = false;

    struct Ui {
        QLineEdit *Edit1 = nullptr;      // "机构代码"
        QLineEdit *Edit2 = nullptr;      // "单位名称"
        QLineEdit *Edit4 = nullptr;      // "详细地址"
        QLineEdit *Edit5 = nullptr;      // "联系电话"
        QLineEdit *Edit6 = nullptr;      // "联 系 人"
        QComboBox *ComboBox1 = nullptr;  // "运行模式": index 0 "局域网/单机版", 1 "互联网版"
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

public slots:
    void onSave();
    void onCancel();

private:
    void buildUi();
    void load();

    AppContext &ctx_;
    DomainService service_;
    Ui ui_;
};
