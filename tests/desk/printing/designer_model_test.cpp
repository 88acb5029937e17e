// The designer's model without widgets: edits saved and read back unchanged, the refusal table (numbers,
// names, contents), adding, moving and deleting, the modified flag, and a save that cannot be written.

#include "designer_fixture.h"
#include "printing/template_designer_model.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace printing;

namespace {

// Lists the object names in index order, so one comparison checks both which objects are present
// and how they are ordered after adds, moves and removals.
QStringList names(const TemplateDesignerModel &m)
{
    QStringList out;
    for (int i = 0; i < m.objectCount(); ++i) out << m.object(i).name;
    return out;
}

// The edits go in through the model's own calls, save writes them, and readTemplate reads the file
// on its own. The result is compared with what the model holds after its checks, not with the
// literals below.
TEST(DesignerModel, EditsSaveAndReadBackTheSame)
{
    TemplateDesignerModel m;
    m.setTemplate(designertest::sampleTemplate());
    ASSERT_EQ(m.setPageSize(85.5, 54), QString());

    // addObject returns the index of the new object. The sample holds three objects, so the text
    // gets 3, the picture 4 and the bar code 5.
    const int text = m.addObject(ObjectKind::Text);
    ReportObject o = m.object(text);
    o.name = QStringLiteral("座位");
    o.x = 12.25;
    o.y = 30;
    o.width = 60.5;
    o.height = 9;
    // Angle brackets, an ampersand, quotes and a line break all mean something in XML, so they
    // come back unchanged when the writer escapes them and the reader undoes it.
    o.content = QStringLiteral("座位：[Seat] <b>&\"x\"</b>\n第二行 [name]");
    o.font = QStringLiteral("黑体");
    o.size = 10.5;
    o.bold = true;
    o.italic = true;
    o.align = TextAlign::Center;
    o.wrap = true;
    o.visible = false;
    ASSERT_EQ(m.setObject(text, o), QString());

    const int pic = m.addObject(ObjectKind::Picture);
    o = m.object(pic);
    o.fit = PictureFit::Keep;
    // 1000 mm is the largest size accepted, and 0.5 shows that a side below one millimetre is
    // accepted too.
    o.width = 1000;
    o.height = 0.5;
    ASSERT_EQ(m.setObject(pic, o), QString());

    const int bar = m.addObject(ObjectKind::Barcode);
    o = m.object(bar);
    o.content = QStringLiteral("A-[EmpNo]");
    o.humanReadable = false;
    ASSERT_EQ(m.setObject(bar, o), QString());
    // The bar code changes places with the picture before it, 5 to 4, so the saved order differs
    // from the order of creation. The index in bar is stale from here on.
    ASSERT_TRUE(m.moveUp(bar));

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QLatin1String(TicketTemplateFile));
    QString message;
    ASSERT_TRUE(m.save(path, &message)) << message.toStdString();
    EXPECT_FALSE(m.isModified());

    TemplateError error;
    const auto read = readTemplate(path, &error);
    // The result is dereferenced below, so a failed read has to end the test here, with the
    // reader's own error as the message.
    ASSERT_TRUE(read) << error.toString().toStdString();
    designertest::expectSameTemplate(m.reportTemplate(), *read);
    // The sample already uses Picture1, so the added picture was named Picture2. It is last
    // because the bar code moved up past it.
    EXPECT_EQ(read->objects.last().name, QStringLiteral("Picture2"));
}

