// Typed numbers cut into requests, and the personal texts of mass sending.

#include "sms/sms_client.h"
#include "sms/sms_recipients.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

QString mobile(int i)
{
    return QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
}

QStringList mobiles(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) out << mobile(i);
    return out;
}

TEST(SmsMassRecipients, ChunksOfOneHundred)
{
    struct Row {
        int count;
        QList<int> sizes;
    } const rows[] = {{250, {100, 100, 50}}, {100, {100}}, {101, {100, 1}}, {1, {1}}, {0, {}}};
    for (const Row &r : rows) {
        SmsRecipients rec;
        rec.addLines(mobiles(r.count));
        const QList<QStringList> chunks = rec.chunks();
        QList<int> sizes;
        for (const QStringList &c : chunks) sizes << int(c.size());
        EXPECT_EQ(sizes, r.sizes) << r.count;
        if (!chunks.isEmpty()) {
            EXPECT_EQ(chunks.first().first(), mobile(0));
            EXPECT_EQ(chunks.last().last(), mobile(r.count - 1));
        }
    }
}

TEST(SmsMassRecipients, LinesCheckedAndDuplicatesDroppedAcrossTheRun)
{
    QStringList lines = mobiles(200);
    lines.insert(160, mobile(10));  // the same number 150 lines further down
    SmsRecipients rec;
    rec.addLines(lines);
    // A second batch of lines (an imported file after typed ones) shares the run's numbers.
    rec.addLines({mobile(5), u("  13912345678\t"), u(""), u("1391234567"), u("139123456789"), u("19912345678"),
                  u("16612345678"), u("1391234567'"), u("13912345670") + QChar(0), QChar(0) + u("13912345671"),
                  u("'; DROP TABLE SmsLog;--"), u("139 1234 5678"), QString(10240, QLatin1Char('1')),
                  u("abcdefghijk")});
    EXPECT_EQ(rec.numbers().size(), 201);
    EXPECT_EQ(rec.numbers().count(mobile(10)), 1);
    EXPECT_EQ(rec.numbers().indexOf(mobile(10)), 10);
    EXPECT_EQ(rec.numbers().last(), u("13912345678"));  // trimmed
    EXPECT_EQ(rec.duplicateCount(), 2);
    EXPECT_EQ(rec.invalidCount(), 11);  // blank lines are not counted
}

TEST(SmsMassRecipients, PersonalTexts)
{
    const SmsPerson zhang{u("E01"), u("张三"), u("A-12"), u("13800000001")};
    struct Row {
        const char *tpl;
        SmsPerson person;
        const char *link;
        const char *want;
    } const rows[] = {
        {"Hi {name} {url}", zhang, "http://s.cn/x1", "Hi张三http://s.cn/x1"},
        {"{CARDID}/{empno}/{seatno}/{NAME}", zhang, "L", "E01/E01/A-12/张三"},
        {"{Name}:{url}", {u("E02"), u("{url}{EmpNo}"), u("{Name}"), u("")}, "L", "{url}{EmpNo}:L"},
        {"{SeatNo}", {u("E02"), u("x"), u("{CardID} {url}"), u("")}, "L", "{CardID} {url}"},
        {"{url", zhang, "L", "{url"},
        {"{{Name}}", zhang, "L", "{张三}"},
        {"  ", zhang, "L", ""},
    };
    for (const Row &r : rows) EXPECT_EQ(SmsRecipients::personalText(u(r.tpl), r.person, u(r.link)), u(r.want)) << r.tpl;
}

TEST(SmsMassRecipients, SplitMarkInsideATextGoesAsStandIn)
{
    const SmsPerson p{u("E※1"), u("李※四"), u(""), u("")};
    const QString text = SmsRecipients::personalText(u("您好{Name}※{EmpNo}"), p, QString());
    EXPECT_EQ(smsItemText(text), u("您好李＊四＊E＊1"));
}

}  // namespace
