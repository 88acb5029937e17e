// The four administration dialogs offscreen on SQLite: reached through their commands from the main window
// with their captions, columns and widths; no password in any widget, item or row; the editors' choices and
// boxes for odd stored rows; and the organisation dialog's save into the record the desk holds.

#include "admin/admin_models.h"
#include "admin/admin_screens.h"
#include "admin/department_forms.h"
#include "admin/domain_form.h"
#include "admin/operator_forms.h"
#include "admin/role_forms.h"
#include "admin_fixture.h"
#include "app/main_window.h"
#include "desk/support/shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Joins caption and width, so a single list comparison checks the number, order, text and width of
// the columns. An entry reads like "caption:120".
QStringList headers(const QTableView *t)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        out << t->model()->headerData(c, Qt::Horizontal).toString() + QLatin1Char(':') +
                   QString::number(t->columnWidth(c));
    return out;
}

// The display text of one column from top to bottom, which also shows the row order.
QStringList column(const QTableView *t, int col)
{
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, col).data().toString();
    return out;
}

// Every text a dialog holds: window title, labels, boxes (also their placeholders), buttons, combo entries
// with their item data, and every cell of its lists under the display role and the first user roles.
QStringList everyText(const QWidget *w)
{
    QStringList out{w->windowTitle()};
    for (const QLabel *l : w->findChildren<QLabel *>()) out << l->text();
    for (const QLineEdit *e : w->findChildren<QLineEdit *>()) out << e->text() << e->placeholderText();
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>()) out << b->text();
    for (const QComboBox *c : w->findChildren<QComboBox *>())
        for (int i = 0; i < c->count(); ++i)
            for (int role : {int(Qt::DisplayRole), int(Qt::UserRole), int(Qt::UserRole) + 1, int(Qt::UserRole) + 2})
                out << c->itemData(i, role).toString();
    // The role loop starts at the display role and runs past the user roles, so tool tips and
    // other built-in roles are searched as well.
    for (const QTableView *t : w->findChildren<QTableView *>())
        for (int r = 0; r < t->model()->rowCount(); ++r)
            for (int c = 0; c < t->model()->columnCount(); ++c)
                for (int role = Qt::DisplayRole; role <= Qt::UserRole + 4; ++role)
                    out << t->model()->index(r, c).data(role).toString();
    return out;
}

// Each test starts with one added department, 01, and three operators: ADMIN with role 00, jd01
// with role 03 in department 01, and lost, whose codes 88 and 99 match no role or department. The
// tests select list rows by number and depend on this set.
class AdminDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(m.exec(QStringLiteral("INSERT INTO OperatorClass (DepartId, DepartName) VALUES ('01', '办公室')")));
        // Kept in a member so that a test can search the widgets for exactly the stored value.
        hash = admtest::quickStore().EncryptPassword(QStringLiteral("secret"));
        ASSERT_TRUE(admtest::addOperator(m, QStringLiteral("ADMIN"), hash, QStringLiteral("00"), QStringLiteral("00")));
        ASSERT_TRUE(admtest::addOperator(m, QStringLiteral("jd01"), hash, QStringLiteral("03"), QStringLiteral("01")));
        // Role and department rows that are gone.
        ASSERT_TRUE(admtest::addOperator(m, QStringLiteral("lost"), QStringLiteral("scrambled~old"),
                                         QStringLiteral("88"), QStringLiteral("99")));
    }

    meettest::MeetDb m{Backend::SQLite};
    QString hash;
};

}  // namespace

