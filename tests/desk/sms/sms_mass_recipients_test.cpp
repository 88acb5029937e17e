// Typed numbers cut into requests, and the personal texts of mass sending.

#include "sms/sms_client.h"
#include "sms/sms_recipients.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// 138 plus i padded to eight digits: 5 gives 13800000005. Different i give different numbers, in
// rising order.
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
    // 101 shows that a single number left over gets its own chunk, and 0 that no numbers give no
    // chunk at all, not an empty one.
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
            // Sizes alone would not notice a changed order, so both ends are checked too. The
            // guard is needed because first() must not be called on an empty list.
            EXPECT_EQ(chunks.first().first(), mobile(0));
            EXPECT_EQ(chunks.last().last(), mobile(r.count - 1));
        }
    }
}

// Typed numbers are paced by the line: each request counts every line read to fill it.
TEST(SmsMassRecipients, ChunkLinesCountEveryLineRead)
{
    // The first chunk is filled after these 2 lines and 100 numbers, 102 lines in all. The second
    // counts 5: "x", the repeated mobile(5), the new number 13800000100, the blank and "tail".
    QStringList mixed{u(""), u("abc")};
    mixed << mobiles(100) << u("x") << mobile(5) << u("13800000100") << u("") << u("tail");
    struct Row {
        const char *name;
        QList<QStringList> calls;
        QList<int> lines;
    } const rows[] = {
        {"distinct", {mobiles(250)}, {100, 100, 50}},
        {"blank, invalid and repeated lines", {mixed}, {102, 5}},
        {"full last chunk takes the lines after it", {mobiles(100) << u("bad") << u("")}, {102}},
        {"no number", {{u("x"), u("")}}, {}},
        {"across two reads", {{u("x")}, {mobile(1)}}, {2}},
    };
    for (const Row &r : rows) {
        SmsRecipients rec;
        // All calls go to one object, so a line without a number is carried over: "x" in the first
        // read and a number in the second make a chunk of 2 lines.
        for (const QStringList &c : r.calls) rec.addLines(c);
        EXPECT_EQ(rec.chunkLines(), r.lines) << r.name;
        // Both lists run in parallel, one line count per chunk; without any number both are empty.
        EXPECT_EQ(rec.chunkLines().size(), rec.chunks().size()) << r.name;
    }
}

TEST(SmsMassRecipients, LinesCheckedAndDuplicatesDroppedAcrossTheRun)
{
    // 200 distinct numbers. The second batch adds 14 lines: one repeat, one new number, one blank
    // and eleven invalid ones.
    QStringList lines = mobiles(200);
    lines.insert(160, mobile(10));  // the same number 150 lines further down
    SmsRecipients rec;
    rec.addLines(lines);
    // A second batch of lines (an imported file after typed ones) shares the run's numbers.
    rec.addLines({mobile(5), u("  13912345678\t"), u(""), u("1391234567"), u("139123456789"), u("19912345678"),
                  u("16612345678"), u("1391234567'"), u("13912345670") + QChar(0), QChar(0) + u("13912345671"),
                  u("'; DROP TABLE SmsLog;--"), u("139 1234 5678"), QString(10240, QLatin1Char('1')),
                  u("abcdefghijk")});
    // The 200 numbers and 13912345678; the two repeats, mobile(10) and mobile(5), add nothing.
    EXPECT_EQ(rec.numbers().size(), 201);
    EXPECT_EQ(rec.numbers().count(mobile(10)), 1);
    // The first occurrence keeps its place and the later one is dropped.
    EXPECT_EQ(rec.numbers().indexOf(mobile(10)), 10);
    EXPECT_EQ(rec.numbers().last(), u("13912345678"));  // trimmed
    EXPECT_EQ(rec.duplicateCount(), 2);
    EXPECT_EQ(rec.invalidCount(), 11);  // blank lines are not counted
}

TEST(SmsMassRecipients, PersonalTexts)
{
    const SmsPerson zhang{u("E01"), u("张三"), u("A-12"), u("13800000001")};
    // Slot names match in any case, and {CardID} and {EmpNo} both give the person's number. Blanks
    // are taken out of the template but not out of the values: "Hi {name}" loses its blank, a seat
    // of "{CardID} {url}" keeps it. A filled-in value is not searched for slots again, so a name
    // of "{url}{EmpNo}" stays as it is.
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
    // The mark comes from the template once and from the name and the number once each. All three
    // must be replaced, since ※ separates the personal texts within one request.
    const QString text = SmsRecipients::personalText(u("您好{Name}※{EmpNo}"), p, QString());
    EXPECT_EQ(smsItemText(text), u("您好李＊四＊E＊1"));
}

