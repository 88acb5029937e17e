/*
 * Checks how parseCardRecord turns the raw bytes of a card record into the text fields of
 * IdCardData. A helper builds NUL-filled buffers with bytes placed at chosen offsets, and a table
 * pairs each buffer with the one field to compare. The other tests feed bytes that do not decode,
 * and a record filled through the IdCardRecord struct, so that the offsets written here as numbers
 * and the struct's layout are held to the same parser.
 */
#include "idcard/card_record.h"

#include <gtest/gtest.h>

#include <cstring>

using idcard::IdCardData;
using idcard::IdCardRecord;
using idcard::parseCardRecord;

namespace {

// A record with the given bytes written at offset (the rest NUL).
QByteArray recordWith(std::initializer_list<std::pair<int, QByteArray>> parts, int size = 547)
{
    // A part that runs past the end makes the array grow, and the final left(size) cuts it back.
    // With size 150, "1101" at 148 gives 152 bytes, of which "11" survives, as the short-buffer
    // case expects.
    QByteArray r(size, '\0');
    for (const auto &[at, bytes] : parts) r.replace(at, bytes.size(), bytes);
    return r.left(size);
}

struct RecordCase {
    const char *what;
    QByteArray record;
    // A pointer to member lets one loop compare a different field for each case through
    // d.*(c.field).
    QString IdCardData::*field;
    QString expected;
};

}  // namespace

TEST(CardRecord, FieldsEndAtTheirFirstNulOrTheirArraysEnd)
{
    const QByteArray zhangSan = QByteArray::fromHex("D5C5C8FD");
    // Fills bytes 148 to 185 without a NUL, so only the array's length keeps the "dept" at 186 out
    // of the number.
    const QByteArray number38 = QByteArray(37, '1') + 'X';
    // Covers bytes 292 to 546, the last one of a 547-byte record; the differing last letter shows
    // whether the final byte was kept.
    const QByteArray photo255 = QByteArray(254, 'p') + 'g';
    const QByteArray hostile = "\";DROP TABLE Participants;--";
    const RecordCase cases[] = {
        {"GBK name", recordWith({{0, zhangSan}}), &IdCardData::name, QStringLiteral("张三")},
        // A name filling its 32 bytes runs into sex's array, which must not be read along.
        {"name without NUL", recordWith({{0, QByteArray(32, 'a')}, {32, "M"}}), &IdCardData::name,
         QString(32, QLatin1Char('a'))},
        {"sex", recordWith({{32, QByteArray::fromHex("C4D0")}}), &IdCardData::sex, QStringLiteral("男")},
        {"nation", recordWith({{38, QByteArray::fromHex("BABA")}}), &IdCardData::nation, QStringLiteral("汉")},
        {"born", recordWith({{58, "19900101"}}), &IdCardData::born, QStringLiteral("19900101")},
        {"address", recordWith({{76, QByteArray::fromHex("B1B1BEA9")}}), &IdCardData::address, QStringLiteral("北京")},
        {"number of 38 bytes kept whole", recordWith({{148, number38}, {186, "dept"}}), &IdCardData::idCardNo,
         QString::fromLatin1(number38)},
        {"hostile number as text", recordWith({{148, hostile}}), &IdCardData::idCardNo, QString::fromLatin1(hostile)},
        {"NUL inside a field ends it", recordWith({{148, QByteArray("1101", 4) + '\0' + "9999"}}),
         &IdCardData::idCardNo, QStringLiteral("1101")},
        {"control characters kept", recordWith({{148, "11\t01\n"}}), &IdCardData::idCardNo, QStringLiteral("11\t01\n")},
        {"grantdept", recordWith({{186, "Police"}}), &IdCardData::grantDept, QStringLiteral("Police")},
        {"life begin", recordWith({{218, "20200101"}}), &IdCardData::userLifeBegin, QStringLiteral("20200101")},
        {"life end", recordWith({{236, "20400101"}}), &IdCardData::userLifeEnd, QStringLiteral("20400101")},
        {"reserved", recordWith({{254, "r"}}), &IdCardData::reserved, QStringLiteral("r")},
        {"photo path at 292", recordWith({{291, "x/tmp/a.bmp"}}), &IdCardData::photoFileName,
         QStringLiteral("/tmp/a.bmp")},
        {"photo path of 255 bytes", recordWith({{292, photo255}}, 1024), &IdCardData::photoFileName,
         QString::fromLatin1(photo255)},
        {"invalid GBK", recordWith({{0, QByteArray::fromHex("D5C5FF")}}), &IdCardData::name,
         QStringLiteral("张") + QChar(0xFFFD)},
        {"short buffer", recordWith({{0, zhangSan}, {148, "1101"}}, 150), &IdCardData::idCardNo, QStringLiteral("11")},
        {"empty buffer", QByteArray(), &IdCardData::name, QString()},
    };
    for (const RecordCase &c : cases) {
        const IdCardData d = parseCardRecord(c.record);
        EXPECT_EQ(d.*(c.field), c.expected) << c.what;
    }
}

TEST(CardRecord, BytesThatAreNoGbkStayInTheirField)
{
    // 38 bytes of 0xFF in the number, then a valid grant department right behind them.
    const IdCardData d = parseCardRecord(recordWith({{148, QByteArray(38, '\xff')}, {186, "dept"}}));
    // An empty number would otherwise pass, since the loop below would have nothing to check.
    ASSERT_FALSE(d.idCardNo.isEmpty());
    for (const QChar c : d.idCardNo) EXPECT_EQ(c, QChar(0xFFFD));
    // One replacement character per byte is the most that 38 bytes can give; more would mean that
    // the next field was read along.
    EXPECT_LE(d.idCardNo.size(), 38);
    EXPECT_EQ(d.grantDept, QStringLiteral("dept"));
}

TEST(CardRecord, RecordLayoutMatchesTheBytes)
{
    // The struct and the parser agree: a record built through the struct reads back field by field.
    IdCardRecord r;
    // The copies below add no terminator, so these zeros end each text and leave the untouched
    // fields empty.
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.name, "\xd5\xc5\xc8\xfd", 4);
    std::memcpy(r.IDcardno, "11010119900101002X", 18);
    std::memcpy(r.PhotoFileName, "/tmp/p.bmp", 10);
    const IdCardData d = parseCardRecord(QByteArray(reinterpret_cast<const char *>(&r), sizeof r));
    EXPECT_EQ(d.name, QStringLiteral("张三"));
    EXPECT_EQ(d.idCardNo, QStringLiteral("11010119900101002X"));
    EXPECT_EQ(d.photoFileName, QStringLiteral("/tmp/p.bmp"));
    EXPECT_TRUE(d.sex.isEmpty());
    EXPECT_TRUE(d.address.isEmpty());
}
