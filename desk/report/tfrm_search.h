#pragma once
// The report's search dialog "高级搜索" (modal): meeting, category, person number, name, mobile and sign
// state. Its lists and the condition it builds are SearchLogic's; a failed list read is said through the
// context's Messenger and the dialog still opens.

#include "report/search_logic.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLineEdit;
class QPushButton;

class Tfrm_Search : public QDialog {
    Q_OBJECT
public:
    // Reads the meeting and category lists at once.
    explicit Tfrm_Search(AppContext &ctx, QWidget *parent = nullptr);

    struct Ui {
        QComboBox *meetingBox = nullptr;      // "活动主题：", editable; item data: meeting id
        QComboBox *categoryBox = nullptr;     // "所在部门：", item data: category code
        QLineEdit *empNoEdit = nullptr;       // "人员编号："
        QLineEdit *nameEdit = nullptr;        // "人员姓名："
        QLineEdit *mobileEdit = nullptr;      // "手机号码："
        QComboBox *signBox = nullptr;         // "是否签到："
        QPushButton *searchButton = nullptr;  // "搜索"
        QPushButton *cancelButton = nullptr;  // "取消"
    };
    const Ui &ui() const { return ui_; }

    // The condition built by "搜索" (empty before it).
    const QString &condition() const { return condition_; }

private:
    void buildUi();
    void onSearch();

    SearchLogic logic_;
    Ui ui_;
    QString condition_;
};
