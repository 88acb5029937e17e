// The designer dialog offscreen, driven through its widgets with the messages recorded: the preview
// drawn again on every change with the sample person, form edits refused or taken by the model, the
// close question's three answers, a save that fails, an unreadable file, and the badge's paper size.

#include "app/app_context.h"
#include "app/messenger.h"
#include "designer_fixture.h"
#include "desk/support/shots.h"
#include "printing/template_designer_dialog.h"
#include "printing/template_designer_model.h"
#include "qr/qr_painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace printing;

namespace {

// Each test gets its own temporary folder holding the sample template, plus a messenger that
// records what the dialog shows and gives scripted answers. The tests drive the widgets through
// dlg.ui(), then compare three places that must agree: the dialog's model, the file on disk and
// the recorded messages.
class DesignerDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file carries the badge template's own name because openTemplateDesigner is given
        // only a folder and a kind, so it has to find the file there by name.
        path = QDir(dir.path()).filePath(QLatin1String(BadgeTemplateFile));
        ASSERT_TRUE(writeTemplate(designertest::sampleTemplate(), path));
    }

    // Raw bytes, so a test can tell that a file was left untouched. A file that can't be opened
    // gives an empty array, the same as an empty file.
    QByteArray stored() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Compares names exactly, including letter case, and returns the row shared by the model and
    // the object list. -1 means no such object and must not be used as a row.
    int rowOf(const TemplateDesignerDialog &dlg, const QString &name)
    {
        for (int i = 0; i < dlg.model().objectCount(); ++i)
            if (dlg.model().object(i).name == name) return i;
        return -1;
    }

    QTemporaryDir dir;
    QString path;
    // Messages pile up over the life of a test, so a test that opens several dialogs clears them
    // before counting again.
    RecordingMessenger msgs;
};

