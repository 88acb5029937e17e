// QR symbols of person numbers: module-by-module comparison with libqrencode's own matrix, the white
// margin, fitting a small canvas, refused texts, and a zxing-cpp decode of the stored JPEG form.

#include "qr/qr_painter.h"
#include "qr_read.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <qrencode.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Draws person numbers through QrPainter as a finished image, on a caller's canvas and as JPEG
// bytes, and compares the outcome with an independent source. For the drawn forms referenceMatrix
// encodes the expected bytes with libqrencode and symbolMatches compares the pixels with that
// matrix; the JPEG form is decoded again. Painting tests start from a canvas in a single colour,
// so paintedArea can tell which pixels were touched. That colour is magenta because it passes
// neither isBlack nor isWhite, so a pixel left unpainted inside a symbol fails the comparison.
const QColor kCanvasColour(255, 0, 255);

// libqrencode's matrix for the given bytes with the desk's encoding parameters.
struct Matrix {
    // Stays 0 when libqrencode gives no symbol.
    int width = 0;
    std::vector<bool> dark;
    // Modules lie row by row, so in a 21-module symbol (3, 2) is entry 2 * 21 + 3 = 45. There is
    // no range check: x and y must be below width.
    bool at(int x, int y) const { return dark[static_cast<size_t>(y * width + x)]; }
};

Matrix referenceMatrix(const QByteArray &bytes)
{
    Matrix m;
    // Version 0 lets libqrencode take the smallest version that fits, and the final 1 keeps lower
    // case. QR_MODE_8 is only a hint for what is not numeric or alphanumeric: digit runs are still
    // packed as numbers, which is how sixty digits fit version 2, whose 8-bit capacity at level L
    // is 32 bytes.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!code) return m;
    m.width = code->width;
    // Only the lowest bit of a libqrencode module is its colour; the higher bits tell which part
    // of the symbol it belongs to.
    for (int i = 0; i < m.width * m.width; ++i) m.dark.push_back((code->data[i] & 1) != 0);
    return m;
}

bool isBlack(QRgb c)
{
    // The limits here and in isWhite leave a gap from 64 to 191, so a grey, blended pixel counts
    // as neither colour.
    return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64;
}
bool isWhite(QRgb c)
{
    return qRed(c) > 191 && qGreen(c) > 191 && qBlue(c) > 191;
}

// Checks the symbol drawn in `img` with its block (margin included) starting at `origin` and modules
// of `module` px: every module centre against the matrix and every margin pixel white.
::testing::AssertionResult symbolMatches(const QImage &img, QPoint origin, int module, const Matrix &m)
{
    const int margin = QrPainter::MarginPixels;
    const int side = m.width * module + 2 * margin;
    // Must come first: the loops below read pixels by computed position and rely on the whole
    // block being inside.
    if (!QRect(QPoint(0, 0), img.size()).contains(QRect(origin, QSize(side, side))))
        return ::testing::AssertionFailure() << "the symbol block does not lie inside the image";
    for (int y = 0; y < m.width; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Samples the middle of the module. With a 10 px margin and 5 px modules, module 0 is
            // read at offset 10 + 0 + 2 = 12 and module 1 at 17.
            const QRgb c =
                img.pixel(origin.x() + margin + x * module + module / 2, origin.y() + margin + y * module + module / 2);
            if (m.at(x, y) ? !isBlack(c) : !isWhite(c))
                return ::testing::AssertionFailure() << "module (" << x << ", " << y << ") differs";
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool inMargin = x < margin || y < margin || x >= side - margin || y >= side - margin;
            if (inMargin && !isWhite(img.pixel(origin.x() + x, origin.y() + y)))
                return ::testing::AssertionFailure() << "margin pixel (" << x << ", " << y << ") is not white";
        }
    return ::testing::AssertionSuccess();
}

// The smallest rectangle holding every pixel that is not the canvas colour.
QRect paintedArea(const QImage &img)
{
    // A null rectangle united with a pixel gives that pixel, so an untouched image returns a null
    // rectangle, which the refusal tests check for.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kCanvasColour.rgb()) r |= QRect(x, y, 1, 1);
    return r;
}

QImage canvasImage(QSize size)
{
    // RGB32 has no transparency, so pixel() reports full alpha just as kCanvasColour.rgb() does
    // and the two compare exactly.
    QImage img(size, QImage::Format_RGB32);
    img.fill(kCanvasColour);
    return img;
}