// QStringEncoder writes no byte order mark by default, so the rows below put one in front
// themselves.
QByteArray utf16(const QString &s, QStringConverter::Encoding e)
{
    QStringEncoder enc(e);
    return enc.encode(s);
}

TEST(SmsMassRecipients, NumberFilesInTheirEncodings)
{
    // A Chinese line shows the encoding was recognised; the numbers must come through in every one.
    const QString text = u("13800000001\r\n张三\n13800000002\n");
    // Both kinds of line ending are cut off, and the final one adds no empty line.
    const QStringList want = {u("13800000001"), u("张三"), u("13800000002")};
    struct Row {
        const char *what;
        QByteArray bytes;
        QStringList lines;
    } const rows[] = {
        {"UTF-8", text.toUtf8(), want},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8(), want},
        {"UTF-16LE with BOM", "\xFF\xFE" + utf16(text, QStringConverter::Utf16LE), want},
        {"UTF-16BE with BOM", "\xFE\xFF" + utf16(text, QStringConverter::Utf16BE), want},
        {"GBK", Gbk::encode(text), want},
        // Not UTF-8 and broken GBK: the bad byte is replaced, the numbers stay.
        {"bad bytes", QByteArray("13800000001\n\xFF\n13800000002"), {u("13800000001"), u("\uFFFD"), u("13800000002")}},
        // A NUL or other control character cannot vanish and join a number together.
        {"NUL",
         QByteArray("1380000\0"
                    "0001\n13800000002",
                    24),
         {u("1380000\uFFFD0001"), u("13800000002")}},
        {"empty", QByteArray(), {}},
        {"no final line break", QByteArray("13800000001"), {u("13800000001")}},
    };
    for (const Row &r : rows) EXPECT_EQ(SmsRecipients::numberFileLines(r.bytes), r.lines) << r.what;

    // The lines go through the usual checks: the NUL line is counted invalid, not sent.
    SmsRecipients rec;
    // The size is given because the text would otherwise end at the NUL: 7 + 1 + 4 + 1 + 11 = 24
    // bytes. The literal is split in two because the digits after \0 would be read as part of the
    // octal escape.
    rec.addLines(SmsRecipients::numberFileLines(QByteArray("1380000\0"
                                                           "0001\n13800000002",
                                                           24)));
    // The replacement character stays inside the first line, so its eleven digits are not joined
    // into a number.
    EXPECT_EQ(rec.numbers(), QStringList{u("13800000002")});
    EXPECT_EQ(rec.invalidCount(), 1);
}

TEST(SmsMassRecipients, NumberFilesThatAreNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes a file of exactly the given size and returns its path; the file is closed on return.
    const auto write = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));  // zero bytes: a valid text of NULs
        return f.fileName();
    };
    // The limit itself is still accepted; one byte more is refused.
    const QString atLimit = write(u("at.txt"), SmsRecipients::MaxFileBytes);
    const QString over = write(u("over.txt"), SmsRecipients::MaxFileBytes + 1);
    // A directory with a .txt name shows that the ending alone does not get a path accepted.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("sub.txt")));
    ASSERT_TRUE(QFile::link(atLimit, dir.filePath(u("link.txt"))));

    EXPECT_TRUE(SmsRecipients::readNumberFile(atLimit).has_value());
    // A link to a regular file is followed and read like the file.
    EXPECT_TRUE(SmsRecipients::readNumberFile(dir.filePath(u("link.txt"))).has_value());
    EXPECT_FALSE(SmsRecipients::readNumberFile(over).has_value());
    EXPECT_FALSE(SmsRecipients::readNumberFile(dir.filePath(u("sub.txt"))).has_value());
    EXPECT_FALSE(SmsRecipients::readNumberFile(dir.filePath(u("missing.txt"))).has_value());
    // This device never reaches an end and has no real size to compare with the limit, so it must
    // be refused, not read.
    EXPECT_FALSE(SmsRecipients::readNumberFile(u("/dev/zero")).has_value());
}

}  // namespace
