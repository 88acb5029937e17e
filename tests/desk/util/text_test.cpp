#include "util/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Trimmed)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  ab c \t"), QStringLiteral("ab c")},
        {QStringLiteral("\x01\x1F\r\nA0001\x20"), QStringLiteral("A0001")},
        // Only code points up to U+0020: no-break and ideographic spaces stay.
        {QStringLiteral("\u00A0x\u3000"), QStringLiteral("\u00A0x\u3000")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral(" \t "), QString()},
        {QString(), QString()},
        {QStringLiteral(" 😀 "), QStringLiteral("😀")},
    };
    for (const auto &c : cases) EXPECT_EQ(trimmed(c.in), c.out) << c.in.toStdString();
}

TEST(Text, DateFormats)
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(DateFmt::date(dt.date()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateFmt::time(dt.time()), QStringLiteral("07:08:09"));
    EXPECT_EQ(DateFmt::dateTime(dt), QStringLiteral("2024-03-05 07:08:09"));

    const struct
    {
        const char *text;
        QDateTime expected;  // invalid: refused
    } parses[] = {
        {"2024-03-05 07:08:09", dt},
        {"2024-03-05T07:08:09", dt},
        {"2024-03-05 07:08:09.250", dt},
        {" 2024-03-05 07:08:09 ", dt},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"2024-02-30 00:00:00", QDateTime()},
        {"yesterday", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &p : parses) {
        const QDateTime got = DateFmt::parseDateTime(QString::fromUtf8(p.text));
        EXPECT_EQ(got.isValid(), p.expected.isValid()) << p.text;
        if (p.expected.isValid()) {
            EXPECT_EQ(got, p.expected) << p.text;
        }
    }
}

TEST(Text, Gbk)
{
    const struct
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("中文"), QByteArray("\xD6\xD0\xCE\xC4")},
        {QStringLiteral("A1-"), QByteArray("A1-")},
        {QStringLiteral("签到！"), QByteArray("\xC7\xA9\xB5\xBD\xA3\xA1")},
        // Unmappable characters, also outside the BMP, become one "?" each.
        {QStringLiteral("a😀b"), QByteArray("a?b")},
        {QStringLiteral("한"), QByteArray("?")},
        {QString(), QByteArray()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Gbk::encode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(Gbk::byteLength(c.text), c.bytes.size()) << c.text.toStdString();
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(Gbk::decode(c.bytes), c.text) << c.text.toStdString();
        }
    }
    // A long text crosses the converter's buffer.
    const QString many = QString(5000, QChar(0x4E2D));
    EXPECT_EQ(Gbk::encode(many).size(), 10000);
    EXPECT_EQ(Gbk::decode(Gbk::encode(many)), many);
    // Broken input decodes with a replacement character and goes on.
    EXPECT_EQ(Gbk::decode(QByteArray("a\xFF" "b")), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(Gbk::decode(QByteArray("x\xD6")), QStringLiteral("x\uFFFD"));
}

}  // namespace