struct Number {
    // Also becomes the suffix of the test name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char *name;
    QString text;
    QByteArray bytes;  // what the symbol must hold
};

// googletest finds this by argument lookup, so it has to stay in the namespace of Number; without
// it a failure would print the parameter as raw bytes.
void PrintTo(const Number &n, std::ostream *os)
{
    *os << n.name;
}

// Independent GBK bytes: 会 = BB E1, 议 = D2 E9.
const Number kNumbers[] = {
    {"digits", QStringLiteral("12345"), QByteArray("12345")},
    {"mixed_case_and_blank", QStringLiteral("A-1 b"), QByteArray("A-1 b")},
    {"chinese", QStringLiteral("会议0001"),
     QByteArray("\xBB\xE1\xD2\xE9"
                "0001")},
    {"sixty_digits", QString(QStringLiteral("0123456789")).repeated(6), QByteArray("0123456789").repeated(6)},
    {"padded", QStringLiteral(" \t20240001 \r\n"), QByteArray("20240001")},
};

class QrNumbers : public ::testing::TestWithParam<Number> {};

TEST_P(QrNumbers, RenderMatchesLibqrencodeModuleByModule)
{
    const Number &n = GetParam();
    // Checked apart from the drawing, so a wrong trim or a wrong GBK conversion shows up here and
    // not just as differing modules.
    EXPECT_EQ(QrPainter::content(n.text), n.bytes);
    const Matrix m = referenceMatrix(n.bytes);
    ASSERT_GT(m.width, 0);
    const QImage img = QrPainter::render(n.text);
    ASSERT_FALSE(img.isNull());
    const int side = m.width * QrPainter::ModulePixels + 2 * QrPainter::MarginPixels;
    EXPECT_EQ(img.size(), QSize(side, side));
    EXPECT_TRUE(symbolMatches(img, QPoint(0, 0), QrPainter::ModulePixels, m));
}

TEST_P(QrNumbers, PaintOnALargeCanvasUsesFivePixelModulesAtItsCorner)
{
    const Number &n = GetParam();
    const Matrix m = referenceMatrix(n.bytes);
    QImage img = canvasImage(QSize(400, 300));
    // Larger than the symbols and away from the image's corner, so a painter that ignored the
    // canvas position would be caught.
    const QRect canvas(17, 9, 360, 280);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&img);
        ASSERT_TRUE(QrPainter::paint(n.text, p, canvas));
    }
    EXPECT_TRUE(symbolMatches(img, canvas.topLeft(), QrPainter::ModulePixels, m));
    const int side = m.width * QrPainter::ModulePixels + 2 * QrPainter::MarginPixels;
    EXPECT_EQ(paintedArea(img), QRect(canvas.topLeft(), QSize(side, side)));
}

TEST_P(QrNumbers, PaintOnA126PixelBoxKeepsTheWholeSymbolInside)
{
    const Number &n = GetParam();
    const Matrix m = referenceMatrix(n.bytes);
    QImage img = canvasImage(QSize(200, 200));
    // At 5 px a 21-module symbol needs 21 * 5 + 20 = 125 and fits, while a 25-module one needs 145
    // and has to drop to 4 px, which gives 120.
    const QRect box(30, 40, 126, 126);
    {
        QPainter p(&img);
        ASSERT_TRUE(QrPainter::paint(n.text, p, box));
    }
    const QRect drawn = paintedArea(img);
    ASSERT_TRUE(box.contains(drawn)) << "painted outside the box";
    ASSERT_EQ(drawn.width(), drawn.height());
    // Recovers the module size from the painted width, for instance (120 - 20) / 25 = 4. The
    // division rounds down, so the next check confirms that nothing was left over.
    const int module = (drawn.width() - 2 * QrPainter::MarginPixels) / m.width;
    EXPECT_EQ(drawn.width(), m.width * module + 2 * QrPainter::MarginPixels);
    EXPECT_TRUE(symbolMatches(img, drawn.topLeft(), module, m));
    // The largest module size up to 5 px whose symbol fits.
    const int fitting = m.width * (module + 1) + 2 * QrPainter::MarginPixels;
    EXPECT_TRUE(module == QrPainter::ModulePixels || fitting > box.width()) << "module " << module;
    if (module < QrPainter::ModulePixels) {
        // QRect's right and bottom are the last pixels inside, so both differences are true gaps.
        // One pixel of difference is allowed because an odd remainder cannot be split evenly.
        EXPECT_LE(std::abs((drawn.left() - box.left()) - (box.right() - drawn.right())), 1) << "not centred";
        EXPECT_LE(std::abs((drawn.top() - box.top()) - (box.bottom() - drawn.bottom())), 1) << "not centred";
    }
}

