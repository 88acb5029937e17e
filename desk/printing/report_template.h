#pragma once
// The badge and ticket templates: one page and the objects drawn on it, in drawing order (later ones on
// top). Stored as XML, UTF-8, under the file names "PrintCard.fr3" and "PrintTicket.fr3" beside the
// program:
//
//   <template version="1">
//     <page name="Page1" width="85" height="100"/>
//     <text name=".." x=".." y=".." width=".." height=".." visible="true" font=".." size="10" bold="false"
//           italic="false" align="left|center|right" wrap="false">content with [Field] placeholders</text>
//     <picture name=".." x=".." y=".." width=".." height=".." visible="true" fit="stretch|keep|none"/>
//     <barcode name=".." x=".." y=".." width=".." height=".." visible="true" type="code128" text="true">[EmpNo]</barcode>
//   </template>
//
// Lengths are millimetres with "." decimals. A file in any other form is unreadable, with its reason.

#include <QList>
#include <QString>

#include <optional>

namespace printing {

enum class ObjectKind { Text, Picture, Barcode };
enum class TextAlign { Left, Center, Right };
enum class PictureFit { Stretch, Keep, None };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, width = 0, height = 0;  // mm
    bool visible = true;
    // Text and Barcode: the content, with [Name] [Company] [Job] [Remark] [EmpNo] placeholders.
    QString content;
    // Text.
    QString font;
    double size = 10;  // pt
    bool bold = false;
    bool italic = false;
    TextAlign align = TextAlign::Left;
    bool wrap = false;
    // Picture.
    PictureFit fit = PictureFit::Stretch;
    // Barcode: "code128" is the only type; humanReadable draws the text line under the bars.
    bool humanReadable = true;
};

struct ReportPage {
    QString name = QStringLiteral("Page1");
    double width = 85, height = 100;  // mm
};

struct ReportTemplate {
    ReportPage page;
    QList<ReportObject> objects;

    // The first object whose name equals name ignoring case; nullptr when there is none.
    ReportObject *find(const QString &name);
    const ReportObject *find(const QString &name) const;
};

// Why a template could not be read: the file and the line, and what was wrong.
struct TemplateError {
    QString file;
    int line = 0;
    QString reason;
    QString toString() const;  // "<file>:<line>: <reason>"
};

// Reads a template file; nullopt with error filled when it is missing or unreadable (see the caps in
// report_template.cpp: size, object count, lengths, font sizes, content length).
std::optional<ReportTemplate> readTemplate(const QString &path, TemplateError *error = nullptr);
std::optional<ReportTemplate> parseTemplate(const QByteArray &xml, const QString &fileName,
                                            TemplateError *error = nullptr);
// Writes atomically (QSaveFile); false with reason filled on failure, the old file left whole.
bool writeTemplate(const ReportTemplate &t, const QString &path, QString *reason = nullptr);
QByteArray templateXml(const ReportTemplate &t);

// The two templates and their built-in defaults.
enum class TemplateKind { Badge, Ticket };
inline constexpr const char *BadgeTemplateFile = "PrintCard.fr3";
inline constexpr const char *TicketTemplateFile = "PrintTicket.fr3";
ReportTemplate defaultTemplate(TemplateKind kind);
// Writes the default templates into folder where they are missing; never overwrites.
void writeMissingTemplates(const QString &folder);

}  // namespace printing
