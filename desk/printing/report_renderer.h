#pragma once
// Draws a filled template: the objects become a display list (what each visible object shows, where,
// in millimetres), which is then painted on any paint device (a printer, a PDF, an image for the
// previews). Values are plain text: no markup, no scripting, and no file is ever named by a template.

#include "printing/report_template.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace printing {

// The values the placeholders [Name] [Company] [Job] [Remark] [EmpNo] stand for.
struct FieldValues {
    QString name;
    QString company;
    QString job;
    QString remark;
    QString empNo;
};

// The content with every placeholder replaced by its value, in one pass over the content: a value that
// itself holds a placeholder stays as it is, and bracketed text naming none of the five fields (a
// literal "[VIP]") is kept as written. Placeholders match in any letter case.
QString fillPlaceholders(const QString &content, const FieldValues &values);

// Code 128 of a text as zint draws it: widths in modules of bar, space, bar, ... (bar first, no quiet
// zones). Empty when the text cannot be a symbol: empty, a character outside ASCII 32-126, too long.
QList<int> code128Modules(const QString &text);

// One visible object as it will be drawn.
struct DisplayItem {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect;  // mm on the page
    // Text: the filled content with control characters removed. Barcode: the filled content (the
    // human-readable line).
    QString text;
    QImage image;         // Picture: null when the picture is empty
    bool smooth = true;   // Picture: false draws each source pixel as a sharp block (QR symbols)
    QList<int> modules;   // Barcode: see code128Modules; empty: no bars
    ReportObject source;  // the object's own settings (font, alignment, fit, ...)
};

class ReportRenderer {
public:
    // Previews are never larger than this on either side, whatever the page size and resolution.
    static constexpr int MaxImageSide = 4000;
    // The quiet zone left white on each side of a bar code, in modules.
    static constexpr int QuietModules = 10;

    explicit ReportRenderer(ReportTemplate t, FieldValues values = {});

    ReportTemplate &report() { return t_; }
    const ReportTemplate &report() const { return t_; }
    void setValues(const FieldValues &values) { values_ = values; }
    // The image a picture object shows (by name, ignoring case, the first of equal names); a null image
    // empties it. False when the template has no such object.
    bool setPicture(const QString &objectName, const QImage &image, bool smooth = true);

    QList<DisplayItem> displayList() const;

    // Paints the page at the device's resolution; the page's top-left corner at the device's origin.
    // False when no painter could be opened on the device.
    bool paint(QPaintDevice &device) const;
    // Paints on an open painter whose units are device dots at dpiX x dpiY.
    void paint(QPainter &p, double dpiX, double dpiY) const;
    // The page as an image at dpi (white background), scaled down to at most MaxImageSide a side.
    QImage renderImage(double dpi) const;

private:
    ReportTemplate t_;
    FieldValues values_;
    // Pictures by object (index into t_.objects).
    struct Picture {
        QImage image;
        bool smooth = true;
    };
    QHash<int, Picture> pictures_;
};

// Sets the desk's font substitutions ("微软雅黑", "黑体", "宋体" to the Noto CJK fonts); the renderer
// calls it itself, so the tool and the tests print with the program's fonts.
void installFontSubstitutions();

}  // namespace printing
