/*
 * Tables of inputs and expected results drive the text helpers: trimming, removing control
 * characters, cutting secrets out of messages, date formats and the GBK conversion. The tests
 * share no state and can run in any order. A new case is normally one more row, and the text
 * streamed after each check names the row that failed. The expected values also fix what must stay
 * untouched, which matters as much as what is removed.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace {

// QString::trimmed is no substitute: it would strip the no-break and ideographic spaces and leave
// U+0001 in place.
TEST(Text, Trimmed)
{
    const struct {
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
    // Qt treats a null and an empty string as equal, so these rows do not say which of the two
    // comes back.
    for (const auto &c : cases) EXPECT_EQ(trimmed(c.in), c.out) << c.in.toStdString();
}

TEST(Text, WithoutControls)
{
    // The literal "E0\x01" "01" is split on purpose. A hex escape takes in all hex digits that
    // follow, so in one piece it would be a different character.
    const struct {
        QString in, out;
        const char *why;
    } cases[] = {
        {QStringLiteral("a\tb\r\nc"), QStringLiteral("a\tb\r\nc"), "TAB, CR and LF stay"},
        {QStringLiteral("E0\x01"
                        "01\x1B[2J"),
         QStringLiteral("E001[2J"), "an escape sequence loses its ESC only"},
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("abcd"), "a NUL inside text"},
        {QStringLiteral("x\x7Fy"), QStringLiteral("xy"), "DEL"},
        {QStringLiteral("x\u0085y\u00A0z"), QStringLiteral("x\u0085y\u00A0z"), "C1 controls and NBSP stay"},
        {QStringLiteral("张三\x07签到\x08！"), QStringLiteral("张三签到！"), "Chinese text around controls"},
        {QStringLiteral("😀\x0B😀"), QStringLiteral("😀😀"), "surrogate pairs are untouched"},
        {QStringLiteral("\x1F\x7F"), QString(), "nothing but controls"},
        {QString(), QString(), "empty"},
    };
    for (const auto &c : cases) EXPECT_EQ(util::withoutControls(c.in), c.out) << c.why;

    // Every C0 control and DEL one by one: only TAB, LF and CR survive.
    for (char16_t u = 0; u <= 0x7F; ++u) {
        // Printable characters are skipped, which leaves the 32 codes below U+0020 and DEL.
        if (u >= 0x20 && u < 0x7F) continue;
        // The letters on both sides show that just the one character goes and its neighbours stay.
        const QString in = QStringLiteral("a") + QChar(u) + QStringLiteral("b");
        const bool kept = u == u'\t' || u == u'\n' || u == u'\r';
        EXPECT_EQ(util::withoutControls(in), kept ? in : QStringLiteral("ab")) << "U+" << int(u);
    }
}

TEST(Text, WithoutUrlSecrets)
{
    // Two rules meet here. In a URL, everything from the first "?" or "#" to the next blank goes.
    // Elsewhere, a name ending in "password" goes with its value, which ends at "&", at a blank or
    // at its closing quote. In "user=u&password=s3cret&x=1" one "&" goes as well, giving
    // "user=u&x=1".
    const struct {
        const char *in, *out, *why;
    } cases[] = {
        {"Error transferring http://h:8800/sendSms.do?username=u&password=p%26w+d - server replied: x",
         "Error transferring http://h:8800/sendSms.do - server replied: x", "the gateway's error text"},
        {"Error transferring http://h:8800/sendSms.do?a=1&password=x - server replied: Bad",
         "Error transferring http://h:8800/sendSms.do - server replied: Bad", "password inside the query"},
        {"a http://h/x?password=1 b https://k/y#frag?password=2", "a http://h/x b https://k/y",
         "every URL; a fragment with a query after it"},
        {"a https://x/y?q#frag b", "a https://x/y b", "the fragment goes with the query"},
        {"see https://x/y#token=abc.", "see https://x/y", "a fragment alone, to the next blank"},
        {"GET 'http://h/s.do?password=a'b<c>' failed", "GET 'http://h/s.do failed",
         "quotes and brackets in a query do not end it (a password may hold them)"},
        {"PASSWORD=abc next", " next", "a bare password, any letter case"},
        {"login smspassword=abc&user=u", "login &user=u", "a prefixed name, up to the next &"},
        {"reply: password=\"my secret\" end", "reply:  end", "a quoted value to its closing quote"},
        {"reply: password='x y", "reply: ", "an unclosed quoted value to the end"},
        {"user=u&password=s3cret&x=1", "user=u&x=1", "a bare pair keeps its neighbours"},
        {"no url here", "no url here", "nothing to remove"},
        {"what? no url here", "what? no url here", "a question mark outside a URL"},
        {"Connection refused", "Connection refused", "plain text"},
        {"网关 http://网关/发送?号码=1 失败", "网关 http://网关/发送 失败", "non-ASCII text and address"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(util::withoutUrlSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.why;
}

TEST(Text, DateFormats)
{
    // Every part except the year has a single digit, so a missing leading zero would show.
    const QDateTime dt(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(DateFmt::date(dt.date()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateFmt::time(dt.time()), QStringLiteral("07:08:09"));
    EXPECT_EQ(DateFmt::dateTime(dt), QStringLiteral("2024-03-05 07:08:09"));

    const struct {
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
        // For refused texts the validity check above is the whole test, as there is no value to
        // compare.
        if (p.expected.isValid()) {
            EXPECT_EQ(got, p.expected) << p.text;
        }
    }
}

TEST(Text, Gbk)
{
    const struct {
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
        // The length must agree with what encode really produces, for example 6 bytes for the
        // three characters of "签到！".
        EXPECT_EQ(Gbk::byteLength(c.text), c.bytes.size()) << c.text.toStdString();
        // A "?" that replaced a character cannot be turned back, so the round trip is checked only
        // for rows without one.
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(Gbk::decode(c.bytes), c.text) << c.text.toStdString();
        }
    }
    // A long text crosses the converter's buffer.
    const QString many = QString(5000, QChar(0x4E2D));
    // U+4E2D takes two bytes, so 5000 of them make 10000. A character split or lost at a buffer
    // edge would change the size or the decoded text.
    EXPECT_EQ(Gbk::encode(many).size(), 10000);
    EXPECT_EQ(Gbk::decode(Gbk::encode(many)), many);
    // Broken input decodes with a replacement character and goes on.
    EXPECT_EQ(Gbk::decode(QByteArray("a\xFF"
                                     "b")),
              QStringLiteral("a\uFFFDb"));
    // 0xD6 begins a two-byte character whose second byte is missing. The cut-off end must appear
    // as a replacement character and not vanish.
    EXPECT_EQ(Gbk::decode(QByteArray("x\xD6")), QStringLiteral("x\uFFFD"));
}

}  // namespace
