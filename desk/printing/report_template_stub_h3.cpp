// A stand-in for the template file's reader and writer, so that the designer builds and its tests run
// before the real report_template.cpp is merged; that file replaces this one whole. It reads and writes
// the format described in report_template.h with the same caps, but keeps its checks short.

#include "printing/report_template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace printing {

namespace {

// Turns template XML into a ReportTemplate and back, and builds the two default layouts. Reading
// goes through readTemplate, which loads the bytes, to parseTemplate, which runs a new Reader over
// them; the first problem found stops the parse and fills the caller's TemplateError. Writing goes
// from templateXml, which builds the bytes in memory, to writeTemplate, which puts them on disk.
// The attribute names, enum words and number format must match on both sides, since a template
// saved here has to pass the Reader's checks when it is loaded again.
constexpr qint64 MaxFileBytes = 1024 * 1024;
// The error texts in Reader and readTemplate spell out these caps as words, so a changed value
// needs its text changed too.
constexpr int MaxObjects = 500;
constexpr double MaxMm = 1000;
// Compared with QString::size(), so it counts UTF-16 units: a character outside the basic plane
// uses up two.
constexpr int MaxContent = 4000;

// Rounds to two decimals, then strips trailing zeros along with a point left bare: 12.50 gives
// "12.5" and 100.00 gives "100". The fixed two decimals matter, because the pattern would eat the
// zeros of a plain "100".
QString number(double v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Pull parser for one document. The helpers look at the element the stream currently stands on, so
// they must run before the stream moves on. An instance serves for one read(), which uses up the
// stream.
class Reader {
public:
    Reader(const QByteArray &xml, const QString &file, TemplateError *error) : xml_(xml), file_(file), error_(error) {}

    std::optional<ReportTemplate> read()
    {
        // readTemplate has checked the file size already; this covers bytes handed straight to
        // parseTemplate.
        if (xml_.size() > MaxFileBytes) return fail(QStringLiteral("file larger than 1 MiB"));
        if (!r_.readNextStartElement()) return fail(QStringLiteral("not a template"));
        if (r_.name() != QLatin1String("template") ||
            r_.attributes().value(QLatin1String("version")) != QLatin1String("1"))
            return fail(QStringLiteral("not a template of version 1"));
        ReportTemplate t;
        bool havePage = false;
        // Ends at the closing template tag and also on malformed XML; the hasError() check after
        // the loop tells the two apart.
        while (r_.readNextStartElement()) {
            // A view into the reader's own data, so it is used only before object() advances the
            // stream.
            const auto name = r_.name();
            if (name == QLatin1String("page")) {
                if (havePage) return fail(QStringLiteral("a second page"));
                havePage = true;
                // A page without a name attribute gets an empty name here, not the struct's
                // "Page1".
                t.page.name = r_.attributes().value(QLatin1String("name")).toString();
                if (!length(QStringLiteral("width"), &t.page.width, true) ||
                    !length(QStringLiteral("height"), &t.page.height, true))
                    return std::nullopt;
                // Moves to the end of the page element. Without this the next
                // readNextStartElement() would meet that end tag, return false and end the loop
                // before the objects.
                r_.skipCurrentElement();
                continue;
            }
            // The page has already been handled by the continue above and does not count; the
            // 501st object is refused before its tag is looked at.
            if (t.objects.size() >= MaxObjects) return fail(QStringLiteral("more than 500 objects"));
            ReportObject o;
            if (name == QLatin1String("text")) {
                o.kind = ObjectKind::Text;
            } else if (name == QLatin1String("picture")) {
                o.kind = ObjectKind::Picture;
            } else if (name == QLatin1String("barcode")) {
                o.kind = ObjectKind::Barcode;
            } else {
                return fail(QStringLiteral("unknown element <%1>").arg(name.toString()));
            }
            // object() has already recorded the reason, so calling fail() again here would
            // overwrite it.
            if (!object(o)) return std::nullopt;
            t.objects.append(o);
        }
        if (r_.hasError()) return fail(r_.errorString());
        if (!havePage) return fail(QStringLiteral("no page"));
        return t;
    }

private:
    // Records the reason with the stream's current line, if the caller wants it. The nullopt
    // result lets read() return it directly; the bool helpers write "return fail(...), false",
    // where the comma drops the nullopt and yields false.
    std::nullopt_t fail(const QString &reason)
    {
        if (error_) *error_ = {file_, int(r_.lineNumber()), reason};
        return std::nullopt;
    }

    // Reads a required number in millimetres from the current element; a missing attribute fails
    // like a malformed one. With size set the range is above 0 up to 1000, otherwise -1000 to
    // 1000, so an object may start left of or above the page. *out changes only on success.
    bool length(const QString &key, double *out, bool size)
    {
        bool ok = false;
        const double v = r_.attributes().value(key).toDouble(&ok);
        // The isfinite test is needed for NaN, which would slip through the range comparisons
        // because they are all false for it.
        if (!ok || !std::isfinite(v) || v > MaxMm || (size ? v <= 0 : v < -MaxMm)) {
            fail(QStringLiteral("bad %1").arg(key));
            return false;
        }
        *out = v;
        return true;
    }

    // Reads an optional flag. A missing attribute succeeds and leaves *out alone, so the default
    // in ReportObject stands; anything but lowercase "true" or "false" fails, "1" included.
    bool flag(const QString &key, bool *out)
    {
        const auto a = r_.attributes();
        if (!a.hasAttribute(key)) return true;
        const auto v = a.value(key);
        if (v != QLatin1String("true") && v != QLatin1String("false")) {
            fail(QStringLiteral("bad %1").arg(key));
            return false;
        }
        *out = v == QLatin1String("true");
        return true;
    }

    // Fills o from the current element and leaves the stream on its end tag, as read()'s loop
    // needs. o.kind must be set beforehand, since it picks the attributes to check. Position and
    // size are required; the other attributes may be missing.
    bool object(ReportObject &o)
    {
        const auto a = r_.attributes();
        o.name = a.value(QLatin1String("name")).toString();
        if (!length(QStringLiteral("x"), &o.x, false) || !length(QStringLiteral("y"), &o.y, false) ||
            !length(QStringLiteral("width"), &o.width, true) || !length(QStringLiteral("height"), &o.height, true) ||
            !flag(QStringLiteral("visible"), &o.visible))
            return false;
        if (o.kind == ObjectKind::Text) {
            o.font = a.value(QLatin1String("font")).toString();
            if (a.hasAttribute(QLatin1String("size"))) {
                bool ok = false;
                o.size = a.value(QLatin1String("size")).toDouble(&ok);
                // Written as a negated range so that NaN is refused as well.
                if (!ok || !(o.size >= 1 && o.size <= 200)) return fail(QStringLiteral("bad size")), false;
            }
            const auto align = a.value(QLatin1String("align"));
            if (align.isEmpty() || align == QLatin1String("left")) {
                o.align = TextAlign::Left;
            } else if (align == QLatin1String("center")) {
                o.align = TextAlign::Center;
            } else if (align == QLatin1String("right")) {
                o.align = TextAlign::Right;
            } else {
                return fail(QStringLiteral("bad align")), false;
            }
            if (!flag(QStringLiteral("bold"), &o.bold) || !flag(QStringLiteral("italic"), &o.italic) ||
                !flag(QStringLiteral("wrap"), &o.wrap))
                return false;
        } else if (o.kind == ObjectKind::Picture) {
            const auto fit = a.value(QLatin1String("fit"));
            if (fit.isEmpty() || fit == QLatin1String("stretch")) {
                o.fit = PictureFit::Stretch;
            } else if (fit == QLatin1String("keep")) {
                o.fit = PictureFit::Keep;
            } else if (fit == QLatin1String("none")) {
                o.fit = PictureFit::None;
            } else {
                return fail(QStringLiteral("bad fit")), false;
            }
        } else {
            const auto type = a.value(QLatin1String("type"));
            // The type is checked but not kept, as ReportObject has no field for it; templateXml
            // writes "code128" back.
            if (!type.isEmpty() && type != QLatin1String("code128")) return fail(QStringLiteral("bad type")), false;
            if (!flag(QStringLiteral("text"), &o.humanReadable)) return false;
        }
        if (o.kind == ObjectKind::Picture) {
            r_.skipCurrentElement();
        } else {
            // Comes after the attribute checks because it advances to the end tag, where the
            // attributes are gone. A child element inside the content is an error.
            o.content = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (r_.hasError()) return fail(r_.errorString()), false;
            if (o.content.size() > MaxContent) return fail(QStringLiteral("content over 4000 characters")), false;
        }
        return true;
    }

    // Must stay declared before r_, which is initialised from it: members are built in declaration
    // order.
    QByteArray xml_;
    QString file_;
    // May be null; otherwise it belongs to the caller and must outlive the read.
    TemplateError *error_;
    QXmlStreamReader r_{xml_};
};

// Builds an object for the default templates. Font and size are set whatever the kind, but
// templateXml writes them for text only, so pictures and barcodes lose them on a save and reload.
ReportObject makeObject(ObjectKind kind, const QString &name, double x, double y, double w, double h,
                        const QString &content = {}, TextAlign align = TextAlign::Left)
{
    ReportObject o;
    o.kind = kind;
    o.name = name;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.content = content;
    o.font = QStringLiteral("宋体");
    o.size = 12;
    o.align = align;
    return o;
}

}  // namespace

// The pointer leads into objects, so adding or removing objects can invalidate it. On the default
// badge "Picture3" finds "picture3".
ReportObject *ReportTemplate::find(const QString &name)
{
    for (ReportObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

const ReportObject *ReportTemplate::find(const QString &name) const
{
    return const_cast<ReportTemplate *>(this)->find(name);
}

QString TemplateError::toString() const
{
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason);
}

std::optional<ReportTemplate> readTemplate(const QString &path, TemplateError *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = {path, 0, f.errorString()};
        return std::nullopt;
    }
    // Checked before readAll() so that an oversized file is not loaded into memory.
    if (f.size() > MaxFileBytes) {
        if (error) *error = {path, 0, QStringLiteral("file larger than 1 MiB")};
        return std::nullopt;
    }
    return parseTemplate(f.readAll(), path, error);
}

std::optional<ReportTemplate> parseTemplate(const QByteArray &xml, const QString &fileName, TemplateError *error)
{
    return Reader(xml, fileName, error).read();
}

// Builds the document without applying the Reader's caps. Attributes go to the element opened
// last, so each element's attributes must be written before its content or the next element.
QByteArray templateXml(const ReportTemplate &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("template"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("name"), t.page.name);
    w.writeAttribute(QStringLiteral("width"), number(t.page.width));
    w.writeAttribute(QStringLiteral("height"), number(t.page.height));
    for (const ReportObject &o : t.objects) {
        // Indexed by the enum's value, so the order must follow ObjectKind: Barcode is 2 and gives
        // "barcode". The aligns and fits tables below depend on TextAlign and PictureFit in the
        // same way.
        static const char *const tags[] = {"text", "picture", "barcode"};
        const QString tag = QLatin1String(tags[int(o.kind)]);
        if (o.kind == ObjectKind::Picture) {
            w.writeEmptyElement(tag);
        } else {
            w.writeStartElement(tag);
        }
        w.writeAttribute(QStringLiteral("name"), o.name);
        w.writeAttribute(QStringLiteral("x"), number(o.x));
        w.writeAttribute(QStringLiteral("y"), number(o.y));
        w.writeAttribute(QStringLiteral("width"), number(o.width));
        w.writeAttribute(QStringLiteral("height"), number(o.height));
        w.writeAttribute(QStringLiteral("visible"), boolText(o.visible));
        if (o.kind == ObjectKind::Text) {
            static const char *const aligns[] = {"left", "center", "right"};
            w.writeAttribute(QStringLiteral("font"), o.font);
            w.writeAttribute(QStringLiteral("size"), number(o.size));
            w.writeAttribute(QStringLiteral("bold"), boolText(o.bold));
            w.writeAttribute(QStringLiteral("italic"), boolText(o.italic));
            w.writeAttribute(QStringLiteral("align"), QLatin1String(aligns[int(o.align)]));
            w.writeAttribute(QStringLiteral("wrap"), boolText(o.wrap));
        } else if (o.kind == ObjectKind::Picture) {
            static const char *const fits[] = {"stretch", "keep", "none"};
            w.writeAttribute(QStringLiteral("fit"), QLatin1String(fits[int(o.fit)]));
        } else {
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("code128"));
            w.writeAttribute(QStringLiteral("text"), boolText(o.humanReadable));
        }
        // Pictures were written as empty elements and are already closed; an end tag for one would
        // close the template element instead.
        if (o.kind != ObjectKind::Picture) {
            w.writeCharacters(o.content);
            w.writeEndElement();
        }
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool writeTemplate(const ReportTemplate &t, const QString &path, QString *reason)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (reason) *reason = f.errorString();
        return false;
    }
    f.write(templateXml(t));
    // Also reports an error from the write above, since QSaveFile remembers it and then refuses to
    // commit.
    if (!f.commit()) {
        if (reason) *reason = f.errorString();
        return false;
    }
    return true;
}

