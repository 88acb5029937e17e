// The template file: the built-in defaults and a hand-made file parse, every kind of bad input is
// refused with its reason and line, writing and reading give the same template, and names are found
// ignoring case with the first of equal names winning.

#include "printing/report_template.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace printing;

namespace {

QByteArray wrap(const QByteArray &objects, const QByteArray &page = R"(<page name="Page1" width="85" height="100"/>)")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template version=\"1\">\n" + page + "\n" + objects +
           "\n</template>\n";
}

std::string str(const QString &s)
{
    return s.toStdString();
}

}  // namespace

// Templates are compared through templateXml(), which turns each into text, so one comparison
// covers every attribute that is written out. The second half pins the content of the defaults
// themselves.
TEST(TemplateFile, DefaultsRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    for (TemplateKind kind : {TemplateKind::Badge, TemplateKind::Ticket}) {
        const ReportTemplate t = defaultTemplate(kind);
        // Both kinds use the same path, so the second pass also shows that writing replaces an
        // existing file.
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        QString reason;
        ASSERT_TRUE(writeTemplate(t, path, &reason)) << str(reason);
        TemplateError error;
        const auto back = readTemplate(path, &error);
        ASSERT_TRUE(back) << str(error.toString());
        EXPECT_EQ(templateXml(*back), templateXml(t));
        EXPECT_EQ(back->objects.size(), t.objects.size());
    }
    const ReportTemplate badge = defaultTemplate(TemplateKind::Badge);
    EXPECT_EQ(badge.page.width, 85);
    EXPECT_EQ(badge.page.height, 100);
    // The objects the program looks for, and the background beneath everything else.
    for (const char *name : {"Page1", "picture1", "picture2", "picture3", "BarCode1"}) {
        // Page1 is the page and not one of the objects, so its name is checked on `page` and
        // find() is not asked for it.
        if (QString::fromLatin1(name) == QStringLiteral("Page1")) {
            EXPECT_EQ(badge.page.name, QStringLiteral("Page1"));
            continue;
        }
        EXPECT_NE(badge.find(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(badge.objects.first().name, QStringLiteral("picture3"));
    EXPECT_EQ(badge.find(QStringLiteral("BarCode1"))->content, QStringLiteral("[EmpNo]"));
    QStringList captions, memos;
    for (const auto &o : badge.objects) {
        if (o.kind != ObjectKind::Text) continue;
        (o.align == TextAlign::Right ? captions : memos) << o.content;
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("姓名："), QStringLiteral("工作单位："), QStringLiteral("职务："),
                                     QStringLiteral("备注："), QStringLiteral("学号：")}));
    EXPECT_EQ(memos, QStringList({QStringLiteral("[Name]"), QStringLiteral("[Company]"), QStringLiteral("[Job]"),
                                  QStringLiteral("[Remark]"), QStringLiteral("[EmpNo]")}));
    const ReportTemplate ticket = defaultTemplate(TemplateKind::Ticket);
    EXPECT_EQ(ticket.page.width, 58);
    EXPECT_EQ(ticket.page.height, 60);
    EXPECT_NE(ticket.find(QStringLiteral("barcode1")), nullptr);
}

TEST(TemplateFile, HandMadeFileParsesEveryAttribute)
{
    // The first text spans two lines and has a negative y, which is allowed for a position though
    // not for a size. The two pictures have names that differ only in case, and the second leaves
    // out `fit` so that the default shows.
    const QByteArray xml = wrap(R"(<!-- a comment -->
<text name="Title" x="1.5" y="-2" width="40" height="8.25" visible="false" font="宋体" size="12.5" bold="true"
      italic="true" align="center" wrap="true">会议 [Name] &amp; [VIP]</text>
<picture name="Picture1" x="0" y="0" width="20" height="30" fit="none"/>
<picture name="picture1" x="1" y="1" width="2" height="3"/>
<barcode name="BarCode1" x="5" y="80" width="60" height="12" type="code128" text="false">[EmpNo]</barcode>)",
                                R"(<page name="Page1" width="85" height="54"/>)");
    TemplateError error;
    const auto t = parseTemplate(xml, QStringLiteral("hand.fr3"), &error);
    ASSERT_TRUE(t) << str(error.toString());
    EXPECT_EQ(t->page.width, 85);
    // 54 differs from the default badge's 100, so the height must have come from the file.
    EXPECT_EQ(t->page.height, 54);
    ASSERT_EQ(t->objects.size(), 4);
    const ReportObject &title = t->objects[0];
    EXPECT_EQ(title.kind, ObjectKind::Text);
    // Exact comparison of doubles works here because 1.5, 8.25 and 12.5 have exact binary forms; a
    // value such as 0.1 would depend on how the parser rounds.
    EXPECT_EQ(title.x, 1.5);
    EXPECT_EQ(title.y, -2);
    EXPECT_EQ(title.height, 8.25);
    EXPECT_FALSE(title.visible);
    EXPECT_EQ(title.font, QStringLiteral("宋体"));
    EXPECT_EQ(title.size, 12.5);
    EXPECT_TRUE(title.bold && title.italic && title.wrap);
    EXPECT_EQ(title.align, TextAlign::Center);
    // Parsing decodes the entity to a plain "&" but leaves the placeholders as they are; filling
    // them is the renderer's work.
    EXPECT_EQ(title.content, QStringLiteral("会议 [Name] & [VIP]"));
    EXPECT_EQ(t->objects[1].fit, PictureFit::None);
    EXPECT_EQ(t->objects[2].fit, PictureFit::Stretch);
    EXPECT_FALSE(t->objects[3].humanReadable);
    EXPECT_EQ(t->objects[3].kind, ObjectKind::Barcode);

    // Names are found ignoring case, and of two equal names the first wins.
    EXPECT_EQ(t->find(QStringLiteral("PICTURE1")), &t->objects[1]);
    EXPECT_EQ(t->find(QStringLiteral("barcode1")), &t->objects[3]);
    EXPECT_EQ(t->find(QStringLiteral("picture9")), nullptr);

    // And it survives a write and a read unchanged.
    const auto again = parseTemplate(templateXml(*t), QStringLiteral("again.fr3"), &error);
    ASSERT_TRUE(again) << str(error.toString());
    EXPECT_EQ(templateXml(*again), templateXml(*t));
    // The content holds a bare "&" by now, so this also proves that templateXml() escapes it
    // again; unescaped, it would make the XML malformed.
    EXPECT_EQ(again->objects[0].content, title.content);
}

