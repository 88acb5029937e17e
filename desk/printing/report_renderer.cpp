/*
 * Turns a template and its values into drawing calls. displayList() fills the placeholders,
 * attaches the pictures and computes the bar widths, still in millimetres and modules; paint()
 * then converts each box to device dots and hands it to the painter for its kind. Printers, PDFs
 * and preview images share this path and differ only in the resolution passed in. Pictures are
 * kept by object index, so the object list must keep its order once setPicture() has been called.
 */
#include "printing/report_renderer.h"

#include "util/text.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <zint.h>

namespace printing {

namespace {

constexpr double MmPerInch = 25.4;

// The longest text handed to zint; Code 128 symbols of badges hold person numbers, and anything near
// this cannot fit a page at one dot per module anyway.
constexpr int MaxBarcodeChars = 160;

// The pointer leads into v and lives no longer than v does. Null means that the name is no field,
// which differs from a field whose value is empty: that one is replaced by nothing.
const QString *valueFor(QStringView field, const FieldValues &v)
{
    if (field.compare(u"Name", Qt::CaseInsensitive) == 0) return &v.name;
    if (field.compare(u"Company", Qt::CaseInsensitive) == 0) return &v.company;
    if (field.compare(u"Job", Qt::CaseInsensitive) == 0) return &v.job;
    if (field.compare(u"Remark", Qt::CaseInsensitive) == 0) return &v.remark;
    if (field.compare(u"EmpNo", Qt::CaseInsensitive) == 0) return &v.empNo;
    return nullptr;
}

// A text object's text as plain characters: no controls, and on one line unless the object wraps.
QString plainText(const QString &filled, bool wrap)
{
    QString s = util::withoutControls(filled);
    if (!wrap) {
        for (QChar &c : s)
            if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    } else {
        // The pair goes first; replacing single carriage returns before it would turn one Windows
        // line end into two line breaks.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        s.replace(u'\t', u' ');
    }
    return s;
}

// Dots stay fractional here: 85 mm at 300 dpi is about 1003.9. Only the bar code rounds them,
// since its modules need whole dots.
QRectF deviceRect(const QRectF &mm, double dpiX, double dpiY)
{
    return QRectF(mm.x() / MmPerInch * dpiX, mm.y() / MmPerInch * dpiY, mm.width() / MmPerInch * dpiX,
                  mm.height() / MmPerInch * dpiY);
}

QFont fontFor(const ReportObject &o, double pt, double dpiY)
{
    QFont f(o.font.isEmpty() ? QStringLiteral("微软雅黑") : o.font);
    // Sized in pixels from the dpi passed in, so text keeps its proportion to the boxes whatever
    // resolution the device reports. 10 pt at 600 dpi is 83.3, so 83 pixels; the lower bound of 1
    // is there because Qt refuses a pixel size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pt / 72.0 * dpiY))));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    // Plain scripts are drawn with the font's own glyph for each character: a glyph that shaping
    // substitutes (Noto CJK's digits beside Latin letters) is missing from the text map Qt writes into
    // PDFs, and the badge's text could no longer be searched or copied.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Gives the horizontal part only; paintText adds the vertical one, which depends on wrapping.
Qt::Alignment alignmentOf(TextAlign a)
{
    switch (a) {
    case TextAlign::Center:
        return Qt::AlignHCenter;
    case TextAlign::Right:
        return Qt::AlignRight;
    case TextAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

void paintText(QPainter &p, const DisplayItem &it, const QRectF &box, double dpiY)
{
    if (it.text.isEmpty()) return;
    p.setFont(fontFor(it.source, it.source.size, dpiY));
    p.setPen(Qt::black);
    int flags = alignmentOf(it.source.align);
    // Wrapped text starts at the top of the box and a single line is centred in its height. Text
    // too long for the box is cut by the clip that paint() has set.
    flags |= it.source.wrap ? (Qt::AlignTop | Qt::TextWordWrap) : (Qt::AlignVCenter | Qt::TextSingleLine);
    p.drawText(box, flags, it.text);
}

void paintPicture(QPainter &p, const DisplayItem &it, const QRectF &box, double dpiX, double dpiY)
{
    if (it.image.isNull() || it.image.width() <= 0 || it.image.height() <= 0) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, it.smooth);
    QRectF target = box;
    switch (it.source.fit) {
    case PictureFit::Stretch:
        break;
    case PictureFit::Keep: {
        // A 400 x 200 image in a box of 300 x 300 dots becomes 300 x 150 and leaves 75 dots free
        // above and below.
        QSizeF s = QSizeF(it.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
        break;
    }
    case PictureFit::None: {
        // The picture's own size: its resolution when it has one, else the screen's 96 dpi.
        const double ix = it.image.dotsPerMeterX() > 0 ? it.image.dotsPerMeterX() * 0.0254 : 96.0;
        const double iy = it.image.dotsPerMeterY() > 0 ? it.image.dotsPerMeterY() * 0.0254 : 96.0;
        // With no resolution of its own, an image 96 pixels wide is one inch, so 300 dots at 300
        // dpi. It may reach past the box, where the clip from paint() cuts it.
        target = QRectF(box.topLeft(), QSizeF(it.image.width() / ix * dpiX, it.image.height() / iy * dpiY));
        break;
    }
    }
    p.drawImage(target, it.image);
}

void paintBarcode(QPainter &p, const DisplayItem &it, const QRectF &box, double dpiY)
{
    // Whole device dots, so every module is the same number of dots wide.
    const int left = static_cast<int>(std::ceil(box.left()));
    const int top = static_cast<int>(std::ceil(box.top()));
    // Near edges are rounded up and far edges down, so the area stays inside the box: edges at
    // 10.3 and 109.8 give dots 11 to 109, a width of 98.
    const QRect dots(left, top, static_cast<int>(std::floor(box.right())) - left,
                     static_cast<int>(std::floor(box.bottom())) - top);
    if (dots.width() <= 0 || dots.height() <= 0) return;
    // White goes down before the bars, so the quiet zones stay white even when a background
    // picture lies beneath.
    p.fillRect(dots, Qt::white);

    int textHeight = 0;
    if (it.source.humanReadable && !it.text.isEmpty()) {
        // A line of at most 8 pt, and never more than a third of the box.
        textHeight = std::min(static_cast<int>(std::lround(8.0 / 72.0 * dpiY * 1.4)), dots.height() / 3);
    }
    // The bars get what the text line leaves over. At 600 dpi that line is 93 dots high, provided
    // the box is at least 279 dots high.
    const int barHeight = dots.height() - textHeight;

    int total = 0;
    for (int w : it.modules) total += w;
    if (total > 0 && barHeight > 0) {
        // The division rounds down, so the bars and both quiet zones fit. With 101 modules in 709
        // dots, 709 / 121 gives 5 dots a module; the bars take 505 dots and start 102 dots in,
        // more than the 50 the quiet zone needs.
        const int dot = dots.width() / (total + 2 * ReportRenderer::QuietModules);
        // Below one dot per module no bars are drawn at all, as uneven ones would not scan; the
        // text line is still drawn.
        if (dot >= 1) {
            int x = dots.x() + (dots.width() - total * dot) / 2;
            bool bar = true;
            for (int w : it.modules) {
                if (bar) p.fillRect(QRect(x, dots.y(), w * dot, barHeight), Qt::black);
                x += w * dot;
                bar = !bar;
            }
        }
    }
    if (textHeight > 0) {
        QFont f(QStringLiteral("微软雅黑"));
        // Takes the factor 1.4 out of the line height again: a line of 93 dots gets a font of 66
        // pixels.
        f.setPixelSize(std::max(1, textHeight * 10 / 14));
        f.setStyleStrategy(QFont::PreferNoShaping);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(dots.x(), dots.y() + barHeight, dots.width(), textHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, it.text);
    }
}

}  // namespace

void installFontSubstitutions()
{
    // The substitutions belong to the whole process and paint() asks for them each time, so they
    // are inserted once, even when several threads paint.
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
        QFont::insertSubstitution(QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"));
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    });
}

QString fillPlaceholders(const QString &content, const FieldValues &values)
{
    QString out;
    out.reserve(content.size());
    const qsizetype n = content.size();
    qsizetype i = 0;
    while (i < n) {
        if (content[i] == u'[') {
            const qsizetype close = content.indexOf(u']', i + 1);
            // The longest field name is 7 characters; no need to look further.
            if (close > i && close - i - 1 <= 7) {
                // The value goes straight to the output and is not scanned again. In "[[Name]]"
                // the first bracket encloses "[Name", which is no field, so it is copied alone;
                // the next position then matches, and the result is the name in single brackets.
                if (const QString *v = valueFor(QStringView(content).mid(i + 1, close - i - 1), values)) {
                    out += *v;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += content[i];
        ++i;
    }
    return out;
}

QList<int> code128Modules(const QString &text)
{
    if (text.isEmpty() || text.size() > MaxBarcodeChars) return {};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126) return {};
        bytes.append(static_cast<char>(c.unicode()));
    }
    // The deleter frees the symbol together with its vector data, on every early return as well.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) return {};
    sym->symbology = BARCODE_CODE128;
    sym->input_mode = DATA_MODE;
    sym->show_hrt = 0;
    sym->whitespace_width = 0;
    sym->whitespace_height = 0;
    sym->border_width = 0;
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   static_cast<int>(bytes.size()));
    // Codes below ZINT_ERROR are only warnings, and the symbol is still usable.
    if (rc >= ZINT_ERROR) return {};
    if (ZBarcode_Buffer_Vector(sym.get(), 0) >= ZINT_ERROR || !sym->vector || sym->width <= 0) return {};

    // The bars as zint places them, in module units.
    const double unit = sym->vector->width / sym->width;
    if (!(unit > 0)) return {};
    QList<std::pair<int, int>> bars;  // start, width in modules
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        const int start = static_cast<int>(std::lround(r->x / unit));
        const int width = static_cast<int>(std::lround(r->width / unit));
        if (width > 0) bars.append({start, width});
    }
    // The runs are built from left to right, so nothing depends on the order in which zint links
    // its rectangles.
    std::sort(bars.begin(), bars.end());
    QList<int> runs;
    int at = 0;
    // Bars at 0 (2 wide) and 3 (1 wide) become the runs 2, 1, 1, with "at" ending on 4. The first
    // bar must start at 0, because paintBarcode takes the first run as black.
    for (const auto &[start, width] : bars) {
        if (start < at) return {};  // overlapping bars: not a symbol we can draw faithfully
        if (!runs.isEmpty())
            runs.append(start - at);  // the space before this bar
        else if (start != 0)
            return {};
        runs.append(width);
        at = start + width;
    }
    // The last bar must end exactly at the symbol's width; otherwise the runs do not describe the
    // whole symbol and none are returned.
    if (at != sym->width) return {};
    return runs;
}

ReportRenderer::ReportRenderer(ReportTemplate t, FieldValues values) : t_(std::move(t)), values_(std::move(values)) {}

bool ReportRenderer::setPicture(const QString &objectName, const QImage &image, bool smooth)
{
    for (int i = 0; i < t_.objects.size(); ++i) {
        if (t_.objects[i].name.compare(objectName, Qt::CaseInsensitive) == 0) {
            // Stored under the object's index, so inserting, removing or reordering objects
            // through report() afterwards would show the picture on another object. A second call
            // for the same object replaces the first.
            pictures_[i] = Picture{image, smooth};
            return true;
        }
    }
    return false;
}

// Keeps the template's order, which is also the painting order: later objects cover earlier ones.
// Hidden objects are left out, but the index still counts them, so it matches the keys of
// pictures_.
QList<DisplayItem> ReportRenderer::displayList() const
{
    QList<DisplayItem> items;
    for (int i = 0; i < t_.objects.size(); ++i) {
        const ReportObject &o = t_.objects[i];
        if (!o.visible) continue;
        DisplayItem it;
        it.kind = o.kind;
        it.name = o.name;
        it.rect = QRectF(o.x, o.y, o.width, o.height);
        it.source = o;
        switch (o.kind) {
        case ObjectKind::Text:
            it.text = plainText(fillPlaceholders(o.content, values_), o.wrap);
            break;
        case ObjectKind::Picture: {
            const auto p = pictures_.constFind(i);
            if (p != pictures_.constEnd()) {
                it.image = p->image;
                it.smooth = p->smooth;
            }
            break;
        }
        case ObjectKind::Barcode: {
            // The symbol holds the filled content exactly; one with a control character draws no bars
            // rather than a symbol of some other text.
            const QString filled = fillPlaceholders(o.content, values_);
            it.modules = code128Modules(filled);
            it.text = plainText(filled, false);
        } break;
        }
        items.append(it);
    }
    return items;
}

void ReportRenderer::paint(QPainter &p, double dpiX, double dpiY) const
{
    installFontSubstitutions();
    const QRectF page = deviceRect(QRectF(0, 0, t_.page.width, t_.page.height), dpiX, dpiY);
    for (const DisplayItem &it : displayList()) {
        const QRectF box = deviceRect(it.rect, dpiX, dpiY);
        // Saved and restored around each object, so that its clip, font, pen and render hint do
        // not carry over to the next.
        p.save();
        // Nothing is drawn outside the object's box, nor outside the page when the box reaches
        // past its edge.
        p.setClipRect(box.intersected(page));
        switch (it.kind) {
        case ObjectKind::Text:
            paintText(p, it, box, dpiY);
            break;
        case ObjectKind::Picture:
            paintPicture(p, it, box, dpiX, dpiY);
            break;
        case ObjectKind::Barcode:
            paintBarcode(p, it, box, dpiY);
            break;
        }
        p.restore();
    }
}

bool ReportRenderer::paint(QPaintDevice &device) const
{
    QPainter p;
    if (!p.begin(&device)) return false;
    paint(p, device.logicalDpiX(), device.logicalDpiY());
    return p.end();
}

QImage ReportRenderer::renderImage(double dpi) const
{
    // Written as a negated comparison so that NaN is caught too, along with zero and negative
    // values.
    if (!(dpi > 0) || !std::isfinite(dpi)) dpi = 96;
    const double longest = std::max(t_.page.width, t_.page.height) / MmPerInch * dpi;
    // Both sides shrink by the same factor: a page 1000 mm long at 300 dpi would be 11811 pixels,
    // so the dpi drops to 101.6 and the side becomes 4000.
    if (longest > MaxImageSide) dpi *= MaxImageSide / longest;
    const int w = std::clamp(static_cast<int>(std::lround(t_.page.width / MmPerInch * dpi)), 1, MaxImageSide);
    const int h = std::clamp(static_cast<int>(std::lround(t_.page.height / MmPerInch * dpi)), 1, MaxImageSide);
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) return img;
    img.fill(Qt::white);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    QPainter p(&img);
    // Passes the exact dpi and does not ask the image for it, since the image holds only whole
    // dots per metre.
    paint(p, dpi, dpi);
    // The painter must let go of the image before it is returned.
    p.end();
    return img;
}

}  // namespace printing