ReportTemplate defaultTemplate(TemplateKind kind)
{
    ReportTemplate t;
    if (kind == TemplateKind::Badge) {
        t.page = {QStringLiteral("Page1"), 85, 100};
        // Covers the whole 85 x 100 page, so it has to stay first in the list to lie beneath the
        // rest.
        t.objects << makeObject(ObjectKind::Picture, QStringLiteral("picture3"), 0, 0, 85, 100)
                  << makeObject(ObjectKind::Picture, QStringLiteral("Picture1"), 5, 8, 25, 32)
                  << makeObject(ObjectKind::Picture, QStringLiteral("Picture2"), 55, 8, 25, 25);
        const QStringList captions{QStringLiteral("姓名："), QStringLiteral("工作单位："), QStringLiteral("职务："),
                                   QStringLiteral("备注："), QStringLiteral("学号：")};
        const QStringList fields{QStringLiteral("[Name]"), QStringLiteral("[Company]"), QStringLiteral("[Job]"),
                                 QStringLiteral("[Remark]"), QStringLiteral("[EmpNo]")};
        // Captions and fields pair up by index and must be equally long. Row i starts at 45 + 8i
        // and is 7 high: the last, i = 4, holds Memo9 and Memo10 and runs from 77 to 84, just
        // clear of the barcode at 86.
        for (int i = 0; i < captions.size(); ++i) {
            const double y = 45 + i * 8;
            t.objects << makeObject(ObjectKind::Text, QStringLiteral("Memo%1").arg(2 * i + 1), 5, y, 22, 7, captions[i],
                                    TextAlign::Right)
                      << makeObject(ObjectKind::Text, QStringLiteral("Memo%1").arg(2 * i + 2), 28, y, 52, 7, fields[i]);
        }
        t.objects << makeObject(ObjectKind::Barcode, QStringLiteral("BarCode1"), 15, 86, 55, 12,
                                QStringLiteral("[EmpNo]"));
    } else {
        t.page = {QStringLiteral("Page1"), 58, 60};
        // Rows are 8 high and 9 apart, with 3 mm left free on both sides of the 58 mm page; the
        // last ends at 38, above the barcode at 42.
        t.objects << makeObject(ObjectKind::Text, QStringLiteral("Memo1"), 3, 3, 52, 8, QStringLiteral("[Name]"))
                  << makeObject(ObjectKind::Text, QStringLiteral("Memo2"), 3, 12, 52, 8, QStringLiteral("[Company]"))
                  << makeObject(ObjectKind::Text, QStringLiteral("Memo3"), 3, 21, 52, 8, QStringLiteral("[Job]"))
                  << makeObject(ObjectKind::Text, QStringLiteral("Memo4"), 3, 30, 52, 8, QStringLiteral("[EmpNo]"))
                  << makeObject(ObjectKind::Barcode, QStringLiteral("BarCode1"), 4, 42, 50, 14,
                                QStringLiteral("[EmpNo]"));
    }
    return t;
}

void writeMissingTemplates(const QString &folder)
{
    const QDir dir(folder);
    const std::pair<TemplateKind, const char *> files[] = {{TemplateKind::Badge, BadgeTemplateFile},
                                                           {TemplateKind::Ticket, TicketTemplateFile}};
    for (const auto &[kind, name] : files) {
        const QString path = dir.filePath(QLatin1String(name));
        // Existence alone decides: a file that is present but unreadable as a template is kept
        // too.
        if (!QFileInfo::exists(path)) writeTemplate(defaultTemplate(kind), path);
    }
}

}  // namespace printing
