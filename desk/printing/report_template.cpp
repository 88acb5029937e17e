/*
 * Moves templates between files, XML and ReportTemplate, and builds the two default layouts.
 * Reading runs from readTemplate, which limits how much is read, through parseTemplate to a Parser
 * that walks the tokens forward once and yields either a complete template or the first failure
 * with its line. Writing runs from templateXml to writeTemplate, which replaces a file as a whole.
 * The reader is strict, and the writer keeps to the same rules: the page before the objects,
 * lower-case true and false, numbers with a decimal point.
 */
#include "printing/report_template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace printing {

namespace {

// A template is a page of a few dozen objects; anything far beyond these caps is not one of ours, and
// nothing is ever sized from the file past them.
constexpr qint64 MaxFileBytes = 1024 * 1024;
constexpr int MaxObjects = 500;
// The bound for page sides, for object sizes and, with either sign, for object positions.
constexpr double MaxLengthMm = 1000;
constexpr double MinFontPt = 1;
constexpr double MaxFontPt = 200;
// Counted in QString's UTF-16 units, as are the names, so a character outside the basic plane
// counts as two.
constexpr int MaxContentChars = 4000;
constexpr int MaxNameChars = 200;

QString msg(const char *s)
{
    return QString::fromUtf8(s);
}

// Reads one template; every failure names the line the reader stood on.
class Parser {
public:
    // Good for one run() only, because the stream reader moves forward and keeps its position.
    Parser(const QByteArray &xml, QString fileName) : r_(xml), file_(std::move(fileName)) {}

    std::optional<ReportTemplate> run(TemplateError *error)
    {
        // Filled locally and returned only on success, so a caller never gets a half-read
        // template.
        ReportTemplate t;
        if (parse(t)) return t;
        if (error) {
            error->file = file_;
            error->line = line_;
            error->reason = reason_;
        }
        return std::nullopt;
    }

private:
    bool fail(const QString &reason)
    {
        // The first reason wins. When next() refuses an encoding it records why and returns
        // Invalid; the caller then reports a general XML error, which must not replace the exact
        // reason or its line. Returning false lets callers write "return fail(...)".
        if (reason_.isEmpty()) {
            reason_ = reason;
            line_ = static_cast<int>(r_.lineNumber());
        }
        return false;
    }