TEST_F(AdminDialogs, EachCommandOpensItsDialogFromTheMainWindow)
{
    registerAdminScreens(m.ctx.screens);
    // Role 00 is used here because the test needs all four menu actions enabled.
    m.ctx.a_Operator = std::make_unique<TOperator>();
    m.ctx.a_Operator->f_OperatorId(QStringLiteral("ADMIN"));
    m.ctx.a_Operator->f_RoleId(QStringLiteral("00"));
    TfrmMain main(m.ctx);
    ASSERT_TRUE(main.readDomain());
    main.applyOperator();

    // Each row gives the menu command, the expected window title, the columns as headers() writes
    // them and the name of the screenshot. An empty column list means that no table is looked for.
    const struct {
        const char *menu;
        const char *title;
        QStringList columns;
        const char *shot;
    } cases[] = {
        {"操作员设置",
         "系统操作员管理",
         {"操作员帐号:120", "操作员姓名:140", "所属部门:160", "岗位角色:140"},
         "admin-operators"},
        {"角色设置", "角色管理", {"角色编码:100", "角色名称:160", "角色说明:240"}, "admin-roles"},
        {"部门设置", "部门编码管理", {"部门代码:120", "部门名称:200"}, "admin-departments"},
        {"使用单位信息设置", "单位信息设置", {}, "admin-domain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        QAction *action = main.ui().menuActions.value(QString::fromUtf8(c.menu));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        bool seen = false;
        // trigger() does not return while the modal dialog is open, so the checks are queued
        // beforehand and run inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg) return;
            seen = true;
            EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.title));
            EXPECT_FALSE(dlg->windowFlags() & Qt::WindowCloseButtonHint);
            // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
            EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
            if (!c.columns.isEmpty()) {
                const auto *table = dlg->findChild<QTableView *>();
                // An ASSERT would leave the lambda before reject() and keep the modal dialog open,
                // so this is an EXPECT followed by an if.
                EXPECT_NE(table, nullptr);
                if (table) {
                    EXPECT_EQ(headers(table), c.columns);
                }
            }
            EXPECT_FALSE(everyText(dlg).join(QLatin1Char('\n')).contains(QLatin1String("pbkdf2")));
            desktest::shot(dlg, QLatin1String(c.shot));
            // Ends the dialog's event loop, which lets trigger() return and the next case begin.
            dlg->reject();
        });
        action->trigger();
        // Without this a command that opened nothing would pass, since the queued checks return
        // early when there is no dialog.
        EXPECT_TRUE(seen);
    }
}