TEST_F(DesignerDialog, PreviewIsDrawnAgainOnEveryChangeWithTheSamplePerson)
{
    TemplateDesignerDialog dlg(path, TemplateKind::Badge, std::nullopt, msgs);
    int calls = 0;
    ReportTemplate seen;
    BadgeValues values;
    double dpi = 0;
    dlg.setPreview([&](const ReportTemplate &t, const BadgeValues &v, double d) {
        ++calls;
        seen = t;
        values = v;
        dpi = d;
        // The picture's content doesn't matter; the test looks at the arguments the dialog passes
        // in.
        return QImage(10, 10, QImage::Format_RGB32);
    });
    // Setting the preview draws once straight away, without waiting for the event loop or a
    // change.
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(values.name, QStringLiteral("张伟"));
    EXPECT_EQ(values.company, QStringLiteral("示例科技有限公司"));
    EXPECT_EQ(values.job, QStringLiteral("会务负责人"));
    EXPECT_EQ(values.empNo, QStringLiteral("20240001"));
    EXPECT_TRUE(values.remark.isEmpty());
    ASSERT_FALSE(values.photo.isNull());
    // Two distant points of the sample photo must have the same grey. The photo has to be larger
    // than 100 by 150 pixels for the second point to exist.
    EXPECT_EQ(qGray(values.photo.pixel(5, 5)), qGray(values.photo.pixel(100, 150)));
    EXPECT_EQ(values.qr, QrPainter::render(QStringLiteral("20240001")));
    // The page fits the preview's square: 100 mm high at 380 px.
    EXPECT_NEAR(dpi, TemplateDesignerDialog::PreviewPixels * 25.4 / 100, 1e-9);

    const auto &ui = dlg.ui();
    struct Step {
        const char *what;
        std::function<void()> act;
    };
    // The order matters: an added object becomes the selected one, and the steps after it act on
    // that object. The move, bold and content steps therefore change Memo2, the text line step
    // changes BarCode2, and the delete removes Picture2.
    const Step steps[] = {
        {"add a text", [&] { ui.addTextButton->click(); }},
        {"move it", [&] { ui.xSpin->setValue(33.5); }},
        {"make it bold", [&] { ui.boldCheck->setChecked(true); }},
        {"type its content", [&] { ui.contentEdit->setPlainText(QStringLiteral("[Name] 先生")); }},
        {"put it one lower", [&] { ui.upButton->click(); }},
        {"add a bar code", [&] { ui.addBarcodeButton->click(); }},
        {"hide its text line", [&] { ui.barcodeTextCheck->setChecked(false); }},
        {"add a picture", [&] { ui.addPictureButton->click(); }},
        {"let it keep its proportions", [&] { ui.fitCombo->setCurrentIndex(1); }},
        {"delete it", [&] { ui.deleteButton->click(); }},
        {"a wider page", [&] { ui.pageWidthSpin->setValue(90); }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // A step may draw more than once, so the count only has to grow. Each value must differ
        // from the current one, since a Qt spin box or check box set to the value it already has
        // sends no change signal.
        const int before = calls;
        s.act();
        EXPECT_GT(calls, before);
        // Comparing the last drawn template with the model catches a preview drawn before the
        // model took the change.
        designertest::expectSameTemplate(seen, dlg.model().reportTemplate());
    }
    EXPECT_DOUBLE_EQ(seen.page.width, 90);
    const ReportObject *memo = seen.find(QStringLiteral("Memo2"));
    ASSERT_NE(memo, nullptr);
    EXPECT_DOUBLE_EQ(memo->x, 33.5);
    EXPECT_TRUE(memo->bold);
    EXPECT_EQ(memo->content, QStringLiteral("[Name] 先生"));
    // New objects go to the end of the list, so with Picture2 deleted again the bar code is last.
    EXPECT_EQ(seen.objects.last().name, QStringLiteral("BarCode2"));
    EXPECT_FALSE(seen.objects.last().humanReadable);
    EXPECT_EQ(seen.find(QStringLiteral("Picture2")), nullptr);
    EXPECT_TRUE(msgs.empty());
}

TEST_F(DesignerDialog, FormEditsAreTakenOrRefusedByTheModel)
{
    TemplateDesignerDialog dlg(path, TemplateKind::Badge, std::nullopt, msgs);
    const auto &ui = dlg.ui();
    const int memo = rowOf(dlg, QStringLiteral("Memo1"));
    ASSERT_GE(memo, 0);
    dlg.selectRow(memo);
    EXPECT_EQ(ui.nameEdit->text(), QStringLiteral("Memo1"));
    EXPECT_TRUE(ui.fontCombo->isEnabled());
    EXPECT_FALSE(ui.fitCombo->isEnabled());

    // Another object's name in other letter case is refused with its reason; leaving the field puts the
    // object's name back.
    ui.nameEdit->setText(QStringLiteral("barcode1"));
    // setText does not send textEdited, which Qt keeps for typing by the user, so the test sends
    // it by hand. The same goes for editingFinished below, as no key is pressed and no focus
    // moves.
    emit ui.nameEdit->textEdited(ui.nameEdit->text());
    EXPECT_EQ(ui.refusalLabel->text(), QStringLiteral("对象名称“BarCode1”已被使用！"));
    EXPECT_EQ(dlg.model().object(memo).name, QStringLiteral("Memo1"));
    emit ui.nameEdit->editingFinished();
    EXPECT_EQ(ui.nameEdit->text(), QStringLiteral("Memo1"));
    // A refused edit must not count as a change, or closing would ask about saving nothing.
    EXPECT_FALSE(dlg.model().isModified());

    // A field left refused does not block the others.
    ui.nameEdit->setText(QString());
    emit ui.nameEdit->textEdited(QString());
    EXPECT_EQ(ui.refusalLabel->text(), QStringLiteral("对象名称不能为空！"));
    ui.widthSpin->setValue(30.25);
    EXPECT_DOUBLE_EQ(dlg.model().object(memo).width, 30.25);
    // An accepted edit in another field clears the refusal, although the name box is still empty.
    EXPECT_TRUE(ui.refusalLabel->text().isEmpty());

    ui.nameEdit->setText(QStringLiteral("标题"));
    emit ui.nameEdit->textEdited(ui.nameEdit->text());
    EXPECT_EQ(dlg.model().object(memo).name, QStringLiteral("标题"));
    EXPECT_EQ(ui.objectList->model()->index(memo, 0).data().toString(), QStringLiteral("标题"));
    // The escape and U+0001 characters are dropped and the rest is kept, giving "a[Job]". XML 1.0
    // cannot hold either of them.
    ui.contentEdit->setPlainText(QStringLiteral("a\x1b[Job]\x01"));
    EXPECT_EQ(dlg.model().object(memo).content, QStringLiteral("a[Job]"));
    // The model's value follows from the position in the list: index 2 is Right. Reordering the
    // entries changes what this selects.
    ui.alignCombo->setCurrentIndex(2);
    EXPECT_EQ(dlg.model().object(memo).align, TextAlign::Right);
    ui.fontCombo->setCurrentText(QStringLiteral("黑体"));
    EXPECT_EQ(dlg.model().object(memo).font, QStringLiteral("黑体"));
    ui.fontSizeSpin->setValue(500);  // the box stops at 200
    EXPECT_DOUBLE_EQ(dlg.model().object(memo).size, 200);
    EXPECT_TRUE(dlg.model().isModified());

    dlg.show();
    desktest::shot(&dlg, QStringLiteral("template_designer"));

    // A picture shows its own properties.
    dlg.selectRow(rowOf(dlg, QStringLiteral("Picture1")));
    EXPECT_FALSE(ui.fontCombo->isEnabled());
    EXPECT_FALSE(ui.contentEdit->isEnabled());
    EXPECT_TRUE(ui.fitCombo->isEnabled());
    EXPECT_TRUE(msgs.empty());
}

// Each row: the answer to "模板已修改，是否保存？", whether the dialog closes and whether the change is
// in the file afterwards.
TEST_F(DesignerDialog, CloseWithChangesAsksWhetherToSave)
{
    struct Row {
        MsgButton answer;
        bool closes;
        bool saved;
    };
    // Later rounds write the sample again and compare with these bytes, so writeTemplate must give
    // the same bytes for the same template.
    const QByteArray original = stored();
    for (const Row &row : {Row{MsgButton::Yes, true, true}, Row{MsgButton::No, true, false},
                           Row{MsgButton::Cancel, false, false}, Row{MsgButton::None, false, false}}) {
        SCOPED_TRACE(int(row.answer));
        // The Yes round leaves Memo2 in the file. Without a fresh copy the following rounds would
        // find it there and fail.
        ASSERT_TRUE(writeTemplate(designertest::sampleTemplate(), path));
        msgs.clear();
        TemplateDesignerDialog dlg(path, TemplateKind::Badge, std::nullopt, msgs);
        // The dialog must be visible first, because the check after the click takes a hidden
        // dialog as a closed one.
        dlg.show();
        dlg.ui().addTextButton->click();
        // The answer has to be ready before the click, since the question is asked while the click
        // is being handled.
        msgs.script(row.answer);
        dlg.ui().closeButton->click();
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().text, QStringLiteral("模板已修改，是否保存？"));
        EXPECT_EQ(msgs.last().buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
        EXPECT_EQ(dlg.isVisible(), !row.closes);
        const auto read = readTemplate(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->find(QStringLiteral("Memo2")) != nullptr, row.saved);
        // Only saving resets the modified flag; closing with No leaves it set.
        EXPECT_EQ(dlg.model().isModified(), !row.saved);
        if (!row.saved) {
            EXPECT_EQ(stored(), original);
        }
    }

    // Without changes (or after saving) it closes without a question.
    msgs.clear();
    TemplateDesignerDialog dlg(path, TemplateKind::Badge, std::nullopt, msgs);
    dlg.show();
    dlg.ui().pageHeightSpin->setValue(54);
    dlg.ui().saveButton->click();
    dlg.ui().closeButton->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(msgs.empty());
    EXPECT_DOUBLE_EQ(readTemplate(path)->page.height, 54);
}

TEST_F(DesignerDialog, FailedSaveShowsItsReasonAndKeepsTheOldFile)
{
    designertest::UnwritableTemplate file(designertest::sampleTemplate());
    TemplateDesignerDialog dlg(file.path, TemplateKind::Badge, std::nullopt, msgs);
    dlg.show();
    // An object is already selected when the dialog opens, so the delete makes a change without
    // picking a row first.
    dlg.ui().deleteButton->click();
    dlg.ui().saveButton->click();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("模板保存失败："))) << msgs.last().text.toStdString();
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    EXPECT_EQ(file.stored(), file.bytes);

    // Yes to the close question with the save failing again: the failure shows and the dialog stays.
    msgs.clear();
    msgs.script(MsgButton::Yes);
    dlg.ui().closeButton->click();
    // The two messages are the close question and then the save failure.
    EXPECT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("模板保存失败：")));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(file.stored(), file.bytes);
}