    // The next token that matters: comments, blanks and processing instructions are passed over; a
    // document type is refused outright (no entities, no external references).
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto tok = r_.readNext();
            switch (tok) {
            case QXmlStreamReader::StartDocument: {
                // UTF-8 only: a declared legacy encoding is some other tool's file.
                const auto enc = r_.documentEncoding();
                // No declared encoding is fine and passes; the reader then works the encoding out
                // for itself.
                if (!enc.isEmpty() && enc.compare(u"UTF-8", Qt::CaseInsensitive) != 0 &&
                    enc.compare(u"UTF8", Qt::CaseInsensitive) != 0) {
                    fail(msg("模板应为 UTF-8 编码"));
                    return QXmlStreamReader::Invalid;
                }
                continue;
            }
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::Characters:
                // The indentation between elements arrives as blank text. Any other text is handed
                // to the caller, which decides whether it is an error.
                if (r_.isWhitespace()) continue;
                return tok;
            default:
                return tok;
            }
        }
    }

    // The reading methods each consume their element up to its end tag, so an end tag seen by this
    // loop can only be the root's. The page must come before the first object and may appear once.
    bool parse(ReportTemplate &t)
    {
        auto tok = next();
        if (tok == QXmlStreamReader::DTD) return fail(msg("不允许文档类型声明（DOCTYPE）"));
        if (tok == QXmlStreamReader::Invalid) return fail(msg("不是 XML 文件：") + r_.errorString());
        if (tok != QXmlStreamReader::StartElement || r_.name() != u"template")
            return fail(msg("不是胸卡模板（根元素应为 template）"));
        // Checked before the version is compared, so an unknown attribute on the root is reported
        // first.
        if (!checkAttributes({u"version"})) return false;
        if (r_.attributes().value(QLatin1String("version")) != u"1") return fail(msg("不支持的模板版本"));

        bool havePage = false;
        for (;;) {
            tok = next();
            if (tok == QXmlStreamReader::EndElement) break;
            if (tok == QXmlStreamReader::Invalid) return fail(msg("XML 错误：") + r_.errorString());
            if (tok == QXmlStreamReader::DTD) return fail(msg("不允许文档类型声明（DOCTYPE）"));
            if (tok != QXmlStreamReader::StartElement) return fail(msg("模板中有多余的文字"));
            const auto name = r_.name();
            if (name == u"page") {
                if (havePage) return fail(msg("模板只能有一个 page"));
                if (!t.objects.isEmpty()) return fail(msg("page 应在所有对象之前"));
                if (!readPage(t.page)) return false;
                havePage = true;
                continue;
            }
            // Starts from the structure's defaults; an optional attribute that is absent leaves
            // them in place.
            ReportObject o;
            if (name == u"text") {
                o.kind = ObjectKind::Text;
            } else if (name == u"picture") {
                o.kind = ObjectKind::Picture;
            } else if (name == u"barcode") {
                o.kind = ObjectKind::Barcode;
            } else {
                return fail(msg("未知的元素：") + name.toString().left(MaxNameChars));
            }
            if (!havePage) return fail(msg("缺少 page"));
            // Tested before the object is read: the 500th is still accepted and the 501st ends the
            // parse.
            if (t.objects.size() >= MaxObjects) return fail(msg("对象超过 %1 个").arg(MaxObjects));
            if (!readObject(o)) return false;
            t.objects.append(o);
        }
        if (!havePage) return fail(msg("缺少 page"));
        // Nothing may follow the root element.
        tok = next();
        if (tok == QXmlStreamReader::Invalid) return fail(msg("XML 错误：") + r_.errorString());
        // Comments and blanks after the root are passed over by next(), so only real content is
        // refused here.
        if (tok != QXmlStreamReader::EndDocument) return fail(msg("模板之后还有内容"));
        return true;
    }

    // Refusing unknown names means a misspelt optional attribute is reported, where it would
    // otherwise quietly leave the default in force. The reader must stand on the start tag, as its
    // attributes are gone after the next token.
    bool checkAttributes(std::initializer_list<QStringView> allowed)
    {
        for (const auto &a : r_.attributes()) {
            bool known = false;
            for (const auto &k : allowed) known = known || a.name() == k;
            if (!known) return fail(msg("未知的属性：") + a.name().toString().left(MaxNameChars));
        }
        return true;
    }

    // An absent optional attribute leaves "out" as it was, and so does a failure. With "positive"
    // the range is above 0 up to 1000, for sizes; without it -1000 to 1000, so a position may be 0
    // or lie off the page.
    bool readLength(const char *attr, double &out, bool required, bool positive)
    {
        const auto attrs = r_.attributes();
        if (!attrs.hasAttribute(QLatin1String(attr))) {
            if (required) return fail(msg("缺少属性：") + QString::fromLatin1(attr));
            return true;
        }
        bool ok = false;
        // The C locale makes "6.5" read the same whatever language the system is set to.
        const double v = QLocale::c().toDouble(attrs.value(QLatin1String(attr)).trimmed(), &ok);
        // The conversion accepts words such as "inf" and "nan", which the range checks are not
        // meant to deal with, so they are turned away here.
        if (!ok || !std::isfinite(v)) return fail(msg("属性 %1 不是数字").arg(QString::fromLatin1(attr)));
        if (positive && (v <= 0 || v > MaxLengthMm))
            return fail(msg("属性 %1 超出范围（0-1000 毫米）").arg(QString::fromLatin1(attr)));
        if (!positive && std::abs(v) > MaxLengthMm)
            return fail(msg("属性 %1 超出范围（-1000-1000 毫米）").arg(QString::fromLatin1(attr)));
        out = v;
        return true;
    }

    // Only the exact lower-case words count: "True" or "1" is an error, and an absent attribute
    // keeps the default.
    bool readBool(const char *attr, bool &out)
    {
        const auto attrs = r_.attributes();
        if (!attrs.hasAttribute(QLatin1String(attr))) return true;
        const auto v = attrs.value(QLatin1String(attr));
        if (v == u"true") {
            out = true;
        } else if (v == u"false") {
            out = false;
        } else {
            return fail(msg("属性 %1 应为 true 或 false").arg(QString::fromLatin1(attr)));
        }
        return true;
    }

    bool readName(QString &out, bool required)
    {
        const auto attrs = r_.attributes();
        if (!attrs.hasAttribute(QLatin1String("name"))) {
            if (required) return fail(msg("缺少属性：name"));
            return true;
        }
        const QString v = attrs.value(QLatin1String("name")).toString();
        // Blanks are trimmed only for this test. The name is stored as written, so " A " keeps its
        // blanks and is not found as "A".
        if (v.trimmed().isEmpty()) return fail(msg("名称为空"));
        if (v.size() > MaxNameChars) return fail(msg("名称过长"));
        out = v;
        return true;
    }

    bool readPage(ReportPage &p)
    {
        if (!checkAttributes({u"name", u"width", u"height"})) return false;
        if (!readName(p.name, false)) return false;
        // Both sides are read while the reader still stands on the start tag; endOfEmptyElement()
        // then moves it on.
        if (!readLength("width", p.width, true, true) || !readLength("height", p.height, true, true)) return false;
        return endOfEmptyElement();
    }

    // Goes through next(), so blanks and comments between the tags are allowed while text or a
    // child element is not. On success the reader stands on the end tag.
    bool endOfEmptyElement()
    {
        const auto tok = next();
        if (tok == QXmlStreamReader::Invalid) return fail(msg("XML 错误：") + r_.errorString());
        if (tok != QXmlStreamReader::EndElement) return fail(msg("元素 %1 不能有内容").arg(r_.name().toString()));
        return true;
    }

    // Expects o.kind to be set already, since it decides which attributes are allowed. Attributes
    // are taken first and content last, because reading the content moves the reader off the start
    // tag.
    bool readObject(ReportObject &o)
    {
        bool ok = false;
        switch (o.kind) {
        case ObjectKind::Text:
            ok = checkAttributes({u"name", u"x", u"y", u"width", u"height", u"visible", u"font", u"size", u"bold",
                                  u"italic", u"align", u"wrap"});
            break;
        case ObjectKind::Picture:
            ok = checkAttributes({u"name", u"x", u"y", u"width", u"height", u"visible", u"fit"});
            break;
        case ObjectKind::Barcode:
            ok = checkAttributes({u"name", u"x", u"y", u"width", u"height", u"visible", u"type", u"text"});
            break;
        }
        // checkAttributes has already recorded the reason, so only the result is passed on.
        if (!ok) return false;
        if (!readName(o.name, true)) return false;
        if (!readLength("x", o.x, true, false) || !readLength("y", o.y, true, false) ||
            !readLength("width", o.width, true, true) || !readLength("height", o.height, true, true))
            return false;
        if (!readBool("visible", o.visible)) return false;
        const auto attrs = r_.attributes();

        if (o.kind == ObjectKind::Text) {
            if (attrs.hasAttribute(QLatin1String("font"))) {
                o.font = attrs.value(QLatin1String("font")).toString();
                if (o.font.size() > MaxNameChars) return fail(msg("字体名称过长"));
            }
            if (attrs.hasAttribute(QLatin1String("size"))) {
                const double v = QLocale::c().toDouble(attrs.value(QLatin1String("size")).trimmed(), &ok);
                if (!ok || !std::isfinite(v)) return fail(msg("属性 size 不是数字"));
                if (v < MinFontPt || v > MaxFontPt) return fail(msg("字号超出范围（1-200）"));
                // Assigned only after both checks; a template without a size keeps the structure's
                // default.
                o.size = v;
            }
            if (!readBool("bold", o.bold) || !readBool("italic", o.italic) || !readBool("wrap", o.wrap)) return false;
            if (attrs.hasAttribute(QLatin1String("align"))) {
                const auto a = attrs.value(QLatin1String("align"));
                if (a == u"left") {
                    o.align = TextAlign::Left;
                } else if (a == u"center") {
                    o.align = TextAlign::Center;
                } else if (a == u"right") {
                    o.align = TextAlign::Right;
                } else {
                    return fail(msg("属性 align 应为 left、center 或 right"));
                }
            }
        } else if (o.kind == ObjectKind::Picture) {
            if (attrs.hasAttribute(QLatin1String("fit"))) {
                const auto f = attrs.value(QLatin1String("fit"));
                if (f == u"stretch") {
                    o.fit = PictureFit::Stretch;
                } else if (f == u"keep") {
                    o.fit = PictureFit::Keep;
                } else if (f == u"none") {
                    o.fit = PictureFit::None;
                } else {
                    return fail(msg("属性 fit 应为 stretch、keep 或 none"));
                }
            }
            // A picture has no content and ends here; text and bar codes go on to the loop below.
            return endOfEmptyElement();
        } else {
            // An absent type is taken as code128, the only one accepted.
            if (attrs.hasAttribute(QLatin1String("type")) && attrs.value(QLatin1String("type")) != u"code128")
                return fail(msg("不支持的条码类型"));
            if (!readBool("text", o.humanReadable)) return false;
        }

        // Text and bar code: the content, plain characters only.
        QString content;
        // Uses readNext() directly, because next() drops blank pieces, and blanks belong to the
        // content. A comment splits the text into several pieces, which are joined again here.
        for (;;) {
            const auto tok = r_.readNext();
            if (tok == QXmlStreamReader::Characters) {
                content += r_.text();
                // Checked after each piece, so an overlong text is given up as soon as it passes
                // the cap.
                if (content.size() > MaxContentChars) return fail(msg("内容超过 %1 个字符").arg(MaxContentChars));
            } else if (tok == QXmlStreamReader::Comment || tok == QXmlStreamReader::ProcessingInstruction) {
                continue;
            } else if (tok == QXmlStreamReader::EndElement) {
                break;
            } else if (tok == QXmlStreamReader::Invalid) {
                return fail(msg("XML 错误：") + r_.errorString());
            } else {
                return fail(msg("内容中不能有元素"));
            }
        }
        o.content = content;
        return true;
    }

    QXmlStreamReader r_;
    QString file_;
    QString reason_;
    int line_ = 0;
};

