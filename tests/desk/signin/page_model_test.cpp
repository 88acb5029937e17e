// The sign-in desk's list model: the cells and roles of a page's rows, the headers, and a page
// replacing the one shown.

#include "signin/sign_in_page_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using Col = SignInPageModel::Column;

ParticipantRow person(const QString &empNo, const QString &name, bool isSigned, const QString &signTime)
{
    ParticipantRow r;
    r.empNo = empNo;
    r.depName = QStringLiteral("嘉宾");
    r.name = name;
    r.mobile = QStringLiteral("13800000001");
    r.idNo = QStringLiteral("1101") + empNo;
    r.job = QStringLiteral("经理");
    r.company = QStringLiteral("万通科技");
    r.mailBox = QStringLiteral("a@example.com");
    r.signTime = signTime;
    r.remark = QStringLiteral("备注") + empNo;
    r.isSigned = isSigned;
    return r;
}

ParticipantPage pageOf(const QList<ParticipantRow> &rows, int allPages = 1)
{
    ParticipantPage p;
    p.rows = rows;
    p.allRecords = static_cast<int>(rows.size());
    p.allPages = allPages;
    return p;
}

const QString LongName(10 * 1024, QChar(0x540D));  // 10 kB of "名"
const QString ControlName = QStringLiteral("a\tb\x01"
                                           "c\"'<b>");

ParticipantPage firstPage()
{
    return pageOf({
        person(QStringLiteral("P001"), QStringLiteral("张三"), true, QStringLiteral("2026-12-18 08:00:05")),
        person(QStringLiteral("P002"), LongName, false, QString()),
        // Unsigned with a time left behind: the time is not shown.
        person(QStringLiteral("P003"), ControlName, false, QStringLiteral("2026-12-18 07:00:00")),
        // A stored time that does not read as one is shown as it is.
        person(QStringLiteral("P004"), QStringLiteral("赵六"), true, QStringLiteral("昨天")),
    });
}

TEST(SignInPageModel, CellsAndRolesOfEachRow)
{
    SignInPageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setPage(firstPage());
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), 10);

    const struct {
        int row;
        Col column;
        QString shown;
    } cells[] = {
        {0, SignInPageModel::EmpNo, QStringLiteral("P001")},
        {0, SignInPageModel::DepName, QStringLiteral("嘉宾")},
        {0, SignInPageModel::Name, QStringLiteral("张三")},
        {0, SignInPageModel::Mobile, QStringLiteral("13800000001")},
        {0, SignInPageModel::IdNo, QStringLiteral("1101P001")},
        {0, SignInPageModel::Job, QStringLiteral("经理")},
        {0, SignInPageModel::Company, QStringLiteral("万通科技")},
        {0, SignInPageModel::MailBox, QStringLiteral("a@example.com")},
        {0, SignInPageModel::SignTime, QStringLiteral("2026-12-18 08:00:05")},
        {0, SignInPageModel::Remark, QStringLiteral("备注P001")},
        {1, SignInPageModel::Name, LongName},                    // a 10 kB name, whole
        {1, SignInPageModel::SignTime, QString()},               // not signed
        {2, SignInPageModel::Name, ControlName},                 // quotes and controls as stored
        {2, SignInPageModel::SignTime, QString()},               // unsigned: a left-behind time is hidden
        {3, SignInPageModel::SignTime, QStringLiteral("昨天")},  // unreadable time, as stored
        {3, SignInPageModel::EmpNo, QStringLiteral("P004")},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(model.index(c.row, c.column).data().toString(), c.shown);
    }

    // The id and state of every row come from every one of its cells, whatever the cell shows.
    const struct {
        QString empNo;
        bool isSigned;
    } rows[] = {{QStringLiteral("P001"), true},
                {QStringLiteral("P002"), false},
                {QStringLiteral("P003"), false},
                {QStringLiteral("P004"), true}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model.row(r).empNo, rows[r].empNo);
        for (int c = 0; c < SignInPageModel::ColumnCount; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const QModelIndex i = model.index(r, c);
            EXPECT_EQ(i.data(SignInPageModel::EmpNoRole).toString(), rows[r].empNo);
            ASSERT_EQ(i.data(SignInPageModel::SignedRole).typeId(), QMetaType::Bool);
            EXPECT_EQ(i.data(SignInPageModel::SignedRole).toBool(), rows[r].isSigned);
            EXPECT_FALSE(i.flags() & Qt::ItemIsEditable);
        }
    }
    EXPECT_FALSE(model.index(4, 0).isValid());
    EXPECT_FALSE(model.index(0, 10).isValid());
}

TEST(SignInPageModel, HeadersStayWithoutRows)
{
    SignInPageModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 10);
    const QStringList expected{QStringLiteral("编号"),     QStringLiteral("所属分类"), QStringLiteral("姓名"),
                               QStringLiteral("手机号码"), QStringLiteral("身份证号"), QStringLiteral("职务"),
                               QStringLiteral("单位"),     QStringLiteral("邮箱"),     QStringLiteral("签到时间"),
                               QStringLiteral("备注")};
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c) headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, expected);
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, SignInPageModel::EmpNoRole).isValid());
    EXPECT_NE(model.headerData(0, Qt::Vertical).toString(), expected[0]);
}

// A new page replaces the rows in one reset: the view sees the old rows until it is told, then only
// the new ones, and the row it had selected is gone with them (an undo cannot hit a row of the
// page before).
TEST(SignInPageModel, PageChangeReplacesTheRows)
{
    SignInPageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<int> rowsBeforeReset;
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { rowsBeforeReset << model.rowCount(); });

    model.setPage(firstPage());
    view.selectRow(2);
    ASSERT_EQ(view.currentIndex().row(), 2);

    const struct {
        const char *why;
        ParticipantPage page;
        QStringList empNos;
    } steps[] = {
        {"the next page, one row",
         pageOf({person(QStringLiteral("N051"), QStringLiteral("人51"), true, QStringLiteral("2026-12-18 09:00:00"))},
                2),
         {QStringLiteral("N051")}},
        {"a page past the end", pageOf({}, 2), {}},
        {"the first page again",
         firstPage(),
         {QStringLiteral("P001"), QStringLiteral("P002"), QStringLiteral("P003"), QStringLiteral("P004")}},
    };
    int resets = 1;
    int shownBefore = 4;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.why);
        model.setPage(s.page);
        ++resets;
        EXPECT_EQ(aboutToReset.count(), resets);
        EXPECT_EQ(reset.count(), resets);
        EXPECT_EQ(rowsBeforeReset.last(), shownBefore);
        ASSERT_EQ(model.rowCount(), s.empNos.size());
        EXPECT_EQ(view.model()->rowCount(), s.empNos.size());
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r) shown << model.index(r, SignInPageModel::EmpNo).data().toString();
        EXPECT_EQ(shown, s.empNos);
        EXPECT_EQ(model.page().allPages, s.page.allPages);
        EXPECT_FALSE(view.currentIndex().isValid());
        EXPECT_FALSE(view.selectionModel()->hasSelection());
        shownBefore = static_cast<int>(s.empNos.size());
        if (model.rowCount() > 0) view.selectRow(0);
    }

    // A failed read empties the list but keeps its columns.
    model.clear();
    EXPECT_EQ(reset.count(), resets + 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.page().allPages, 0);
    EXPECT_FALSE(view.currentIndex().isValid());
}

}  // namespace