TEST(TemplateFile, BadInputIsUnreadableWithItsReasonAndLine)
{
    const QByteArray manyObjects = [] {
        QByteArray o;
        // One object more than the 500 allowed. They all share a name, which is legal, so the
        // count is the only thing left to refuse.
        for (int i = 0; i < 501; ++i) o += "<picture name=\"p\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>\n";
        return o;
    }();
    // One character past the 4000 limit, inside an otherwise valid text object.
    const QByteArray longContent =
        "<text name=\"t\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">" + QByteArray(4001, 'a') + "</text>";
    struct Case {
        const char *why;
        QByteArray xml;
        const char *reasonPart;
        int line;  // 0: any line
    };
    const Case cases[] = {
        {"not XML", "just some text", "XML", 0},
        {"broken XML", wrap("<text name=\"a\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">x</txt>"), "XML", 4},
        {"another format (a FastReport file)", "<?xml version=\"1.0\"?>\n<TfrxReport Version=\"6\"/>", "template", 2},
        {"another version", "<template version=\"2\"><page width=\"1\" height=\"1\"/></template>", "版本", 1},
        {"a DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE template [<!ENTITY x \"y\">]>\n" + wrap(""), "DOCTYPE", 0},
        {"a legacy encoding", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<template version=\"1\"/>", "UTF-8", 1},
        {"no page", "<template version=\"1\"></template>", "page", 1},
        {"two pages", wrap("<page width=\"1\" height=\"1\"/>"), "page", 4},
        {"page width 0", wrap("", "<page name=\"Page1\" width=\"0\" height=\"100\"/>"), "width", 3},
        {"page height over 1000 mm", wrap("", "<page name=\"Page1\" width=\"85\" height=\"1000.5\"/>"), "height", 3},
        {"object width negative", wrap("<picture name=\"p\" x=\"0\" y=\"0\" width=\"-3\" height=\"1\"/>"), "width", 4},
        {"NaN", wrap("<picture name=\"p\" x=\"nan\" y=\"0\" width=\"3\" height=\"1\"/>"), "x", 4},
        {"infinity", wrap("<picture name=\"p\" x=\"0\" y=\"inf\" width=\"3\" height=\"1\"/>"), "y", 4},
        {"comma decimals", wrap("<picture name=\"p\" x=\"1,5\" y=\"0\" width=\"3\" height=\"1\"/>"), "x", 4},
        {"font size 0", wrap("<text name=\"t\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" size=\"0\">a</text>"), "字号",
         4},
        {"font size 201", wrap("<text name=\"t\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" size=\"201\">a</text>"),
         "字号", 4},
        {"content over 4000 characters", wrap(longContent), "4000", 0},
        {"over 500 objects", wrap(manyObjects), "500", 0},
        {"unknown element", wrap("<script name=\"s\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"), "script", 4},
        {"unknown attribute",
         wrap("<picture name=\"p\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" file=\"/etc/passwd\"/>"), "file", 4},
        {"unknown align", wrap("<text name=\"t\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" align=\"middle\">a</text>"),
         "align", 4},
        {"unknown fit", wrap("<picture name=\"p\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" fit=\"tile\"/>"), "fit", 4},
        {"unknown bar code type",
         wrap("<barcode name=\"b\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" type=\"ean13\">1</barcode>"), "条码", 4},
        {"bool not true/false", wrap("<picture name=\"p\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" visible=\"yes\"/>"),
         "visible", 4},
        {"missing size", wrap("<picture name=\"p\" x=\"0\" y=\"0\" width=\"1\"/>"), "height", 4},
        {"empty name", wrap("<picture name=\" \" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"), "名称", 4},
        {"markup inside a text", wrap("<text name=\"t\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">a<b>x</b></text>"),
         "元素", 4},
        {"content after the root", wrap("") + "<template version=\"1\"/>", "", 0},
    };
    for (const Case &c : cases) {
        TemplateError error;
        // The file name is only a label for the error; nothing is read from disk.
        const auto t = parseTemplate(c.xml, QStringLiteral("bad.fr3"), &error);
        EXPECT_FALSE(t) << c.why;
        EXPECT_FALSE(error.reason.isEmpty()) << c.why;
        // Only a part of the reason is compared, so the wording around it can change without
        // touching the table.
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reasonPart))) << c.why << ": " << str(error.reason);
        if (c.line) {
            EXPECT_EQ(error.line, c.line) << c.why << ": " << str(error.reason);
        }
        EXPECT_EQ(error.file, QStringLiteral("bad.fr3")) << c.why;
        // Built from the reported line and not from the table, so the "file:line: " prefix is
        // checked for the rows that accept any line as well.
        EXPECT_TRUE(error.toString().startsWith(QStringLiteral("bad.fr3:%1: ").arg(error.line))) << c.why;
    }
}

