// The field dialog "添加自定义字段" driven through its widgets, with its messages recorded, on SQLite and
// (when configured) PostgreSQL.

#include "app/waiting_window.h"
#include "data/dbaccessor.h"
#include "desk/meetings/meetings_fixture.h"
#include "desk/support/shots.h"
#include "persons/custom_field_form.h"
#include "persons/custom_field_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using meettest::OnBackend;

namespace {

// An invalid index gives an empty string as well, so a check for an empty cell means something
// only once the row count has been asserted.
QString cell(const TfrmCustomField &dlg, int row, int col)
{
    return dlg.fieldModel().index(row, col).data().toString();
}

// Opens the dialog on a database that already holds two fields, so row 0 is the choice field, row
// 1 the one of unknown type, and a field added by a test becomes row 2.
class FieldDialog : public OnBackend {
protected:
    void SetUp() override
    {
        OnBackend::SetUp();
        // A skip or a failed assertion in the base SetUp only returns from that function. Without
        // this check the code below would go on with a database that is not open.
        if (IsSkipped() || HasFatalFailure()) return;
        // Stored before the dialog opens: a choice field and a hand-made row of an unknown type.
        ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info, Length) "
                                           "VALUES ('届', 'C_year', 1, '2023|2024', 150)")));
        ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Employee ADD C_year varchar(50)")));
        ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info, Length) "
                                           "VALUES ('姓名', 'Name', 7, '', 150)")));
        dlg = std::make_unique<TfrmCustomField>(m->ctx);
        dlg->show();
    }

    // Asks a new accessor on the same connection, so the answer does not rest on anything
    // m->ctx.dba has kept from before a column was added or dropped. Case is ignored because
    // PostgreSQL folds unquoted names to lower case, which turns C_dizhi into c_dizhi.
    bool hasColumn(const QString &name)
    {
        DBAccessor fresh(&m->ctx.conn);
        return fresh.tableColumns(QStringLiteral("Employee")).contains(name, Qt::CaseInsensitive);
    }

    // Fills in only the two names and clicks save. The type and content stay as the dialog has
    // them, and the click has been handled when this returns.
    void save(const QString &name, const QString &column)
    {
        dlg->ui().nameEdit->setText(name);
        dlg->ui().columnEdit->setText(column);
        dlg->ui().saveButton->click();
    }

    // Built on the context inside m. As a member of the derived class it is destroyed before the
    // members of the base.
    std::unique_ptr<TfrmCustomField> dlg;
};

}  // namespace

TEST_P(FieldDialog, ShowsTheStoredFieldsAndStartsANewOne)
{
    const TfrmCustomField::Ui &ui = dlg->ui();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("添加自定义字段"));
    QStringList headers;
    for (int c = 0; c < dlg->fieldModel().columnCount(); ++c)
        headers << dlg->fieldModel().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({QStringLiteral("会员属性名称"), QStringLiteral("字段名称"),
                                    QStringLiteral("字段类型"), QStringLiteral("字段内容")}));
    ASSERT_EQ(dlg->fieldModel().rowCount(), 2);
    EXPECT_EQ(cell(*dlg, 0, CustomFieldTableModel::NameColumn), QStringLiteral("届"));
    EXPECT_EQ(cell(*dlg, 0, CustomFieldTableModel::TypeColumn), QStringLiteral("选择项"));
    EXPECT_EQ(cell(*dlg, 0, CustomFieldTableModel::InfoColumn), QStringLiteral("2023|2024"));
    // Type 7 has no name in the dialog, so the cell stays blank while the row itself is still
    // listed.
    EXPECT_EQ(cell(*dlg, 1, CustomFieldTableModel::TypeColumn), QString());

    EXPECT_EQ(dlg->mode, 0);
    EXPECT_EQ(ui.columnEdit->text(), QStringLiteral("C_"));
    EXPECT_TRUE(ui.columnEdit->isEnabled());
    EXPECT_EQ(ui.typeBox->currentText(), QStringLiteral("文本"));
    EXPECT_FALSE(ui.contentEdit->isEnabled());
    // Walks from the text type to the choice type and on to the third one. The content can be
    // edited only for the choice type, and it must be locked again on leaving it.
    ui.typeBox->setCurrentIndex(1);
    EXPECT_TRUE(ui.contentEdit->isEnabled());
    ui.typeBox->setCurrentIndex(2);
    EXPECT_FALSE(ui.contentEdit->isEnabled());
    EXPECT_TRUE(m->msgs.empty());
}

