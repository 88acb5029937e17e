// The 批量群发 grid's model: headers, the one empty row without participants, the cells of a row, and rows
// turning "已发送" as a run records them.

#include "sms/sms_mass_model.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList rowText(const SmsParticipantModel &m, int row)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c) out << m.index(row, c).data().toString();
    return out;
}

TEST(SmsParticipantModel, HeadersAndTheEmptyRow)
{
    SmsParticipantModel model;
    ASSERT_EQ(model.columnCount(), 5);
    const char *headers[] = {"编号", "姓名", "手机号码", "座位号", "发送"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), u(headers[c])) << c;
    EXPECT_EQ(SmsParticipantModel::columnWidth(SmsParticipantModel::Mobile), 100);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.participantCount(), 0);
    EXPECT_EQ(rowText(model, 0), QStringList({"", "", "", "", ""}));
}

TEST(SmsParticipantModel, RowsAndMarkingSent)
{
    SmsParticipantModel model;
    model.setRows({{u("P01"), u("张三"), u("13800000001"), u("A-1"), false},
                   {u("P02 "), u("李四"), u(" 13800000002"), QString(), true},
                   {u("P03"), u("王五"), u("13800000003"), u("B-2"), false}});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(rowText(model, 0), QStringList({u("P01"), u("张三"), u("13800000001"), u("A-1"), u("0")}));
    EXPECT_EQ(rowText(model, 1), QStringList({u("P02 "), u("李四"), u(" 13800000002"), u(""), u("已发送")}));

    QList<QModelIndex> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) { changed << from << to; });
    // The run knows trimmed numbers; one already sent and one not listed change nothing.
    model.markSent({u("P03"), u("P02"), u("P99")});
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0), model.index(2, SmsParticipantModel::Sent));
    EXPECT_EQ(changed.at(1), model.index(2, SmsParticipantModel::Sent));
    EXPECT_EQ(model.index(2, SmsParticipantModel::Sent).data().toString(), u("已发送"));
    EXPECT_EQ(model.index(0, SmsParticipantModel::Sent).data().toString(), u("0"));

    model.setRows({});
    EXPECT_EQ(model.rowCount(), 1);
    model.markSent({u("P01")});  // after a reload the old rows are gone
    EXPECT_EQ(model.index(0, SmsParticipantModel::Sent).data().toString(), QString());
}

}  // namespace
