/*
 * Checks the text rules of the draw on plain strings, with no database or screen. Tables cover how
 * a preset list is split into names and mobiles and which prize names and counts the editor
 * accepts. The layout tests then fix how entries are padded, broken into lines and joined with
 * presets, down to the exact number of blanks.
 */
#include "lottery/draw_text.h"

#include "util/text.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char *why;
    QString text;
    QList<PresetEntry> want;
};

// Commas of either width and line breaks separate the pieces. A piece counts only with a name
// followed by one closed, non-empty pair of brackets at its end; a bad piece is dropped without
// harming its neighbours, as 李四 after the unclosed 张三( shows.
TEST(PresetList, ParseTable)
{
    const PresetEntry zhang{QStringLiteral("张三"), QStringLiteral("13800000001")};
    const PresetEntry li{QStringLiteral("李四"), QStringLiteral("13800000002")};
    const PresetEntry anna{QStringLiteral("Anna Lee"), QStringLiteral("15900000002")};
    const QList<ParseCase> cases = {
        {"comma", QStringLiteral("张三(13800000001),李四(13800000002)"), {zhang, li}},
        {"full-width comma", QStringLiteral("张三(13800000001)，李四(13800000002)"), {zhang, li}},
        {"line breaks from the editor", QStringLiteral("张三(13800000001)\r\n李四(13800000002)\n"), {zhang, li}},
        {"full-width brackets", QStringLiteral("张三（13800000001）"), {zhang}},
        {"name with a blank, padded piece", QStringLiteral("  Anna Lee(15900000002) "), {anna}},
        {"trailing comma", QStringLiteral("张三(13800000001),"), {zhang}},
        {"no brackets", QStringLiteral("张三"), {}},
        {"open bracket only", QStringLiteral("张三(,李四(13800000002)"), {li}},
        {"no name", QStringLiteral("(138)"), {}},
        {"empty mobile", QStringLiteral("张三()"), {}},
        {"text after the bracket", QStringLiteral("张三(138)x"), {}},
        {"nested brackets", QStringLiteral("张(三)(138)"), {}},
        {"empty", QString(), {}},
    };
    for (const auto &c : cases) EXPECT_EQ(PresetList::parse(c.text), c.want) << c.why;
}

TEST(PrizeCheck, EditorSaveTable)
{
    struct Case {
        QString name, num;
        bool ok;
        const char *message;
    };
    const char *nameMsg = "奖项名称不能为空，请重新输入！";
    const char *numMsg = "对不起，中奖人数填写错误，请重新填写！";
    // Blank names are refused like empty ones, and a count of 0 like a missing one. Quotes and SQL
    // words are ordinary characters in a name.
    const QList<Case> cases = {
        {"", "3", false, nameMsg},      {"   ", "3", false, nameMsg}, {"一等奖", "", false, numMsg},
        {"一等奖", "0", false, numMsg}, {" 一等奖 ", "3", true, ""},  {"'; DROP TABLE Lottery; --", "99999", true, ""},
    };
    for (const auto &c : cases) {
        const PrizeCheck r = checkPrize(c.name, c.num);
        EXPECT_EQ(r.ok, c.ok) << c.name.toStdString() << "/" << c.num.toStdString();
        EXPECT_EQ(r.text, QString::fromUtf8(c.message));
        // The number is compared only for accepted input; a refused row may have no number to
        // compare.
        if (r.ok) {
            EXPECT_EQ(r.num, c.num.toInt());
        }
    }
    // The two refusals differ in their caption as well as in their text.
    EXPECT_EQ(checkPrize("", "1").caption, QStringLiteral("操作提示"));
    EXPECT_EQ(checkPrize("a", "0").caption, QStringLiteral("提示"));
}

TEST(DrawLayout, SevenEntriesMakeTwoLinesOfFiveAndTwo)
{
    QStringList frame;
    for (int i = 1; i <= 7; ++i)
        frame << DrawLayout::entry(QStringLiteral("张伟"), QStringLiteral("1380000000%1").arg(i));
    const QString text = DrawLayout::rolled(frame);
    const QStringList lines = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].count(QLatin1Char('(')), 5);
    EXPECT_EQ(lines[1].count(QLatin1Char('(')), 2);
    // The blanks after the fifth entry stay, so the end of a full line is not trimmed.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("13800000005) ")));
}

TEST(DrawLayout, PaddingByGbkBytesWhenRolledAndByCharactersAsPreset)
{
    // Rolled entries are filled up to 23 GBK bytes, with two bytes for a Chinese character, and
    // presets up to 21 characters. Anna's entry measures 21 either way and gets 2 blanks or none;
    // 张伟's gets 6 both times, as 17 + 6 = 23 and 15 + 6 = 21.
    const QString anna = DrawLayout::entry(QStringLiteral("Anna Lee"), QStringLiteral("15900000002"));
    const QString zhang = DrawLayout::entry(QStringLiteral("张伟"), QStringLiteral("13800000001"));
    EXPECT_EQ(DrawLayout::rolled({anna}), anna + QStringLiteral("  "));  // 21 bytes -> 2 blanks
    EXPECT_EQ(DrawLayout::rolled({zhang}), zhang + QString(6, ' '));     // 17 bytes -> 6 blanks
    // As presets, padded to 21 characters, and followed by the trimmed rolled part.
    EXPECT_EQ(DrawLayout::stopped({anna, zhang}, {}, 0), anna + zhang + QString(6, ' '));
    // Rolled entries keep their places in the frame; the rolled part is trimmed.
    const QString x = DrawLayout::entry(QStringLiteral("X"), QStringLiteral("1"));
    const QString y = DrawLayout::entry(QStringLiteral("Y"), QStringLiteral("2"));
    // The 2 skips both x entries of the frame, and y loses its padding because the rolled part is
    // trimmed.
    EXPECT_EQ(DrawLayout::stopped({zhang}, {x, x, y}, 2), zhang + QString(6, ' ') + y);
    // A 23-byte entry gets no blank.
    const QString full = DrawLayout::entry(QStringLiteral("Abcdefghijkl"), QStringLiteral("123456789"));
    // 12 letters, 2 brackets and 9 digits make exactly 23 bytes, the width at which padding stops.
    ASSERT_EQ(Gbk::byteLength(full), 23);
    EXPECT_EQ(DrawLayout::rolled({full}), full);
}

TEST(DrawLayout, NamesAreCutAndFontSizeClamped)
{
    // The name is cut to 50 characters before the brackets are added, so the mobile number stays
    // whole.
    EXPECT_EQ(DrawLayout::entry(QString(10000, QLatin1Char('n')), "1"), QString(50, QLatin1Char('n')) + "(1)");
    EXPECT_EQ(DrawLayout::fontSize(0), 12);
    EXPECT_EQ(DrawLayout::fontSize(-5), 12);
    EXPECT_EQ(DrawLayout::fontSize(100000), 200);
    EXPECT_EQ(DrawLayout::fontSize(36), 36);
}

}  // namespace