TEST_P(QrNumbers, JpegDecodesToTheNumberBytes)
{
    const Number &n = GetParam();
    const QByteArray bytes = QrPainter::jpeg(n.text);
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8")) << "not a JPEG";
    const QByteArray read = qrtest::readQrJpeg(bytes);
    // readQr returns a null array when it finds no symbol, which is told apart here from a symbol
    // with the wrong content.
    ASSERT_FALSE(read.isNull()) << "no symbol read";
    EXPECT_EQ(read, n.bytes);
}

INSTANTIATE_TEST_SUITE_P(Numbers, QrNumbers, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<Number> &i) { return std::string(i.param.name); });

// The sixty-digit number is a version 2 symbol (25 modules): the module size steps down with the
// canvas until 2 px, below which nothing is painted.
TEST(QrPainterFit, ModuleSizeFollowsTheCanvasDownToTwoPixels)
{
    const QString text = QString(QStringLiteral("0123456789")).repeated(6);
    const Matrix m = referenceMatrix(text.toLatin1());
    ASSERT_EQ(m.width, 25);
    struct Case {
        QSize canvas;
        int module;  // 0: refused
    };
    // With a 10 px margin the sides are 145, 120, 95 and 70 for modules of 5, 4, 3 and 2 px. The
    // shorter canvas side decides: 144 x 400 misses 145 by one pixel and gets 4 px, and 69 x 300
    // misses 70 and is refused.
    const Case cases[] = {{{145, 145}, 5}, {{144, 400}, 4}, {{400, 95}, 3}, {{70, 70}, 2},
                          {{69, 300}, 0},  {{300, 10}, 0},  {{0, 0}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height());
        QImage img = canvasImage(QSize(420, 420));
        const QRect canvas(QPoint(5, 6), c.canvas);
        bool ok = false;
        {
            QPainter p(&img);
            ok = QrPainter::paint(text, p, canvas);
        }
        EXPECT_EQ(ok, c.module != 0);
        const QRect drawn = paintedArea(img);
        if (c.module == 0) {
            EXPECT_TRUE(drawn.isNull()) << "the canvas was touched";
            // No symbol was drawn, so there is no area to measure or compare.
            continue;
        }
        EXPECT_TRUE(canvas.contains(drawn));
        EXPECT_EQ(drawn.width(), 25 * c.module + 2 * QrPainter::MarginPixels);
        EXPECT_TRUE(symbolMatches(img, drawn.topLeft(), c.module, m));
    }
}

TEST(QrPainterRefusal, TextsThatCannotBeEncodedPaintNothing)
{
    const QString emoji = QString::fromUcs4(U"12\U0001F600");
    // Half of a surrogate pair, which is no character and has no GBK form.
    const QString loneSurrogate = QStringLiteral("12") + QChar(0xD800);
    const struct {
        const char *name;
        QString text;
        bool tooLong;  // has content, but more than any QR version holds
    } cases[] = {
        {"empty", QString(), false},
        {"blanks", QStringLiteral(" \t\r\n "), false},
        {"outside_gbk", emoji, false},
        {"hangul", QStringLiteral("한국어"), false},
        {"lone_surrogate", loneSurrogate, false},
        {"embedded_nul", QStringLiteral("12") + QChar(0) + QStringLiteral("34"), false},
        {"ten_kb_digits", QString(10000, QLatin1Char('7')), true},
        {"ten_kb_letters", QString(10000, QLatin1Char('x')), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Separates two kinds of refusal: content() already returns nothing for blank or
        // unencodable texts, whereas the long ones have content and fail at encoding. Version 40
        // at level L ends at 7089 digits or 2953 bytes, well under 10000.
        EXPECT_EQ(QrPainter::content(c.text).isEmpty(), !c.tooLong);
        EXPECT_TRUE(QrPainter::render(c.text).isNull());
        EXPECT_TRUE(QrPainter::jpeg(c.text).isEmpty());
        QImage img = canvasImage(QSize(300, 300));
        {
            QPainter p(&img);
            EXPECT_FALSE(QrPainter::paint(c.text, p, QRect(0, 0, 300, 300)));
        }
        EXPECT_TRUE(paintedArea(img).isNull()) << "the canvas was touched";
    }
}

}  // namespace
