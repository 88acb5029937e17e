#include "qr/qr_painter.h"

#include "util/text.h"

#include <QBuffer>
#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// One encoded symbol: `width` modules a side, row by row, true for a dark module.
struct Symbol {
    int width = 0;
    std::vector<bool> dark;
    bool valid() const { return width > 0; }
    bool at(int x, int y) const
    {
        return dark[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

Symbol encode(const QString &text)
{
    Symbol s;
    const QByteArray bytes = QrPainter::content(text);
    if (bytes.isEmpty()) return s;
    // Level L, automatic version, mode chosen per segment without Kanji, case kept.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!code || code->width <= 0 || !code->data) return s;
    s.width = code->width;
    const size_t n = static_cast<size_t>(code->width) * static_cast<size_t>(code->width);
    s.dark.resize(n);
    for (size_t i = 0; i < n; ++i) s.dark[i] = (code->data[i] & 1) != 0;
    return s;
}

// Draws `s` with its margin into the square whose top-left corner is `origin`, at `module` px.
void draw(const Symbol &s, QPainter &p, QPoint origin, int module)
{
    const int side = s.width * module + 2 * QrPainter::MarginPixels;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(origin, QSize(side, side)), Qt::white);
    const QPoint first = origin + QPoint(QrPainter::MarginPixels, QrPainter::MarginPixels);
    for (int y = 0; y < s.width; ++y) {
        int x = 0;
        while (x < s.width) {
            if (!s.at(x, y)) {
                ++x;
                continue;
            }
            // One rectangle per run of dark modules in the row.
            int end = x + 1;
            while (end < s.width && s.at(end, y)) ++end;
            p.fillRect(QRect(first.x() + x * module, first.y() + y * module, (end - x) * module, module), Qt::black);
            x = end;
        }
    }
    p.restore();
}
}  // namespace

QByteArray QrPainter::content(const QString &text)
{
    const QString t = trimmed(text);
    if (t.isEmpty() || t.contains(QChar(0))) return {};
    const QByteArray bytes = Gbk::encode(t);
    // Characters outside GBK come back as "?"; only a text that survives the round trip is encoded.
    if (bytes.isEmpty() || bytes.contains('\0') || Gbk::decode(bytes) != t) return {};
    return bytes;
}

QImage QrPainter::render(const QString &text)
{
    const Symbol s = encode(text);
    if (!s.valid()) return {};
    const int side = s.width * ModulePixels + 2 * MarginPixels;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    draw(s, p, QPoint(0, 0), ModulePixels);
    p.end();
    return img;
}

bool QrPainter::paint(const QString &text, QPainter &p, QRect canvas)
{
    if (!p.isActive() || !canvas.isValid()) return false;
    const Symbol s = encode(text);
    if (!s.valid()) return false;
    const int room = std::min(canvas.width(), canvas.height()) - 2 * MarginPixels;
    if (room >= s.width * ModulePixels) {
        draw(s, p, canvas.topLeft(), ModulePixels);
        return true;
    }
    const int module = room / s.width;
    if (module < MinModulePixels) return false;
    const int side = s.width * module + 2 * MarginPixels;
    const QPoint origin(canvas.left() + (canvas.width() - side) / 2, canvas.top() + (canvas.height() - side) / 2);
    draw(s, p, origin, module);
    return true;
}

QByteArray QrPainter::jpeg(const QString &text)
{
    const QImage img = render(text);
    if (img.isNull()) return {};
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPG", 95)) return {};
    return out;
}