TEST_P(FieldDialog, AddsChangesAndDeletesWithTheirTexts)
{
    const TfrmCustomField::Ui &ui = dlg->ui();
    RecordingMessenger &msgs = m->msgs;

    save(QStringLiteral("地址"), QStringLiteral("C_dizhi"));
    EXPECT_EQ(msgs.last().text, QStringLiteral("自定义字段保存成功！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    ASSERT_EQ(dlg->fieldModel().rowCount(), 3);
    EXPECT_EQ(dlg->fieldModel().field(2).field, QStringLiteral("C_dizhi"));
    EXPECT_TRUE(hasColumn(QStringLiteral("C_dizhi")));
    // After a successful save the editor is ready for the next new field, with an empty name and
    // the bare C_ prefix.
    EXPECT_EQ(ui.nameEdit->text(), QString());
    EXPECT_EQ(ui.columnEdit->text(), QStringLiteral("C_"));
    if (m->backend() == Backend::SQLite) desktest::shot(dlg.get(), QStringLiteral("custom_field_dialog"));

    // The quote would end up in the statement that adds the column, where a name cannot be bound
    // as a value, so it has to be refused beforehand.
    save(QStringLiteral("坏"), QStringLiteral("C'x"));
    EXPECT_EQ(msgs.last().text,
              QStringLiteral("字段名称须以英文字母开头，只能由英文字母、数字和下划线组成，最长20个字符，请重新输入！"));
    // A name of one blank counts as empty, even though the column name beside it would be
    // acceptable.
    save(QStringLiteral(" "), QStringLiteral("C_x"));
    EXPECT_EQ(msgs.last().text, QStringLiteral("属性名称和字段名称不能为空，请重新输入！"));
    EXPECT_EQ(ui.nameEdit->text(), QStringLiteral(" "));  // a refused entry stays for correction
    EXPECT_EQ(dlg->fieldModel().rowCount(), 3);

    ui.fieldTable->clearSelection();
    ui.changeButton->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("请先选择一个自定义字段，再点击修改！"));
    EXPECT_EQ(dlg->mode, 0);

    // Row 2 is the field added above. Changing it puts the dialog in mode 1 and locks the column
    // name, so only the name, type and content can be edited.
    ui.fieldTable->selectRow(2);
    ui.changeButton->click();
    EXPECT_EQ(dlg->mode, 1);
    EXPECT_EQ(ui.nameEdit->text(), QStringLiteral("地址"));
    EXPECT_EQ(ui.columnEdit->text(), QStringLiteral("C_dizhi"));
    EXPECT_FALSE(ui.columnEdit->isEnabled());
    EXPECT_FALSE(ui.contentEdit->isEnabled());
    // Choosing the type comes first because the content is locked while the field is of the text
    // type.
    ui.typeBox->setCurrentIndex(1);
    ui.contentEdit->setText(QStringLiteral("东|西"));
    ui.nameEdit->setText(QStringLiteral("住址"));
    ui.saveButton->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("自定义字段保存成功！"));
    EXPECT_EQ(cell(*dlg, 2, CustomFieldTableModel::NameColumn), QStringLiteral("住址"));
    EXPECT_EQ(cell(*dlg, 2, CustomFieldTableModel::TypeColumn), QStringLiteral("选择项"));
    EXPECT_EQ(cell(*dlg, 2, CustomFieldTableModel::InfoColumn), QStringLiteral("东|西"));
    // Reads the table itself, since the cells above would look the same if only the dialog's model
    // had changed.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldType FROM CustomField WHERE Field = 'C_dizhi'")),
              QStringLiteral("1"));
    EXPECT_EQ(dlg->mode, 0);
    EXPECT_TRUE(ui.columnEdit->isEnabled());

    // Changing the unknown-type row without picking a type keeps its type.
    ui.fieldTable->selectRow(1);
    ui.changeButton->click();
    // No entry of the box stands for type 7, so none is selected. Saving must not write the -1 of
    // the box in place of the 7.
    EXPECT_EQ(ui.typeBox->currentIndex(), -1);
    ui.saveButton->click();
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldType FROM CustomField WHERE Field = 'Name'")), QStringLiteral("7"));

    ui.fieldTable->clearSelection();
    ui.deleteButton->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("请先选择一个自定义字段，再点击删除！"));

    ui.fieldTable->selectRow(2);
    // The answer has to be set before the click, because the question is asked and answered inside
    // it.
    msgs.script(MsgButton::No);
    const int before = msgs.count();
    ui.deleteButton->click();
    // Exactly one more message: after a No there is the question and no result text.
    ASSERT_EQ(msgs.count(), before + 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("您确定删除该自定义字段吗？该字段保存的数据将一起删除！"));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("是否删除？"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Question);
    EXPECT_EQ(msgs.last().buttons, MsgButton::Yes | MsgButton::No);
    EXPECT_TRUE(hasColumn(QStringLiteral("C_dizhi")));

    msgs.script(MsgButton::Yes);
    // Row 2 is still selected, as the refused delete left the selection alone.
    ui.deleteButton->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("删除自定义字段成功！"));
    EXPECT_FALSE(hasColumn(QStringLiteral("C_dizhi")));
    EXPECT_EQ(dlg->fieldModel().rowCount(), 2);
    // The progress window must be gone once the delete is over.
    EXPECT_EQ(FProgressForm(), nullptr);

    // The deleted attribute stays in the dialog's list for this use.
    save(QStringLiteral("地址"), QStringLiteral("C_dizhi"));
    EXPECT_EQ(msgs.last().text, QStringLiteral("字段名称已经存在，不能重复，请重新输入！"));
    EXPECT_FALSE(hasColumn(QStringLiteral("C_dizhi")));
    // The two stored fields and the deleted one make three, while the table on screen shows two
    // rows. This is why the name is refused although its column no longer exists.
    EXPECT_EQ(dlg->knownFields().size(), 3);

    // The hand-made row over Employee.Name is refused and stays.
    ui.fieldTable->selectRow(1);
    // With Yes as the answer, only the dialog's own check on the column name keeps Employee.Name
    // and its data from being dropped.
    msgs.script(MsgButton::Yes);
    ui.deleteButton->click();
    EXPECT_EQ(msgs.last().text,
              QStringLiteral("字段名称须以英文字母开头，只能由英文字母、数字和下划线组成，最长20个字符，请重新输入！"));
    EXPECT_EQ(dlg->fieldModel().rowCount(), 2);
    EXPECT_TRUE(hasColumn(QStringLiteral("Name")));
}

MEET_ON_BACKENDS(FieldDialog);
