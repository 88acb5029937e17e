// The send log's model: headers and widths, the cells of a row, the row's message as every cell's tool tip.

#include "sms/sms_log_model.h"

#include <gtest/gtest.h>

namespace {

// Checks the table model on its own, with hand-made rows and no database or widget. The helper
// fixes the mobile number and send time and lets each test choose the other fields; the rows then
// go in through setRows() and are read back through the standard model calls.
SmsLogRow row(const char *cardId, const char *name, const char *content, int num)
{
    SmsLogRow r;
    r.cardId = QString::fromUtf8(cardId);
    r.name = QString::fromUtf8(name);
    r.mobile = QStringLiteral("13800000001");
    r.content = QString::fromUtf8(content);
    r.sendTime = QStringLiteral("2024-05-01 09:30:05");
    r.num = num;
    return r;
}

}  // namespace

TEST(SmsLogModel, HeadersAndWidthsAreTheLogsEvenWithoutRows)
{
    SmsLogModel model;
    EXPECT_EQ(model.rowCount(), 0);
    // Stops the test on a mismatch, since the loop below reads two arrays of six entries by
    // column.
    ASSERT_EQ(model.columnCount(), 6);
    const char *headers[] = {"序号", "客户姓名", "手机号码", "短信内容", "发送时间", "数量"};
    const int widths[] = {0, 0, 100, 700, 140, 60};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c])) << c;
        EXPECT_EQ(SmsLogModel::columnWidth(c), widths[c]) << c;
    }
}

TEST(SmsLogModel, CellsShowTheRowAndEveryCellHintsItsMessage)
{
    SmsLogModel model;
    model.setRows({row("P001", "张三", "您好，张三，请于9点签到。", 1), row("群发", "群发", "会议通知", 2)});
    ASSERT_EQ(model.rowCount(), 2);
    // The expected texts stand in column order, so moving a column means moving its entry here;
    // the count is compared as text, \"1\".
    const QStringList first{"P001", "张三", "13800000001", "您好，张三，请于9点签到。", "2024-05-01 09:30:05", "1"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model.index(0, c).data().toString(), first.at(c)) << c;
        EXPECT_EQ(model.index(0, c).data(Qt::ToolTipRole).toString(), QStringLiteral("您好，张三，请于9点签到。")) << c;
        EXPECT_EQ(model.index(1, c).data(Qt::ToolTipRole).toString(), QStringLiteral("会议通知")) << c;
    }
    EXPECT_EQ(model.index(1, SmsLogModel::Num).data().toInt(), 2);
    // Nothing is offered for editing: the edit role yields no value and the editable flag is off.
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // Clearing drops the rows but leaves the six columns, so an emptied table keeps its headings.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 6);
}
