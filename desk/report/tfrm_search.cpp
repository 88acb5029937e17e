/*
 * Shows the search form and turns what the user entered into a condition text. The constructor
 * loads the lists into the logic object first, because buildUi() fills the combo boxes from them,
 * and connects the buttons only once they exist. On a search, onSearch() gathers the fields into
 * one Choice, stores the resulting condition and closes the dialog as accepted. The caller reads
 * condition() after that; cancelling leaves it empty.
 */
#include "report/tfrm_search.h"

#include "app/app_context.h"
#include "app/messenger.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_Search::Tfrm_Search(AppContext &ctx, QWidget *parent) : QDialog(parent), logic_(ctx.dba)
{
    setWindowTitle(QStringLiteral("高级搜索"));
    setModal(true);
    if (!logic_.loadMeetings())
        ctx.messenger().info(QStringLiteral("读取会议资料失败，请稍候再试！"), QStringLiteral("提示"));
    if (!logic_.loadCategories())
        ctx.messenger().info(QStringLiteral("读取分类资料失败，请稍候再试！"), QStringLiteral("提示"));
    buildUi();
    connect(ui_.searchButton, &QPushButton::clicked, this, &Tfrm_Search::onSearch);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_Search::buildUi()
{
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;

    ui_.meetingBox = new QComboBox(this);
    ui_.meetingBox->setEditable(true);
    // Text typed into the box is not added to the list, so the entries remain the meetings that
    // were loaded.
    ui_.meetingBox->setInsertPolicy(QComboBox::NoInsert);
    for (const SearchLogic::MeetingItem &m : logic_.meetings()) ui_.meetingBox->addItem(m.title, m.id);
    // With no meetings the index is -1, and onSearch() then finds no item id.
    ui_.meetingBox->setCurrentIndex(logic_.meetings().isEmpty() ? -1 : 0);
    ui_.meetingBox->setMinimumWidth(260);
    form->addRow(QStringLiteral("活动主题："), ui_.meetingBox);

    ui_.categoryBox = new QComboBox(this);
    for (const SearchLogic::CategoryItem &c : logic_.categories()) ui_.categoryBox->addItem(c.text, c.code);
    form->addRow(QStringLiteral("所在部门："), ui_.categoryBox);

    ui_.empNoEdit = new QLineEdit(this);
    ui_.empNoEdit->setMaxLength(SearchLogic::MaxEmpNo);
    form->addRow(QStringLiteral("人员编号："), ui_.empNoEdit);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(SearchLogic::MaxName);
    form->addRow(QStringLiteral("人员姓名："), ui_.nameEdit);
    ui_.mobileEdit = new QLineEdit(this);
    ui_.mobileEdit->setMaxLength(SearchLogic::MaxMobile);
    form->addRow(QStringLiteral("手机号码："), ui_.mobileEdit);

    ui_.signBox = new QComboBox(this);
    ui_.signBox->addItems(SearchLogic::signStates());
    form->addRow(QStringLiteral("是否签到："), ui_.signBox);
    root->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui_.searchButton = new QPushButton(QStringLiteral("搜索"), this);
    ui_.searchButton->setDefault(true);
    ui_.cancelButton = new QPushButton(QStringLiteral("取消"), this);
    // Buttons in a dialog take over as default when focused. Turning that off here keeps Enter
    // bound to the search button.
    ui_.cancelButton->setAutoDefault(false);
    buttons->addWidget(ui_.searchButton);
    buttons->addWidget(ui_.cancelButton);
    root->addLayout(buttons);
}

void Tfrm_Search::onSearch()
{
    SearchLogic::Choice choice;
    choice.meetingText = ui_.meetingBox->currentText();
    // The data belongs to the list's current item, which need not match text typed since, so the
    // id and the text are both handed over. Without a current item the id is invalid and
    // meetingItemId keeps its initial state.
    const QVariant id = ui_.meetingBox->currentData();
    if (id.isValid()) choice.meetingItemId = id.toInt();
    choice.categoryCode = ui_.categoryBox->currentData().toString();
    choice.empNo = ui_.empNoEdit->text();
    choice.name = ui_.nameEdit->text();
    choice.mobile = ui_.mobileEdit->text();
    choice.signIndex = ui_.signBox->currentIndex();
    // The condition must be stored before accept(), since the caller reads it once exec() returns.
    condition_ = logic_.condition(choice);
    accept();
}
