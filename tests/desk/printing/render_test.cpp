// The renderer: placeholders filled in one pass, Code 128 drawn from zint's bars and read back with
// zbarimg, the texts that must draw no bars, bars on whole device dots, and the preview size cap.

#include "pdf_tools.h"
#include "printing/report_renderer.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace printing;

namespace {

ReportTemplate barcodePage(const QString &content, bool humanReadable, double widthMm = 60)
{
    ReportTemplate t;
    t.page = ReportPage{QStringLiteral("Page1"), 85, 20};
    ReportObject b;
    b.kind = ObjectKind::Barcode;
    b.name = QStringLiteral("BarCode1");
    b.x = (85 - widthMm) / 2;
    b.y = 4;
    b.width = widthMm;
    b.height = 12;
    b.content = content;
    b.humanReadable = humanReadable;
    t.objects << b;
    return t;
}

int darkPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

}  // namespace

TEST(Placeholders, FilledInOnePassAnyCaseUnknownKept)
{
    const FieldValues v{QStringLiteral("张伟"), QStringLiteral("示例科技"), QStringLiteral("经理"), QString(),
                        QStringLiteral("20240001")};
    struct Case {
        const char *why;
        const char *content;
        const char *expected;
    };
    const Case cases[] = {
        {"every field", "[Name]/[Company]/[Job]/[Remark]/[EmpNo]", "张伟/示例科技/经理//20240001"},
        {"any letter case", "[NAME] [empno] [eMpNo]", "张伟 20240001 20240001"},
        {"unknown field printed as written", "[Seat] [VIP] [] [", "[Seat] [VIP] [] ["},
        {"brackets around a field", "[[Name]]", "[张伟]"},
        {"no placeholders", "学号：", "学号："},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.content), v), QString::fromUtf8(c.expected)) << c.why;

    // A value holding a placeholder stays literal: one pass, never a second fill.
    const FieldValues tricky{QStringLiteral("[EmpNo]"), QStringLiteral("[name]"), {}, {}, QStringLiteral("7")};
    EXPECT_EQ(fillPlaceholders(QStringLiteral("[Name]|[Company]|[EmpNo]"), tricky), QStringLiteral("[EmpNo]|[name]|7"));
}

TEST(Code128, SymbolsReadBackAtTheBadgeSize)
{
    QTemporaryDir dir;
    const char *texts[] = {"20240001", "A-1 b", "Mixed text 123 ~!@#$%^&*()_+{}|:<>?"};
    int n = 0;
    for (const char *text : texts) {
        const QString content = QString::fromLatin1(text);
        ASSERT_FALSE(code128Modules(content).isEmpty()) << text;
        // Through the placeholder too, as the badge has it.
        ReportRenderer r(barcodePage(QStringLiteral("[EmpNo]"), true), FieldValues{{}, {}, {}, {}, content});
        const QImage img = r.renderImage(300);
        const QString png = dir.filePath(QStringLiteral("code%1.png").arg(++n));
        ASSERT_TRUE(img.save(png));
        EXPECT_EQ(pdf_tools::symbols(png), QStringList({QStringLiteral("CODE-128:") + content})) << text;
    }
}

TEST(Code128, TextsThatCannotBeASymbolDrawNoBars)
{
    // The modules of zint: a start, data and check symbol of 11 modules each, and the 13-module stop.
    const QList<int> m = code128Modules(QStringLiteral("20240001"));
    int total = 0;
    for (int w : m) total += w;
    EXPECT_EQ(total, 11 * 6 + 13);
    EXPECT_EQ(m.size() % 2, 1);  // bar first, bar last

    // 40 characters of code set B: 475 modules and the quiet zones, more than the 472 dots of a 40 mm box
    // at 300 dpi; and 70, past zint's 60 symbol characters.
    const QString tooLong = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    struct Case {
        const char *why;
        QString content;
        double widthMm;
        bool modules;
    };
    const Case cases[] = {
        {"a character outside ASCII", QStringLiteral("会议0001"), 60, false},
        {"a control character", QStringLiteral("2024\t0001"), 60, false},
        {"DEL", QStringLiteral("2024\x7f"), 60, false},
        {"Latin-1 letter", QStringLiteral("é"), 60, false},
        {"empty", QString(), 60, false},
        {"too long for the box at one dot per module", tooLong, 40, true},
        {"too long for Code 128", QString(70, u'x'), 60, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(!code128Modules(c.content).isEmpty(), c.modules) << c.why;
        ReportRenderer r(barcodePage(c.content, false, c.widthMm));
        const auto items = r.displayList();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(!items[0].modules.isEmpty(), c.modules) << c.why;
        EXPECT_EQ(darkPixels(r.renderImage(300)), 0) << c.why;
    }
    // The same long text fits a box at a finer resolution and is drawn there.
    ReportRenderer fine(barcodePage(tooLong, false, 40));
    EXPECT_GT(darkPixels(fine.renderImage(1200)), 0);
}

TEST(Code128, BarsLieOnWholeDeviceDots)
{
    ReportRenderer r(barcodePage(QStringLiteral("20240001"), false, 61.3));
    for (double dpi : {203.0, 300.0, 600.0}) {
        const QImage img = r.renderImage(dpi);
        const int y = img.height() / 2;
        // Runs of equal colour along the middle row: every bar and space is a whole number of module
        // widths, none blurred to grey.
        QList<int> runs;
        bool dark = false;
        int run = 0;
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            EXPECT_TRUE(g < 16 || g > 239) << "grey pixel at " << x << " dpi " << dpi;
            const bool d = g < 128;
            if (d != dark && run > 0 && (dark || !runs.isEmpty())) runs << run;
            if (d != dark) run = 0;
            dark = d;
            ++run;
        }
        ASSERT_FALSE(runs.isEmpty());
        const int dot = *std::min_element(runs.begin(), runs.end());
        for (int w : runs) EXPECT_EQ(w % dot, 0) << "dpi " << dpi;
        EXPECT_EQ(runs.size(), code128Modules(QStringLiteral("20240001")).size());
    }
}

TEST(Renderer, PreviewImageIsCappedAndPagesFollowTheirSize)
{
    ReportTemplate t;
    t.page = ReportPage{QStringLiteral("Page1"), 1000, 500};
    ReportRenderer big(t);
    const QImage img = big.renderImage(1200);
    EXPECT_EQ(img.width(), ReportRenderer::MaxImageSide);
    EXPECT_EQ(img.height(), ReportRenderer::MaxImageSide / 2);

    t.page = ReportPage{QStringLiteral("Page1"), 85, 54};
    const QImage card = ReportRenderer(t).renderImage(300);
    EXPECT_EQ(card.width(), 1004);
    EXPECT_EQ(card.height(), 638);
}