TEST(TemplateFile, FileLimitsAndMissingFiles)
{
    QTemporaryDir dir;
    TemplateError error;
    EXPECT_FALSE(readTemplate(dir.filePath(QStringLiteral("none.fr3")), &error));
    EXPECT_EQ(error.file, dir.filePath(QStringLiteral("none.fr3")));

    // Over 1 MiB: refused before it is parsed, even when the bytes would be a valid template.
    const QString big = dir.filePath(QStringLiteral("big.fr3"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The padding alone is 1,048,576 bytes, and the markup around it takes the file just over the
    // limit. It sits in an XML comment, which the parser accepts, so only the size can be the
    // reason.
    f.write(wrap("<!--" + QByteArray(1024 * 1024, ' ') + "-->"));
    // Closing flushes the buffered bytes, so readTemplate() sees the full size through its own
    // handle.
    f.close();
    EXPECT_FALSE(readTemplate(big, &error));
    EXPECT_TRUE(error.reason.contains(QStringLiteral("1 MiB"))) << str(error.reason);

    // A pipe in the file's place is refused without being opened (opening it would wait for a writer).
    const QString fifo = dir.filePath(QStringLiteral("fifo.fr3"));
    // If the type check were lost, the next read would block and the test would hang instead of
    // failing. mkfifo is a POSIX call, so this test needs such a platform.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readTemplate(fifo, &error));
    EXPECT_FALSE(readTemplate(dir.path(), &error));

    // A write into a folder that does not exist fails with a reason.
    QString reason;
    EXPECT_FALSE(
        writeTemplate(defaultTemplate(TemplateKind::Badge), dir.filePath(QStringLiteral("no/t.fr3")), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

TEST(TemplateFile, MissingDefaultsAreWrittenAndExistingFilesKept)
{
    QTemporaryDir dir;
    const QString ticket = dir.filePath(QString::fromLatin1(TicketTemplateFile));
    QFile f(ticket);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Deliberately not a valid template: the file's presence alone must protect it, whether or not
    // it can be parsed.
    f.write("edited by hand");
    f.close();

    writeMissingTemplates(dir.path());
    // Only the ticket file existed beforehand, so the badge file can only come from the call
    // above.
    const auto badge = readTemplate(dir.filePath(QString::fromLatin1(BadgeTemplateFile)));
    ASSERT_TRUE(badge);
    EXPECT_EQ(templateXml(*badge), templateXml(defaultTemplate(TemplateKind::Badge)));
    // Reopened to read the bytes from disk after the call, since the check is on what the file
    // holds now.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("edited by hand"));
}