// The fewest digits that read back as the same value: 6.5 is written as "6.5", with a point in any
// locale. Sizes therefore survive repeated reading and writing unchanged.
QString number(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// XML 1.0 cannot hold most C0 controls; they never belong in a template's text anyway.
QString xmlSafe(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        // These two code points are not allowed in XML 1.0 either; a reader would reject the whole
        // document because of them.
        if (u == 0xFFFE || u == 0xFFFF) continue;
        out.append(c);
    }
    return out;
}

// Must directly follow the start of an element: the writer takes attributes only until the element
// gets content.
void writeCommon(QXmlStreamWriter &w, const ReportObject &o)
{
    w.writeAttribute(QStringLiteral("name"), xmlSafe(o.name));
    w.writeAttribute(QStringLiteral("x"), number(o.x));
    w.writeAttribute(QStringLiteral("y"), number(o.y));
    w.writeAttribute(QStringLiteral("width"), number(o.width));
    w.writeAttribute(QStringLiteral("height"), number(o.height));
    w.writeAttribute(QStringLiteral("visible"), boolText(o.visible));
}

}  // namespace

// Returns the first of equal names, ignoring case, as a pointer into the object list. It must not
// be kept across a change to that list.
ReportObject *ReportTemplate::find(const QString &name)
{
    for (auto &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

const ReportObject *ReportTemplate::find(const QString &name) const
{
    for (const auto &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

QString TemplateError::toString() const
{
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason);
}

// The size is checked before the parser sees a byte. The file name is used only in error reports,
// and "error" may be null.
std::optional<ReportTemplate> parseTemplate(const QByteArray &xml, const QString &fileName, TemplateError *error)
{
    if (xml.size() > MaxFileBytes) {
        if (error) *error = TemplateError{fileName, 0, QStringLiteral("模板文件超过 1 MiB")};
        return std::nullopt;
    }
    return Parser(xml, fileName).run(error);
}

std::optional<ReportTemplate> readTemplate(const QString &path, TemplateError *error)
{
    // Only a plain file: opening a pipe or a device planted in the template's place could block the
    // print, and with it the sign-in, for good.
    const QFileInfo info(path);
    // A path where nothing exists passes this test and fails at open() below, which supplies the
    // system's reason.
    if (info.exists() && !info.isFile()) {
        if (error) *error = TemplateError{path, 0, QStringLiteral("模板不是普通文件")};
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = TemplateError{path, 0, QStringLiteral("无法打开模板文件：") + f.errorString()};
        return std::nullopt;
    }
    // Read one byte past the cap, so a large file (or an endless device) is never read whole.
    const QByteArray bytes = f.read(MaxFileBytes + 1);
    // The extra byte is what makes parseTemplate refuse the file: exactly 1 MiB passes, and one
    // byte more is over the cap even though the rest was not read.
    return parseTemplate(bytes, path, error);
}

// Writes the attributes out even where they equal the defaults, so whoever edits the file can see
// what may be set. The page comes before the objects because the parser insists on that order.
QByteArray templateXml(const ReportTemplate &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The line breaks and indents this puts between elements are blank text, which the parser's
    // next() skips.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("template"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("name"), xmlSafe(t.page.name));
    w.writeAttribute(QStringLiteral("width"), number(t.page.width));
    w.writeAttribute(QStringLiteral("height"), number(t.page.height));
    for (const ReportObject &o : t.objects) {
        switch (o.kind) {
        case ObjectKind::Text:
            w.writeStartElement(QStringLiteral("text"));
            writeCommon(w, o);
            w.writeAttribute(QStringLiteral("font"), xmlSafe(o.font));
            w.writeAttribute(QStringLiteral("size"), number(o.size));
            w.writeAttribute(QStringLiteral("bold"), boolText(o.bold));
            w.writeAttribute(QStringLiteral("italic"), boolText(o.italic));
            w.writeAttribute(QStringLiteral("align"), o.align == TextAlign::Left     ? QStringLiteral("left")
                                                      : o.align == TextAlign::Center ? QStringLiteral("center")
                                                                                     : QStringLiteral("right"));
            w.writeAttribute(QStringLiteral("wrap"), boolText(o.wrap));
            // The writer escapes "<" and "&" itself; xmlSafe only removes characters that XML
            // cannot carry even when escaped.
            w.writeCharacters(xmlSafe(o.content));
            w.writeEndElement();
            break;
        case ObjectKind::Picture:
            w.writeEmptyElement(QStringLiteral("picture"));
            writeCommon(w, o);
            w.writeAttribute(QStringLiteral("fit"), o.fit == PictureFit::Stretch ? QStringLiteral("stretch")
                                                    : o.fit == PictureFit::Keep  ? QStringLiteral("keep")
                                                                                 : QStringLiteral("none"));
            break;
        case ObjectKind::Barcode:
            w.writeStartElement(QStringLiteral("barcode"));
            writeCommon(w, o);
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("code128"));
            w.writeAttribute(QStringLiteral("text"), boolText(o.humanReadable));
            w.writeCharacters(xmlSafe(o.content));
            w.writeEndElement();
            break;
        }
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the way
// leaves an existing template as it was. "reason" may be null and is set only on failure.
bool writeTemplate(const ReportTemplate &t, const QString &path, QString *reason)
{
    const QByteArray bytes = templateXml(t);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (reason) *reason = f.errorString();
        return false;
    }
    // A short write, on a full disk for instance, must not be committed, or a cut-off template
    // would take the place of the old one.
    if (f.write(bytes) != bytes.size()) {
        if (reason) *reason = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (reason) *reason = f.errorString();
        return false;
    }
    return true;
}

namespace {

// Wrapping, italics and visibility are not set here and keep the structure's defaults; positions
// and sizes are in mm, the font size in points.
ReportObject text(const char *name, double x, double y, double w, double h, const char *content, double size,
                  TextAlign align = TextAlign::Left, bool bold = false)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = QString::fromUtf8(name);
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.content = QString::fromUtf8(content);
    o.font = QStringLiteral("微软雅黑");
    o.size = size;
    o.align = align;
    o.bold = bold;
    return o;
}

ReportObject picture(const char *name, double x, double y, double w, double h, PictureFit fit)
{
    ReportObject o;
    o.kind = ObjectKind::Picture;
    o.name = QString::fromUtf8(name);
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.fit = fit;
    return o;
}

// Name and content are fixed, since each default layout has one bar code and it shows the employee
// number placeholder.
ReportObject barcode(double x, double y, double w, double h)
{
    ReportObject o;
    o.kind = ObjectKind::Barcode;
    o.name = QStringLiteral("BarCode1");
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.content = QStringLiteral("[EmpNo]");
    o.humanReadable = true;
    return o;
}

}  // namespace

ReportTemplate defaultTemplate(TemplateKind kind)
{
    ReportTemplate t;
    if (kind == TemplateKind::Badge) {
        t.page = ReportPage{QStringLiteral("Page1"), 85, 100};
        // The background first, so everything else lies on it.
        t.objects << picture("picture3", 0, 0, 85, 100, PictureFit::Stretch);
        // Names are looked up without regard to case, so "Picture1" here answers to "picture1" as
        // well.
        t.objects << picture("Picture1", 6, 8, 27, 36, PictureFit::Keep);
        t.objects << picture("Picture2", 52, 8, 27, 27, PictureFit::Keep);
        const char *captions[] = {"姓名：", "工作单位：", "职务：", "备注：", "学号："};
        const char *memos[] = {"[Name]", "[Company]", "[Job]", "[Remark]", "[EmpNo]"};
        const char *captionNames[] = {"CaptionName", "CaptionCompany", "CaptionJob", "CaptionRemark", "CaptionEmpNo"};
        const char *memoNames[] = {"MemoName", "MemoCompany", "MemoJob", "MemoRemark", "MemoEmpNo"};
        // The four arrays run in step, so a new row needs an entry in each and a higher count
        // here. The rows start at 48, 55, 62, 69 and 76 mm; the last ends at 82.5, clear of the
        // bar code at 85.
        for (int i = 0; i < 5; ++i) {
            const double y = 48 + i * 7;
            // The caption ends at 27 mm, where its value begins, and is right-aligned so that the
            // two meet.
            t.objects << text(captionNames[i], 3, y, 24, 6.5, captions[i], 10, TextAlign::Right);
            t.objects << text(memoNames[i], 27, y, 55, 6.5, memos[i], i == 0 ? 13 : 10, TextAlign::Left, i == 0);
        }
        // Centred on the page: 12.5 mm on either side of 60 makes up the 85. It ends at 97 of the
        // 100 mm.
        t.objects << barcode(12.5, 85, 60, 12);
    } else {
        t.page = ReportPage{QStringLiteral("Page1"), 58, 60};
        // The rows are 52 mm wide with 3 mm on each side of the 58 mm page; the last one ends at
        // 36 mm, above the bar code at 40.
        t.objects << text("MemoName", 3, 3, 52, 9, "[Name]", 16, TextAlign::Center, true);
        t.objects << text("MemoCompany", 3, 13, 52, 7, "[Company]", 10, TextAlign::Center);
        t.objects << text("MemoJob", 3, 21, 52, 7, "[Job]", 10, TextAlign::Center);
        t.objects << text("MemoEmpNo", 3, 29, 52, 7, "[EmpNo]", 10, TextAlign::Center);
        t.objects << barcode(4, 40, 50, 16);
    }
    return t;
}

void writeMissingTemplates(const QString &folder)
{
    const QDir dir(folder);
    const std::pair<TemplateKind, const char *> files[] = {{TemplateKind::Badge, BadgeTemplateFile},
                                                           {TemplateKind::Ticket, TicketTemplateFile}};
    for (const auto &[kind, file] : files) {
        const QString path = dir.filePath(QString::fromLatin1(file));
        // Anything in the file's place, a dangling link included, is the user's and stays.
        const QFileInfo there(path);
        // exists() follows a link and is false for one that leads nowhere, so isSymLink() has to
        // be asked as well.
        if (there.exists() || there.isSymLink()) continue;
        // A failed write does not stop the loop, so the other template still gets its turn.
        writeTemplate(defaultTemplate(kind), path);
    }
}

}  // namespace printing
