// The SMS client's pure parts: the mobile-number test, the percent-encoding, the integer conversion, the
// reading of reply codes, template filling and the scrubbing of URL queries from error texts.

#include "sms/sms_client.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(SmsMobileNumber, Cases)
{
    struct Case {
        const char *num;
        bool mobile;
    };
    const Case cases[] = {
        {"13812345678", true},
        {"15012345678", true},
        {"17012345678", true},
        {"18012345678", true},
        {"13812345678 ", true},  // counted after trimming, read from the start
        {"13812345678\t\r\n", true},
        {" 13812345678", false},  // first two characters are a blank and a 1
        {"19012345678", false},
        {"16012345678", false},
        {"14012345678", false},
        {"1381234567", false},   // ten digits
        {"1381234567a", false},  // ten digits and a letter
        {"138123456789", false},
        {"13$ABCDEF0", false},
        {"13$ABCDEF01", false},  // hexadecimal is not a phone number
        {"13+12345678", false},  // nor is a sign
        {"13-12345678", false},
        {"13 12345678", false},
        {"13x12345678", false},
        {"138１２３４５６７８", false},  // full-width digits
        {"", false},
        {"           ", false},
    };
    for (const Case &c : cases) EXPECT_EQ(isMobileNumber(u(c.num)), c.mobile) << c.num;
    EXPECT_EQ(SmsClient::IsMobileNumber(u("13812345678")), true);
}

QByteArray percentDecode(const QByteArray &s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(QByteArray::fromHex(s.mid(i + 1, 2)).at(0));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

TEST(SmsUrlEncode, Vectors)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {u("签到 ok").toUtf8(), "%E7%AD%BE%E5%88%B0+ok"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"AZaz09", "AZaz09"},
        {"~&=+%#/:,", "%7E%26%3D%2B%25%23%2F%3A%2C"},
        {"a\r\nb\t", "a%0D%0Ab%09"},
        {"\"<>?[]\\^`{|};", "%22%3C%3E%3F%5B%5D%5C%5E%60%7B%7C%7D%3B"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(smsUrlEncode(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(SmsClient::UrlEncodeAnsi(u("签到 ok").toUtf8()), QByteArray("%E7%AD%BE%E5%88%B0+ok"));
}

TEST(SmsUrlEncode, EveryByteRoundTripsThroughSafeCharacters)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const QByteArray enc = smsUrlEncode(all);
    const QByteArray safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$'()*-.@_+%";
    for (const char c : enc) ASSERT_TRUE(safe.contains(c)) << int(static_cast<unsigned char>(c));
    // Escapes use upper-case hexadecimal digits.
    for (qsizetype i = enc.indexOf('%'); i >= 0; i = enc.indexOf('%', i + 1))
        EXPECT_EQ(enc.mid(i + 1, 2), enc.mid(i + 1, 2).toUpper());
    EXPECT_EQ(percentDecode(enc), all);
}

TEST(SmsStrToInt, Cases)
{
    struct Case {
        const char *text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"1", 1},
        {"  42", 42},
        {"+7", 7},
        {"-1", -1},
        {"007", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"--1", std::nullopt},
        {"\t1", std::nullopt},
        {"1,2", std::nullopt},
        {"１", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(smsStrToInt(u(c.text)), c.value) << c.text;
}

TEST(SmsReplyCode, Cases)
{
    struct Case {
        const char *reply;
        int code;
    };
    const int fb = 777;
    const Case cases[] = {
        {"1", 1},     {"1,123", 1}, {"10,x", 10}, {"-1", -1},         {"", fb},  {"abc", fb},   {"1\r\n", 1},
        {" 5 ,z", 5}, {"5", 5},     {",1", fb},   {"\r\n-1\r\n", -1}, {"1,", 1}, {"$1F,2", 31}, {"1 2", fb},
    };
    for (const Case &c : cases) EXPECT_EQ(smsReplyCode(u(c.reply), fb), c.code) << c.reply;
}

TEST(SmsTemplate, FillsPlaceholdersInAnyCaseOnce)
{
    struct Case {
        const char *tpl;
        const char *name;
        const char *out;
    };
    const Case cases[] = {
        {"{Name}您好，工号{EmpNo}，座位{SeatNo}", "张三", "张三您好，工号E01，座位A-3"},
        {"{name}{NAME}{nAmE}", "张三", "张三张三张三"},
        {"{empno}/{EMPNO}/{seatno}/{SEATNO}", "x", "E01/E01/A-3/A-3"},
        // A value holding a placeholder is not filled again.
        {"{Name}:{EmpNo}", "{EmpNo}", "{EmpNo}:E01"},
        {"{Foo} {Name", "x", "{Foo} {Name"},
        {"{{Name}}", "x", "{x}"},
        {"", "x", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(fillSmsTemplate(u(c.tpl), u(c.name), u("E01"), u("A-3")), u(c.out)) << c.tpl;
}

// The slots of mass sending's personal texts: {CardID} and {url} join the pass, any letter case, once.
TEST(SmsTemplate, PersonalSlots)
{
    struct Case {
        const char *tpl;
        const char *name;
        const char *seat;
        const char *url;  // nullptr: no link given
        const char *out;
    };
    const Case cases[] = {
        {"Hi{name}{url}", "张三", "A-3", "http://t.cn/x", "Hi张三http://t.cn/x"},
        {"{CARDID}/{cardid}/{seatno}/{URL}", "x", "A-3", "http://t.cn/x", "E01/E01/A-3/http://t.cn/x"},
        // A name or seat holding a placeholder stays as it is, the link too.
        {"{Name}|{url}", "{url}", "A-3", "http://t.cn/{Name}", "{url}|http://t.cn/{Name}"},
        {"{SeatNo}{EmpNo}", "x", "{EmpNo}{CardID}", "u", "{EmpNo}{CardID}E01"},
        // Without a link "{url}" stays as written (the desks' confirmations have none).
        {"{Url} {CardId}", "x", "A-3", nullptr, "{Url} E01"},
        {"{url}", "x", "A-3", "", ""},
        {"{ur l}{url", "x", "A-3", "L", "{ur l}{url"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> url = c.url ? std::optional<QString>(u(c.url)) : std::nullopt;
        EXPECT_EQ(fillSmsTemplate(u(c.tpl), u(c.name), u("E01"), u(c.seat), url), u(c.out)) << c.tpl;
    }
}

// One text of a many-number request: "※" would split it at the gateway, controls never reach it.
TEST(SmsItemText, Cases)
{
    QString controls = u("a");
    controls += QChar(0);
    controls += QChar(0x1b);
    controls += QChar(0x7f);
    controls += u("\t\r\nb");
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {fillSmsTemplate(u("{Name}※您好"), u("张※三"), u("E01"), u("1")), u("张＊三＊您好")},
        {controls, u("a\t\r\nb")},
        {u("＊ stays"), u("＊ stays")},
        {QString(), QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(smsItemText(c.in), c.out) << c.in.toStdString();
}

TEST(SmsTransportError, HoldsNoUrlQuery)
{
    const SmsTransportError e(u("failed: http://h/balance.do?password=secret"));
    EXPECT_EQ(e.text(), u("failed: http://h/balance.do"));
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
}

}  // namespace