TEST_F(DesignerDialog, UnreadableFileShowsItsReasonAndOpensTheDefault)
{
    const struct {
        const char *why;
        QByteArray bytes;  // empty: no file
        TemplateKind kind;
    } rows[] = {
        {"not XML", "garbage <<<", TemplateKind::Ticket},
        {"another format", "<?xml version=\"1.0\"?><TfrxReport Version=\"6.0\"/>", TemplateKind::Badge},
        {"missing", QByteArray(), TemplateKind::Badge},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Removes the sample from SetUp in the first round and the previous row's bytes in later
        // ones, so the "missing" row really has no file.
        QFile::remove(path);
        if (!row.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(row.bytes);
        }
        // Reading the file directly yields the expected reason, so the dialog's message is checked
        // against the reader's own wording.
        TemplateError error;
        ASSERT_FALSE(readTemplate(path, &error));
        msgs.clear();
        TemplateDesignerDialog dlg(path, row.kind, std::nullopt, msgs);
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().text, QStringLiteral("模板读取失败：%1\n已打开默认模板。").arg(error.toString()));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Warning);
        // The kind passed in picks the default, not the file name: the first row gets the ticket
        // default although the path is the badge's.
        designertest::expectSameTemplate(dlg.model().reportTemplate(), defaultTemplate(row.kind));
        EXPECT_FALSE(dlg.model().isModified());
        // Opening the default writes nothing, so a missing file stays missing until the user
        // saves.
        EXPECT_EQ(QFile(path).exists(), !row.bytes.isEmpty());
    }
}

