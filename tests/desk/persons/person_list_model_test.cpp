// The person list's model: one page of rows in the list's twelve columns, the person number as a role.

#include "persons/person_list_model.h"

#include <gtest/gtest.h>

namespace {

// No two fields hold the same text, so a value shown in the wrong column cannot pass unnoticed.
// Only the number varies, to tell rows apart.
PersonListRow fullRow(const QString &empNo)
{
    PersonListRow r;
    r.empNo = empNo;
    r.category = QStringLiteral("特邀嘉宾");
    r.name = QStringLiteral("张三");
    r.mobile = QStringLiteral("13800000000");
    r.groupNo = QStringLiteral("A12");
    r.weiXinId = QStringLiteral("wx_zs");
    r.idNo = QStringLiteral("11010119900101002X");
    r.job = QStringLiteral("经理");
    r.company = QStringLiteral("某公司");
    r.mailBox = QStringLiteral("zs@example.com");
    r.remark = QStringLiteral("备注");
    r.createTime = QStringLiteral("2024-03-05 08:09:10");
    return r;
}

}  // namespace

TEST(PersonListModel, ShowsTheTwelveColumnsUnderTheirHeadersAndWidths)
{
    PersonListModel m;
    // Without rows the view keeps its headers.
    ASSERT_EQ(m.columnCount(), 12);
    EXPECT_EQ(m.rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c) headers << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"编号", "人员类别", "姓名", "手机号码", "座位号", "微信号", "身份证号", "职务",
                                    "单位", "邮箱", "备注", "加入时间"}));
    QList<int> widths;
    for (int c = 0; c < m.columnCount(); ++c) widths << PersonListModel::columnWidth(c);
    // The width list runs in the same order as the headers, so a moved or added column changes
    // both lists and the cells below. Six columns answer 0.
    EXPECT_EQ(widths, (QList<int>{0, 0, 0, 90, 0, 0, 120, 0, 200, 120, 100, 115}));

    m.setRows({fullRow(QStringLiteral("20240001"))});
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c) cells << m.index(0, c).data().toString();
    EXPECT_EQ(cells, (QStringList{"20240001", "特邀嘉宾", "张三", "13800000000", "A12", "wx_zs", "11010119900101002X",
                                  "经理", "某公司", "zs@example.com", "备注", "2024-03-05 08:09:10"}));
}

TEST(PersonListModel, GivesEveryCellItsRowsStoredNumber)
{
    PersonListModel m;
    // Stored numbers are given back as stored, blanks included: the screen decides what a blank means.
    m.setRows({fullRow(QStringLiteral("20240001")), fullRow(QStringLiteral(" 7 ")), fullRow(QString())});
    ASSERT_EQ(m.rowCount(), 3);
    for (int c = 0; c < m.columnCount(); ++c) {
        // The role gives the number whatever column is asked, so a caller can use any index of a
        // row, not just one in the first column.
        EXPECT_EQ(m.index(0, c).data(PersonListModel::EmpNoRole).toString(), QStringLiteral("20240001")) << c;
        EXPECT_EQ(m.index(1, c).data(PersonListModel::EmpNoRole).toString(), QStringLiteral(" 7 ")) << c;
    }
    EXPECT_EQ(m.empNo(1), QStringLiteral(" 7 "));
    EXPECT_EQ(m.empNo(2), QString());
    // With three rows the valid ones are 0 to 2. Outside them the answer is an empty string, the
    // same as for row 2, so an empty result does not tell a missing row from a blank number.
    EXPECT_EQ(m.empNo(3), QString());
    EXPECT_EQ(m.empNo(-1), QString());
    // The cells have no edit value and no editable flag, so a view opens no in-place editor on a
    // double click.
    EXPECT_FALSE(m.index(0, 0).data(Qt::EditRole).isValid());
    EXPECT_FALSE(m.index(0, 0).flags() & Qt::ItemIsEditable);
}

TEST(PersonListModel, ANewPageReplacesTheRowsWithAReset)
{
    PersonListModel m;
    m.setRows({fullRow(QStringLiteral("1")), fullRow(QStringLiteral("2"))});
    int resets = 0;
    // Connected after the first setRows(), so only the later changes are counted.
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    m.setRows({fullRow(QStringLiteral("3"))});
    // A page is swapped in one reset, and a reset also makes an attached view drop its selection
    // and current index.
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.empNo(0), QStringLiteral("3"));
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    // The second reset comes from clear(), which tells views about the change just as setRows()
    // does.
    EXPECT_EQ(resets, 2);
}
