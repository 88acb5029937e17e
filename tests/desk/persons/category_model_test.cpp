// The category list's model: what its cells show, its headers, the stored code behind a row, and the
// changes the list makes in place with the signals a view needs.

#include "persons/category_model.h"

#include <gtest/gtest.h>

namespace {

// Reads a column from top to bottom through data() with its default display role, so the lists
// compared below hold what a cell shows, not what the model has stored.
QStringList shown(const CategoryTableModel &model, int column)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.index(r, column).data().toString();
    return out;
}

}  // namespace

TEST(CategoryModel, ShowsTrimmedTextAndKeepsTheStoredCodeAsTheRowsKey)
{
    CategoryTableModel model;
    // The second row has blanks around both its texts and the third a null name, so trimmed,
    // untouched and missing texts are all covered in one list.
    model.setCategories({{QStringLiteral("01"), QStringLiteral("嘉宾")},
                         {QStringLiteral(" A-1  "), QStringLiteral("  特邀嘉宾 ")},
                         {QStringLiteral("03"), QString()}});

    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(CategoryTableModel::CodeColumn, Qt::Horizontal).toString(), QStringLiteral("分类编号"));
    EXPECT_EQ(model.headerData(CategoryTableModel::NameColumn, Qt::Horizontal).toString(), QStringLiteral("分类名称"));
    EXPECT_EQ(shown(model, CategoryTableModel::CodeColumn), QStringList({"01", "A-1", "03"}));
    EXPECT_EQ(shown(model, CategoryTableModel::NameColumn), QStringList({"嘉宾", "特邀嘉宾", ""}));
    // Edit and delete take the code as stored, blanks and all, so they find the row they mean.
    EXPECT_EQ(model.code(1), QStringLiteral(" A-1  "));
    EXPECT_EQ(model.index(1, CategoryTableModel::NameColumn).data(CategoryCodeRole).toString(),
              QStringLiteral(" A-1  "));
    // With three rows, 3 is the first index past the end. It and -1 must both give an empty code
    // instead of reading outside the list.
    EXPECT_EQ(model.code(3), QString());
    EXPECT_EQ(model.code(-1), QString());
    EXPECT_FALSE(model.index(0, 0).flags() & Qt::ItemIsEditable);
}

TEST(CategoryModel, AppendsUnsortedReplacesAndRemovesInPlace)
{
    CategoryTableModel model;
    model.setCategories(
        {{QStringLiteral("01"), QStringLiteral("嘉宾")}, {QStringLiteral("03"), QStringLiteral("记者")}});
    // Holds the first row of each rowsInserted signal, because a view needs the right position and
    // not only the fact that something was added.
    QList<int> inserted;
    int changed = 0, removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int) { inserted << first; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });

    // The two rows present take indexes 0 and 1, so the new one lands at 2, although its code 02
    // would sort between them.
    model.append({QStringLiteral("02"), QStringLiteral("工作人员")});
    EXPECT_EQ(shown(model, 0), QStringList({"01", "03", "02"})) << "a new category goes last, not in code order";
    EXPECT_EQ(inserted, QList<int>({2}));

    model.replace(1, {QStringLiteral("04"), QStringLiteral("媒体")});
    EXPECT_EQ(shown(model, 0), QStringList({"01", "04", "02"}));
    EXPECT_EQ(shown(model, 1), QStringList({"嘉宾", "媒体", "工作人员"}));
    EXPECT_EQ(changed, 1);
    model.replace(7, {QStringLiteral("x"), QString()});
    EXPECT_EQ(changed, 1) << "a row outside the list is ignored";

    model.removeCategory(0);
    // One removal has left two rows, so 5 is out of range. The count of 1 below shows that this
    // call sends no rowsRemoved.
    model.removeCategory(5);
    EXPECT_EQ(shown(model, 0), QStringList({"04", "02"}));
    EXPECT_EQ(removed, 1);
}