TEST_F(DesignerDialog, BadgeOpensWithThePaperSizeOfTheSettings)
{
    AppContext ctx;
    ctx.s_DefaultDir = dir.path();
    ctx.setMessenger(&msgs);
    ReportTemplate ticket = designertest::sampleTemplate();
    // 70 x 60 differs from both the badge's 85 x 100 and the settings' 90 x 54, so the size seen
    // shows where it came from.
    ticket.page.width = 70;
    ticket.page.height = 60;
    ASSERT_TRUE(writeTemplate(ticket, QDir(dir.path()).filePath(QLatin1String(TicketTemplateFile))));

    // With a paper width of 0 the height of 54 is ignored as well, and the page stays 85 x 100
    // instead of becoming a mix of both sources.
    const struct {
        const char *why;
        TemplateKind kind;
        int paperWidth, paperHeight;
        double width, height;
    } rows[] = {
        {"badge takes the paper size", TemplateKind::Badge, 90, 54, 90, 54},
        {"a paper size of 0 leaves the template's", TemplateKind::Badge, 0, 54, 85, 100},
        {"ticket as stored", TemplateKind::Ticket, 90, 54, 70, 60},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        ctx.settings.PaperWidth = row.paperWidth;
        ctx.settings.PaperHeight = row.paperHeight;
        ReportPage page;
        // Starts as true so that the check below fails if the timer never reaches the dialog.
        bool modified = true;
        QString spinText;
        // openTemplateDesigner does not return until its modal dialog closes, so the timer is set
        // beforehand. It fires inside the dialog's event loop, reads the state and closes the
        // dialog, which lets the call return.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TemplateDesignerDialog *>(QApplication::activeModalWidget());
            if (!dlg) return;
            page = dlg->model().reportTemplate().page;
            modified = dlg->model().isModified();
            spinText = QString::number(dlg->ui().pageWidthSpin->value());
            dlg->ui().closeButton->click();
        });
        openTemplateDesigner(ctx, nullptr, row.kind);
        EXPECT_DOUBLE_EQ(page.width, row.width);
        EXPECT_DOUBLE_EQ(page.height, row.height);
        EXPECT_EQ(spinText, QString::number(row.width));
        // Taking the paper size from the settings is not a change by the user, so the close click
        // above asks nothing.
        EXPECT_FALSE(modified);
    }
    EXPECT_TRUE(msgs.empty());
}

TEST_F(DesignerDialog, DesignCommandOpensTheFileAlone)
{
    QString opened;
    // As above, the timer must be set before the blocking call. The path is copied out here
    // because the dialog is gone once the command returns.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TemplateDesignerDialog *>(QApplication::activeModalWidget());
        if (!dlg) return;
        opened = dlg->path();
        dlg->ui().closeButton->click();
    });
    EXPECT_EQ(runDesignCommand(path), 0);
    EXPECT_EQ(opened, path);
}

}  // namespace