// Each row: what is edited, and the refusal expected ("" when accepted). A refused edit leaves the
// template and the modified flag as they were.
TEST(DesignerModel, RefusesWhatTheFileCannotHold)
{
    // NaN compares false with every number, so a check written as "too small or too large" would
    // let it through. The NaN rows hold the model to refusing it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The edit is a std::function because some of the lambdas capture nan or inf and so cannot be
    // plain function pointers.
    struct Row {
        const char *why;
        std::function<void(ReportObject &)> edit;
        QString refusal;
    };
    // setObject returns the text shown to the user and an empty string for success, so the rows
    // compare whole messages and a refusal for the wrong reason fails as well.
    const QString size = QStringLiteral("宽度和高度须大于 0 且不超过 1000 毫米！");
    const QString place = QStringLiteral("位置须在 0 到 1000 毫米之间！");
    const QString font = QStringLiteral("字号须在 1 到 200 之间！");
    const QString content = QStringLiteral("内容不能超过 4000 个字符！");
    // The limits are tried from both sides. A width of 0.004 is above zero yet refused because it
    // would round away, while 1000.01 is not rounded down to an accepted 1000. Length counts
    // UTF-16 units: one emoji takes two, so 2001 of them make 4002, over the 4000 allowed.
    const Row rows[] = {
        {"zero width", [](ReportObject &o) { o.width = 0; }, size},
        {"negative height", [](ReportObject &o) { o.height = -1; }, size},
        {"width over 1000 mm", [](ReportObject &o) { o.width = 1000.01; }, size},
        {"a width that rounds to nothing", [](ReportObject &o) { o.width = 0.004; }, size},
        {"NaN height", [nan](ReportObject &o) { o.height = nan; }, size},
        {"infinite width", [inf](ReportObject &o) { o.width = inf; }, size},
        {"width of exactly 1000 mm", [](ReportObject &o) { o.width = 1000; }, QString()},
        {"negative x", [](ReportObject &o) { o.x = -0.5; }, place},
        {"y past 1000 mm", [](ReportObject &o) { o.y = 1001; }, place},
        {"NaN x", [nan](ReportObject &o) { o.x = nan; }, place},
        {"font size 0", [](ReportObject &o) { o.size = 0; }, font},
        {"font size 0.9", [](ReportObject &o) { o.size = 0.9; }, font},
        {"font size 201", [](ReportObject &o) { o.size = 201; }, font},
        {"font size NaN", [nan](ReportObject &o) { o.size = nan; }, font},
        {"font sizes 1 and 200 are the ends", [](ReportObject &o) { o.size = 200; }, QString()},
        {"content of 4001 characters", [](ReportObject &o) { o.content = QString(4001, QLatin1Char('x')); }, content},
        {"content of 4000 characters", [](ReportObject &o) { o.content = QString(4000, QLatin1Char('x')); }, QString()},
        {"2000 emoji count as 4000", [](ReportObject &o) { o.content = QString::fromUtf8("😀").repeated(2001); },
         content},
        {"empty name", [](ReportObject &o) { o.name.clear(); }, QStringLiteral("对象名称不能为空！")},
        {"name of blanks and controls", [](ReportObject &o) { o.name = QStringLiteral("  \x01\x1b "); },
         QStringLiteral("对象名称不能为空！")},
        {"another object's name in other case", [](ReportObject &o) { o.name = QStringLiteral("BARCODE1"); },
         QStringLiteral("对象名称“BarCode1”已被使用！")},
        {"the same name in other case is its own", [](ReportObject &o) { o.name = QStringLiteral("MEMO1"); },
         QString()},
        {"name of 101 characters", [](ReportObject &o) { o.name = QString(101, QLatin1Char('n')); },
         QStringLiteral("对象名称不能超过 100 个字符！")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // Each row gets a new model, since an accepted edit sets the modified flag and would spoil
        // the check of the next row.
        TemplateDesignerModel m;
        m.setTemplate(designertest::sampleTemplate());
        // This is a copy, so it still holds the old values if a refused edit wrongly changes the
        // model.
        const ReportTemplate before = m.reportTemplate();
        // The name rows depend on object 0 being Memo1: MEMO1 must be its own name in other case,
        // and BARCODE1 must belong to another object.
        ASSERT_EQ(m.object(0).name, QStringLiteral("Memo1"));
        ReportObject o = m.object(0);
        row.edit(o);
        EXPECT_EQ(m.setObject(0, o), row.refusal);
        // Each accepted row really changes a value, such as the width from 60 to 1000 or Memo1 to
        // MEMO1, so accepted and modified must agree.
        EXPECT_EQ(m.isModified(), row.refusal.isEmpty());
        if (!row.refusal.isEmpty()) designertest::expectSameTemplate(m.reportTemplate(), before);
    }
}

TEST(DesignerModel, PageSizeRefusedOutsideTheLimits)
{
    TemplateDesignerModel m;
    m.setTemplate(designertest::sampleTemplate());
    const QString refusal = QStringLiteral("纸张宽度和高度须大于 0 且不超过 1000 毫米！");
    EXPECT_EQ(m.setPageSize(0, 100), refusal);
    EXPECT_EQ(m.setPageSize(85, 1000.5), refusal);
    EXPECT_EQ(m.setPageSize(std::nan(""), 100), refusal);
    // Checked before the accepted size below sets the flag, so it covers all three refusals.
    EXPECT_FALSE(m.isModified());
    EXPECT_EQ(m.setPageSize(85, 54), QString());
    EXPECT_DOUBLE_EQ(m.reportTemplate().page.height, 54);
    EXPECT_TRUE(m.isModified());

    // The badge's paper settings are no edit, and sizes outside 1-1000 leave the template's own.
    TemplateDesignerModel paper;
    // A second model is needed because the first is already modified, which would hide a flag
    // wrongly set by applyPaperSize.
    paper.setTemplate(designertest::sampleTemplate());
    EXPECT_FALSE(paper.applyPaperSize(0, 100));
    EXPECT_FALSE(paper.applyPaperSize(85, 1001));
    // The second refused call had a valid width of 85 with a bad height, and the page still has
    // its own size.
    EXPECT_DOUBLE_EQ(paper.reportTemplate().page.width, 85);
    EXPECT_TRUE(paper.applyPaperSize(90, 54));
    EXPECT_DOUBLE_EQ(paper.reportTemplate().page.width, 90);
    EXPECT_DOUBLE_EQ(paper.reportTemplate().page.height, 54);
    // Both sides were replaced by 90 and 54, yet the flag stays clear, unlike after setPageSize.
    EXPECT_FALSE(paper.isModified());
}

// Names, contents and fonts are cleaned by setObject rather than refused, so the caller has to
// read the object back to see what was stored.
TEST(DesignerModel, TypedTextsLoseTheirControls)
{
    TemplateDesignerModel m;
    m.setTemplate(designertest::sampleTemplate());
    ReportObject o = m.object(0);
    o.name = QStringLiteral(" Na\x1bme\x7f ");
    // The length is given because the text holds a NUL, where a plain C string would end. The 12
    // bytes take in the literal's closing NUL, which is dropped like the other one.
    o.content = QString::fromUtf8("a\0b\x01\tc\r\nd\re", 12);
    o.font = QStringLiteral("宋\x07体");
    ASSERT_EQ(m.setObject(0, o), QString());
    EXPECT_EQ(m.object(0).name, QStringLiteral("Name"));
    // The tab stays, CR LF becomes one line feed, a lone CR becomes a line feed too, and the
    // remaining controls vanish.
    EXPECT_EQ(m.object(0).content, QStringLiteral("ab\tc\nd\ne"));
    EXPECT_EQ(m.object(0).font, QStringLiteral("宋体"));
    // A kind cannot be changed through the properties.
    o = m.object(0);
    o.kind = ObjectKind::Barcode;
    // The call succeeds and the different kind is ignored, so an empty result does not mean that
    // every field was taken over.
    ASSERT_EQ(m.setObject(0, o), QString());
    EXPECT_EQ(m.object(0).kind, ObjectKind::Text);
}

TEST(DesignerModel, AddMoveAndDeleteKeepTheDrawingOrder)
{
    TemplateDesignerModel m;
    ReportTemplate t;
    // The page is kept small, 30 x 20 mm, so that a new bar code has to be fitted to its width.
    t.page = {QStringLiteral("Page1"), 30, 20};
    ReportObject picture;
    picture.kind = ObjectKind::Picture;
    picture.name = QStringLiteral("picture1");
    picture.width = picture.height = 5;
    t.objects << picture;
    m.setTemplate(t);
    int changed = 0;
    // Connected after setTemplate, so the count covers just the edits made below.
    QObject::connect(&m, &TemplateDesignerModel::changed, [&changed] { ++changed; });

    // Free names ignore case ("picture1" takes Picture1), and new objects fit the page.
    EXPECT_EQ(m.addObject(ObjectKind::Picture), 1);
    EXPECT_EQ(m.addObject(ObjectKind::Text), 2);
    EXPECT_EQ(m.addObject(ObjectKind::Barcode), 3);
    EXPECT_EQ(names(m), (QStringList{"picture1", "Picture2", "Memo1", "BarCode1"}));
    EXPECT_EQ(m.object(3).content, QStringLiteral("[EmpNo]"));
    EXPECT_LE(m.object(3).width, 30);
    EXPECT_EQ(m.index(3, TemplateDesignerModel::KindColumn).data().toString(), QStringLiteral("条码"));
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_TRUE(m.isModified());

    // With four objects the valid indexes are 0 to 3. The first cannot go up, the last cannot go
    // down, and -1 and 4 are refused without a change.
    EXPECT_FALSE(m.moveUp(0));
    EXPECT_FALSE(m.moveDown(3));
    EXPECT_FALSE(m.moveUp(4));
    EXPECT_FALSE(m.removeObject(-1));
    EXPECT_FALSE(m.removeObject(4));
    EXPECT_TRUE(m.moveDown(0));
    EXPECT_EQ(names(m), (QStringList{"Picture2", "picture1", "Memo1", "BarCode1"}));
    EXPECT_TRUE(m.moveUp(3));
    EXPECT_EQ(names(m), (QStringList{"Picture2", "picture1", "BarCode1", "Memo1"}));
    EXPECT_TRUE(m.removeObject(1));
    EXPECT_EQ(names(m), (QStringList{"Picture2", "BarCode1", "Memo1"}));
    EXPECT_EQ(m.index(0, TemplateDesignerModel::NameColumn).data().toString(), QStringLiteral("Picture2"));
    // Three adds, two moves and one removal make six signals; the five refused calls sent none.
    EXPECT_EQ(changed, 6);

    // Saving clears the flag; an edit that changes nothing does not set it again.
    QTemporaryDir dir;
    QString message;
    ASSERT_TRUE(m.save(QDir(dir.path()).filePath(QStringLiteral("t.fr3")), &message));
    EXPECT_FALSE(m.isModified());
    EXPECT_EQ(m.setObject(0, m.object(0)), QString());
    EXPECT_FALSE(m.isModified());
}

TEST(DesignerModel, NoMoreThan500Objects)
{
    TemplateDesignerModel m;
    ReportTemplate t;
    ReportObject o;
    o.width = o.height = 1;
    // With a MaxObjects of 500 this makes o0 to o498, leaving room for one more. The first add
    // then lands at index 499 and the second returns -1.
    for (int i = 0; i < TemplateDesignerModel::MaxObjects - 1; ++i) {
        o.name = QStringLiteral("o%1").arg(i);
        t.objects << o;
    }
    m.setTemplate(t);
    EXPECT_EQ(m.addObject(ObjectKind::Text), TemplateDesignerModel::MaxObjects - 1);
    EXPECT_EQ(m.addObject(ObjectKind::Text), -1);
    EXPECT_EQ(m.objectCount(), TemplateDesignerModel::MaxObjects);
}

TEST(DesignerModel, SaveRefusesAnInvalidTemplateAndKeepsTheOldFile)
{
    // A readable file may hold two objects of one name; the designer does not write it back so.
    ReportTemplate t = designertest::sampleTemplate();
    // Picture1 becomes "memo1", which clashes with Memo1 because names are compared without regard
    // to case. setTemplate accepts this, so the check falls to save.
    t.objects[1].name = QStringLiteral("memo1");
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("t.fr3"));
    ASSERT_TRUE(writeTemplate(designertest::sampleTemplate(), path));
    TemplateDesignerModel m;
    m.setTemplate(t);
    QString message;
    EXPECT_FALSE(m.save(path, &message));
    // The message names the object at which the check stopped, Memo1, and then the clashing name
    // as the other object spells it.
    EXPECT_EQ(message, QStringLiteral("模板保存失败：Memo1：对象名称“memo1”已被使用！"));
    const auto read = readTemplate(path);
    ASSERT_TRUE(read);
    designertest::expectSameTemplate(*read, designertest::sampleTemplate());
}

TEST(DesignerModel, FailedWriteGivesTheReasonAndLeavesTheOldFileWhole)
{
    designertest::UnwritableTemplate file(designertest::sampleTemplate());
    TemplateDesignerModel m;
    m.setTemplate(designertest::sampleTemplate());
    // The removal makes the model differ from the stored file, so a save that got through would
    // show in the bytes, and it sets the modified flag checked below.
    ASSERT_TRUE(m.removeObject(0));
    QString message;
    EXPECT_FALSE(m.save(file.path, &message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("模板保存失败："))) << message.toStdString();
    // A message longer than the prefix means that some reason follows it; the wording depends on
    // the system and is not compared.
    EXPECT_GT(message.size(), QStringLiteral("模板保存失败：").size());
    EXPECT_TRUE(m.isModified());
    // stored() returns a marker text when the file cannot be opened, so a lost file fails here
    // just as a changed one does.
    EXPECT_EQ(file.stored(), file.bytes);
}

}  // namespace