TEST_F(AdminDialogs, NoPasswordReachesTheOperatorListOrItsEditor)
{
    TUserForm list(m.ctx, admtest::quickStore());
    bool edited = false;
    // The list hands its editor to this hook, so the test can show the dialog, inspect it and
    // close it without a modal loop. The flag proves that the hook ran.
    list.runEditor = [&](TEditUserForm &dlg) {
        dlg.show();
        edited = true;
        EXPECT_EQ(dlg.ui().passwordEdit->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dlg.ui().passwordEdit->text().isEmpty());
        // The placeholder tells the user to leave the box empty to keep the password, so an empty
        // box does not mean that the operator has none.
        EXPECT_EQ(dlg.ui().passwordEdit->placeholderText(), QStringLiteral("不修改请留空"));
        EXPECT_TRUE(dlg.ui().idEdit->isReadOnly());
        EXPECT_EQ(dlg.ui().departCombo->currentText(), QStringLiteral("01-办公室"));
        EXPECT_EQ(dlg.ui().roleCombo->currentData().toString(), QStringLiteral("03"));
        // Both windows are searched together, for the stored hash, for the name of its scheme and
        // for the plain password, because any of them could leak by a different way.
        const QString all = (everyText(&dlg) + everyText(&list)).join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(hash));
        EXPECT_FALSE(all.contains(QLatin1String("pbkdf2")));
        EXPECT_FALSE(all.contains(QLatin1String("secret")));
        desktest::shot(&dlg, QStringLiteral("admin-operator-editor"));
        dlg.reject();
    };
    list.show();
    // Fixes the row numbers used below: 0 is ADMIN, 1 is jd01 and 2 is lost.
    EXPECT_EQ(column(list.ui().table, 0),
              (QStringList{QStringLiteral("ADMIN"), QStringLiteral("jd01"), QStringLiteral("lost")}));
    // The codes are read from the model's own roles; the visible columns show names in their
    // place.
    EXPECT_EQ(list.model().index(1, 0).data(DepartIdRole).toString(), QStringLiteral("01"));
    EXPECT_EQ(list.model().index(1, 0).data(RoleIdRole).toString(), QStringLiteral("03"));
    list.ui().table->selectRow(1);
    list.ui().editButton->click();
    EXPECT_TRUE(edited);
    // The comparison of all message texts further down relies on the list being empty up to here.
    EXPECT_TRUE(m.msgs.empty());

    // The built-in administrator is not even opened.
    edited = false;
    list.ui().table->selectRow(0);
    list.ui().editButton->click();
    list.ui().deleteButton->click();
    EXPECT_FALSE(edited);
    // One refusal for the edit and one for the delete, in the order of the clicks: the built-in
    // super administrator needs no change and cannot be deleted.
    EXPECT_EQ(m.msgs.texts(), (QStringList{QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不用修改！"),
                                           QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不能删除！")}));
}

TEST_F(AdminDialogs, AnOperatorWhoseRoleAndDepartmentAreGoneNeedsARoleAndKeepsItsPassword)
{
    TUserForm list(m.ctx, admtest::quickStore());
    list.runEditor = [&](TEditUserForm &dlg) {
        dlg.show();
        // Codes without a matching row show as "undetermined" in both boxes, and the editor still
        // opens.
        EXPECT_EQ(dlg.ui().departCombo->currentText(), QStringLiteral("*未确定*"));
        EXPECT_EQ(dlg.ui().roleCombo->currentText(), QStringLiteral("*未确定*"));
        // The first attempt has no valid role, so no rights string can be found for it: a message
        // appears and the editor stays open for a correction.
        dlg.ui().okButton->click();
        EXPECT_EQ(m.msgs.last().text, QStringLiteral("对不起，从数据库中获取权限控制串失败，请稍后再试！"));
        EXPECT_TRUE(dlg.isVisible());
        QComboBox *roles = dlg.ui().roleCombo;
        // Choosing an existing role is enough for the second attempt. The department is left
        // undetermined on purpose.
        roles->setCurrentIndex(roles->findData(QStringLiteral("04")));
        dlg.ui().okButton->click();
        EXPECT_FALSE(dlg.isVisible());
    };
    list.show();
    list.ui().table->selectRow(2);
    list.ui().editButton->click();
    // The list shows the new role's name at once, while the department column stays empty because
    // code 99 still has no row.
    EXPECT_EQ(column(list.ui().table, 3).at(2), QStringLiteral("查询员"));
    EXPECT_EQ(column(list.ui().table, 2).at(2), QString());
    // The password box was left empty, so the stored text must come through the save unchanged,
    // even though it is not in the store's own format.
    EXPECT_EQ(admtest::password(m, QStringLiteral("lost")), QStringLiteral("scrambled~old"));
}

TEST_F(AdminDialogs, ANewOperatorIsAppendedSelectedAndDeletedAfterConfirmation)
{
    TUserForm list(m.ctx, admtest::quickStore());
    list.runEditor = [&](TEditUserForm &dlg) {
        dlg.show();
        // The id can be typed for a new operator, while the editor of an existing one shows it
        // read-only.
        EXPECT_FALSE(dlg.ui().idEdit->isReadOnly());
        EXPECT_EQ(dlg.ui().idEdit->maxLength(), 16);
        EXPECT_EQ(dlg.ui().nameEdit->maxLength(), 16);
        const_cast<QLineEdit *>(dlg.ui().idEdit)->setText(QStringLiteral("jd02"));
        const_cast<QLineEdit *>(dlg.ui().passwordEdit)->setText(QStringLiteral("pw2"));
        const_cast<QLineEdit *>(dlg.ui().nameEdit)->setText(QStringLiteral("王五"));
        dlg.ui().departCombo->setCurrentIndex(dlg.ui().departCombo->findData(QStringLiteral("01")));
        dlg.ui().roleCombo->setCurrentIndex(dlg.ui().roleCombo->findData(QStringLiteral("03")));
        dlg.ui().okButton->click();
    };
    list.show();
    list.ui().addButton->click();
    // The three operators of the fixture and jd02 make four, so the new one is expected at row 3,
    // appended and selected.
    ASSERT_EQ(list.model().rowCount(), 4);
    EXPECT_EQ(list.model().rows().last().id, QStringLiteral("jd02"));
    EXPECT_EQ(list.ui().table->selectionModel()->selectedRows().value(0).row(), 3);
    // Compares through verify and not as text, which proves that the stored value belongs to the
    // typed password.
    EXPECT_TRUE(admtest::quickStore().verify(admtest::password(m, QStringLiteral("jd02")), QStringLiteral("pw2")));

    // The answer is set before the click, because the confirmation is asked while the click is
    // being handled. The row selected by the add is still current, so both deletes aim at jd02.
    m.msgs.script(MsgButton::Cancel);
    list.ui().deleteButton->click();
    EXPECT_EQ(list.model().rowCount(), 4);
    m.msgs.script(MsgButton::Ok);
    list.ui().deleteButton->click();
    EXPECT_EQ(list.model().rowCount(), 3);
    // Asks the database as well, since the shorter list alone would not prove that the row was
    // deleted there.
    EXPECT_EQ(m.count(QStringLiteral("SELECT count(*) FROM Operator WHERE OperatorId = 'jd02'")), 0);
    EXPECT_EQ(m.msgs.last().caption, QStringLiteral("删除确认"));
}

TEST_F(AdminDialogs, TheRoleEditorTicksOnlyExactOnesAndAddsUnderTheNextId)
{
    // Each character stands for the box with the same number, counted from 0. In 0120, position 1
    // holds a 1 and ticks CheckBox1, while the 2 at position 2 ticks nothing. Boxes beyond the end
    // of the short string stay clear.
    ASSERT_TRUE(m.exec(QStringLiteral("UPDATE Role SET Rights = '0120', RoleNote = '说明' WHERE RoleId = '02'")));
    TRoleForm list(m.ctx);
    list.runEditor = [&](TEditRoleForm &dlg) {
        dlg.show();
        // One hook serves both clicks below: mode 2 is the edit of an existing role, and the rest
        // of the lambda handles the add.
        if (dlg.mode == 2) {
            QStringList ticked;
            for (const QCheckBox *b : dlg.ui().boxes)
                if (b->isChecked()) ticked << b->objectName();
            EXPECT_EQ(ticked, QStringList{QStringLiteral("CheckBox1")});
            desktest::shot(&dlg, QStringLiteral("admin-role-editor"));
            dlg.reject();
            return;
        }
        // The box says that the id is still pending; the real one appears in the list after the
        // save.
        EXPECT_EQ(dlg.ui().idEdit->text(), QStringLiteral("<待定>"));
        const_cast<QLineEdit *>(dlg.ui().nameEdit)->setText(QStringLiteral("接待员"));
        const_cast<QLineEdit *>(dlg.ui().noteEdit)->setText(QStringLiteral("前台"));
        // A role without any right is refused and the editor stays open, so the same dialog can be
        // saved after a box is ticked.
        dlg.ui().okButton->click();
        EXPECT_EQ(m.msgs.last().text, QStringLiteral("对不起，未指定角色权限，请至少设置一项权限！"));
        dlg.findChild<QCheckBox *>(QStringLiteral("CheckBox3"))->setChecked(true);
        dlg.ui().okButton->click();
        EXPECT_FALSE(dlg.isVisible());
    };
    list.show();
    EXPECT_EQ(list.accessor().timeout(), 10);
    EXPECT_EQ(column(list.ui().table, 0).size(), 5);
    // Row 2 is role 02, whose rights were changed at the start of the test.
    list.ui().table->selectRow(2);
    list.ui().editButton->click();
    list.ui().addButton->click();
    // Five roles are listed before the add, and the new one takes the next free number, 05.
    EXPECT_EQ(column(list.ui().table, 0).last(), QStringLiteral("05"));
    // The tick on CheckBox3 becomes a 1 at position 3, counted from 0, and the string is written
    // at its full 16 characters.
    EXPECT_EQ(list.model().rows().last().rights, QStringLiteral("0001000000000000"));

    // Row 1 is role 01, the system administrator, which the list refuses to edit.
    list.ui().table->selectRow(1);
    list.ui().editButton->click();
    EXPECT_EQ(m.msgs.last().text, QStringLiteral("对不起，编号01为系统管理员角色，不能修改！"));
}

TEST_F(AdminDialogs, TheDepartmentListGuardsItsOwnCode)
{
    TDepartmentListForm list(m.ctx);
    list.runEditor = [&](TEditDepartmentForm &dlg) {
        dlg.show();
        EXPECT_EQ(dlg.ui().codeEdit->maxLength(), 2);
        EXPECT_EQ(dlg.ui().nameEdit->maxLength(), 32);
        // Also guards the built-in row: if the editor opened for code 00, this check would fail.
        EXPECT_EQ(dlg.ui().codeEdit->text(), QStringLiteral("01"));
        // Changes the code and leaves the name alone, so the save has to find the row by its old
        // code.
        const_cast<QLineEdit *>(dlg.ui().codeEdit)->setText(QStringLiteral("02"));
        dlg.ui().saveButton->click();
    };
    list.show();
    EXPECT_EQ(list.accessor().timeout(), 10);
    EXPECT_EQ(column(list.ui().table, 0), (QStringList{QStringLiteral("00"), QStringLiteral("01")}));
    // Row 0 is the built-in department 00, the organisation itself. Editing and deleting it each
    // give one message, and the row is still there in the final check.
    list.ui().table->selectRow(0);
    list.ui().editButton->click();
    list.ui().deleteButton->click();
    EXPECT_EQ(m.msgs.texts(), (QStringList{QStringLiteral("对不起，单位本级为系统内置的部门代码，不用进行编辑！"),
                                           QStringLiteral("对不起，单位本级为系统内置的部门代码，不能删除！")}));
    list.ui().table->selectRow(1);
    list.ui().editButton->click();
    EXPECT_EQ(column(list.ui().table, 0), (QStringList{QStringLiteral("00"), QStringLiteral("02")}));
    // Read from the database as code|name: 01 has become 02 under the same name, with no second
    // row left behind.
    EXPECT_EQ(admtest::departments(m), (QStringList{QStringLiteral("00|单位本级"), QStringLiteral("02|办公室")}));
}

TEST_F(AdminDialogs, TheOrganisationDialogWritesTheHeldRecordOnlyAfterASave)
{
    // A mode that matches none of the choices, so the combo box must open with nothing selected
    // (index -1).
    ASSERT_TRUE(m.exec(QStringLiteral("UPDATE Domain SET ManageMode = '7'")));
    registerAdminScreens(m.ctx.screens);
    m.ctx.a_Operator = std::make_unique<TOperator>();
    m.ctx.a_Operator->f_RoleId(QStringLiteral("03"));
    TfrmMain main(m.ctx);
    ASSERT_TRUE(main.readDomain());
    main.applyOperator();
    // Remembers the address of the record, so the end of the test can show that a save changes
    // this object and does not replace it.
    const TDomain *held = m.ctx.a_Domain.get();

    {
        TDomainForm dlg(m.ctx);
        EXPECT_EQ(dlg.ui().ComboBox1->currentIndex(), -1);
        EXPECT_EQ(dlg.ui().Edit1->maxLength(), 20);
        EXPECT_EQ(dlg.ui().Edit5->maxLength(), 24);
        EXPECT_EQ(dlg.ui().Edit6->maxLength(), 16);
        // The trigger makes the database refuse the update, which forces the failure path of the
        // save.
        ASSERT_TRUE(
            cattest::addTrigger(m, QStringLiteral("refuse_dom"), QStringLiteral("UPDATE"), QStringLiteral("Domain")));
        dlg.show();
        const_cast<QLineEdit *>(dlg.ui().Edit2)->setText(QStringLiteral("新单位"));
        dlg.ui().saveButton->click();
        // After the failed save the dialog stays open with the typed text, while the record the
        // desk holds still has its old name.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.ui().Edit2->text(), QStringLiteral("新单位"));
        EXPECT_EQ(m.msgs.last().text, QStringLiteral("对不起，修改单位信息到数据库失败，请稍候再试！"));
        EXPECT_EQ(m.ctx.a_Domain->f_DomainName(), QStringLiteral("未设置使用单位"));
        // Removed so that the second save, through the menu, can succeed.
        ASSERT_TRUE(m.exec(QStringLiteral("DROP TRIGGER refuse_dom")));
    }

    // Queued before trigger(), as the modal dialog blocks there. The successful save closes the
    // dialog and lets trigger() return.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TDomainForm *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        const_cast<QLineEdit *>(dlg->ui().Edit2)->setText(QStringLiteral("会务中心"));
        // Choice 1 is stored as the mode "1", which replaces the odd 7 from the start of the test.
        dlg->ui().ComboBox1->setCurrentIndex(1);
        dlg->ui().saveButton->click();
    });
    main.ui().menuActions.value(QStringLiteral("使用单位信息设置"))->trigger();
    // The save must reach four places: the same record object, its fields, the main window's panel
    // text and the database row.
    EXPECT_EQ(m.ctx.a_Domain.get(), held);
    EXPECT_EQ(held->f_DomainName(), QStringLiteral("会务中心"));
    EXPECT_EQ(held->f_ManageMode(), QStringLiteral("1"));
    EXPECT_EQ(main.ui().panels[2]->text(), QStringLiteral("使用单位：会务中心"));
    EXPECT_EQ(m.scalar(QStringLiteral("SELECT DomainName FROM Domain")), QStringLiteral("会务中心"));
}
