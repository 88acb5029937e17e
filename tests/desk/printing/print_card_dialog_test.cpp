// The badge dialog as the operator drives it: the person shown, the two modes, print and preview, the
// printer choice and its messages, and the photo kept in the register. SQLite and PostgreSQL.

#include "print_card_fixture.h"

#include "desk/support/fake_camera.h"
#include "qr/qr_painter.h"
#include "camera/tfrm_touxiang.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace printcardtest;

namespace {

const QString kNo = QStringLiteral("20240001");

class PrintCardDialog : public PrintCardTest {
protected:
    void SetUp() override
    {
        PrintCardTest::SetUp();
        if (IsSkipped()) return;
        photo = jpegOf(300, 400);
        pdb->addPerson({kNo, QStringLiteral("张伟"), photo, QrPainter::jpeg(kNo), QStringLiteral("嘉宾")});
    }
    QByteArray photo;
};

TEST_P(PrintCardDialog, ShowsThePerson)
{
    auto d = open(kNo, 0);
    const auto &ui = d->ui();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("打印制作胸卡"));
    EXPECT_EQ(ui.name->text(), QStringLiteral("张伟"));
    EXPECT_EQ(ui.company->text(), QStringLiteral("示例科技有限公司"));
    EXPECT_EQ(ui.job->text(), QStringLiteral("会务负责人"));
    EXPECT_EQ(ui.remark->text(), QStringLiteral("嘉宾"));
    EXPECT_EQ(ui.empNo->text(), kNo);
    EXPECT_EQ(d->photo().width(), 300);
    EXPECT_FALSE(d->qrImage().isNull());
    EXPECT_EQ(ui.note->text(), QStringLiteral("注：打印按钮直接打印、签到"));
    EXPECT_TRUE(msgs.empty());
}

// A number that reads no row (also one that would match every row if pasted into the SQL) leaves the
// dialog empty after the failed-read text.
TEST_P(PrintCardDialog, NumberWithoutRowShowsFailedReadAndEmptyDialog)
{
    for (const QString &no :
         {QStringLiteral("NOPE"), QStringLiteral("' OR '1'='1"), QString(10000, QLatin1Char('9'))}) {
        msgs.clear();
        auto d = open(no, 1);
        ASSERT_EQ(msgs.count(), 1) << no.left(20).toStdString();
        EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，显示人员信息失败，请稍后再试！"));
        EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
        EXPECT_TRUE(d->ui().name->text().isEmpty());
        EXPECT_TRUE(d->ui().empNo->text().isEmpty());
        EXPECT_TRUE(d->photo().isNull());
        EXPECT_EQ(d->ui().photo->text(), QStringLiteral("(照片)"));
        EXPECT_EQ(d->ui().qr->text(), QStringLiteral("(二维码"));
    }
}

// Mode 0 prints and stays open, "签 到" hidden; mode 1 prints and signs in; "关 闭" after a print and
// "打印预览" never sign in.
TEST_P(PrintCardDialog, ModesPrintAndSignIn)
{
    auto d0 = open(kNo, 0);
    EXPECT_FALSE(d0->ui().btnSign->isVisible());
    d0->ui().btnPrint->click();
    EXPECT_EQ(printers->pdfCount(), 1);
    EXPECT_TRUE(d0->isVisible());
    EXPECT_FALSE(d0->execute);
    d0->ui().btnPreview->click();
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(printers->pdfCount(), 1) << "a preview prints nothing";
    d0->ui().btnClose->click();
    EXPECT_FALSE(d0->isVisible());
    EXPECT_FALSE(d0->execute);
    EXPECT_EQ(d0->result(), QDialog::Rejected);

    auto d1 = open(kNo, 1);
    EXPECT_TRUE(d1->ui().btnSign->isVisible());
    d1->ui().btnPreview->click();
    EXPECT_TRUE(d1->isVisible());
    EXPECT_FALSE(d1->execute);
    d1->ui().btnPrint->click();
    EXPECT_EQ(printers->pdfCount(), 2);
    EXPECT_FALSE(d1->isVisible());
    EXPECT_TRUE(d1->execute);
    EXPECT_EQ(d1->result(), QDialog::Accepted);

    auto d2 = open(kNo, 1);
    d2->ui().btnSign->click();
    EXPECT_TRUE(d2->execute);
    EXPECT_EQ(printers->pdfCount(), 2) << "signing in alone prints nothing";
    EXPECT_TRUE(msgs.empty());
}

// The printer comes from `cardprinter` as an index of the list; outside it the default printer is
// used. Without any printer nothing is printed and the dialog says so; a printer that does not open
// is named in the failure text as it is (quotes, long names). In mode 1 "打 印" signs in either way.
TEST_P(PrintCardDialog, PrinterChoice)
{
    const QString quoted = QStringLiteral("HP \"前台\" 'x'");
    const QString longName(300, QLatin1Char('P'));
    struct Row {
        const char *why;
        QStringList names;
        QString defaultName;
        int index;
        QString opened;   // empty: nothing opened
        QString message;  // empty: none
    };
    const QString noPrinter = QStringLiteral("没有找到可用的打印机，胸卡未打印！");
    const auto failed = [](const QString &n) { return QStringLiteral("胸卡打印失败，请检查打印机“%1”！").arg(n); };
    const QList<Row> rows{
        {"index in the list", {"A", "B"}, "A", 1, "B", {}},
        {"first entry", {"A", "B"}, "B", 0, "A", {}},
        {"-1 (stored with no printers) is the default", {"A", "B"}, "B", -1, "B", {}},
        {"past the end is the default", {"A", "B"}, "A", 5, "A", {}},
        {"no printers at all", {}, {}, -1, {}, noPrinter},
        {"list empty, no default", {}, {}, 0, {}, noPrinter},
        {"a printer that does not open", {quoted}, quoted, 0, quoted, failed(quoted)},
        {"a 300-character name that does not open", {"A", longName}, "A", 1, longName, failed(longName)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        for (const int mode : {0, 1}) {
            msgs.clear();
            printers->opened.clear();
            printers->names = row.names;
            printers->defaultName = row.defaultName;
            printers->broken = {quoted, longName};
            ctx.settings.cardprinter = row.index;
            auto d = open(kNo, mode);
            d->ui().btnPrint->click();
            EXPECT_EQ(printers->opened, row.opened.isEmpty() ? QStringList{} : QStringList{row.opened});
            if (row.message.isEmpty()) {
                EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();
            } else {
                ASSERT_EQ(msgs.count(), 1);
                EXPECT_EQ(msgs.last().text, row.message);
                EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
            }
            EXPECT_EQ(d->execute, mode == 1);
        }
    }
}

// No template beside the program: nothing printed, nothing said, and the sign-in goes on.
TEST_P(PrintCardDialog, MissingTemplatePrintsNothingSilently)
{
    ASSERT_TRUE(QFile::remove(QDir(dir.path()).filePath(QLatin1String(printing::BadgeTemplateFile))));
    auto d = open(kNo, 1);
    d->ui().btnPrint->click();
    EXPECT_EQ(printers->pdfCount(), 0);
    EXPECT_TRUE(msgs.empty());
    EXPECT_TRUE(d->execute);
}

// The preview works without any printer: it is drawn on a PDF-format printer.
TEST_P(PrintCardDialog, PreviewWithoutPrinters)
{
    printers->names.clear();
    printers->defaultName.clear();
    QSizeF pageMm;
    ports.preview = [&](QPrinter &p, const std::function<void(QPrinter *)> &paint, QWidget *) {
        previews << p.outputFormat();
        pageMm = p.pageLayout().fullRect(QPageLayout::Millimeter).size();
        p.setOutputFileName(QDir(dir.path()).filePath(QStringLiteral("preview.pdf")));
        paint(&p);
    };
    ctx.settings.PaperWidth = 90;
    ctx.settings.PaperHeight = 60;
    auto d = open(kNo, 1);
    d->ui().btnPreview->click();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0], QPrinter::PdfFormat);
    EXPECT_NEAR(pageMm.width(), 90, 0.5);
    EXPECT_NEAR(pageMm.height(), 60, 0.5);
    EXPECT_GT(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("preview.pdf"))).size(), 0);
    EXPECT_TRUE(printers->opened.isEmpty());
    EXPECT_TRUE(msgs.empty());
    EXPECT_FALSE(d->execute);
}

// Pictures at least 120 px wide fill their panel; narrower ones keep their size; an empty column
// shows "(无)".
TEST_P(PrintCardDialog, PictureWidths)
{
    pdb->addPerson({QStringLiteral("W119"), QStringLiteral("窄"), jpegOf(119, 160), {}, {}});
    pdb->addPerson({QStringLiteral("W120"), QStringLiteral("宽"), jpegOf(120, 160), {}, {}});
    auto narrow = open(QStringLiteral("W119"), 0);
    EXPECT_EQ(narrow->ui().photo->pixmap().size(), QSize(119, 160));
    EXPECT_EQ(narrow->ui().qr->text(), QStringLiteral("(无)"));
    EXPECT_TRUE(narrow->ui().qr->pixmap().isNull());
    auto wide = open(QStringLiteral("W120"), 0);
    EXPECT_EQ(wide->ui().photo->pixmap().size(), wide->ui().photo->size());
    EXPECT_NE(wide->ui().photo->size(), QSize(120, 160));
}

// "保 存": a photo taken here is stored as the file holds it; shown but not new leaves the stored one;
// cleared removes it; a person deleted meanwhile is a failure, never a success.
TEST_P(PrintCardDialog, PhotoSave)
{
    const QString saved = QStringLiteral("头像保存成功！");
    const QString failed = QStringLiteral("对不起，头像保存失败，请稍候再试！");

    // Shown, not new: unchanged.
    auto d = open(kNo, 0);
    d->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, saved);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(pdb->photo(kNo), photo);

    // A file taken in the dialog, stored byte for byte.
    const QString taken = QDir(dir.path()).filePath(QStringLiteral("video.jpg"));
    const QByteArray takenBytes = jpegOf(225, 300, Qt::darkBlue);
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(takenBytes);
    }
    d->ImageFile = taken;
    d->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, saved);
    EXPECT_EQ(pdb->photo(kNo), takenBytes);

    // A ".bmp" file stores the shown picture as JPEG.
    d->ImageFile = QDir(dir.path()).filePath(QStringLiteral("card.BMP"));
    d->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, saved);
    const QByteArray fromBmp = pdb->photo(kNo);
    EXPECT_TRUE(fromBmp.startsWith(QByteArrayLiteral("\xFF\xD8")));
    EXPECT_EQ(QImage::fromData(fromBmp).size(), d->photo().size());

    // Cleared: the column becomes NULL, without asking.
    d->ui().btnClear->click();
    EXPECT_TRUE(d->photo().isNull());
    d->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, saved);
    bool isNull = false;
    pdb->photo(kNo, &isNull);
    EXPECT_TRUE(isNull);

    // The person went meanwhile: each kind of update is a failure.
    auto gone = open(kNo, 0);
    pdb->dba.ExecuteSql(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {kNo});
    for (const QString &file : {QString(), taken}) {
        msgs.clear();
        gone->ImageFile = file;
        gone->ui().btnSave->click();
        ASSERT_EQ(msgs.count(), 1);
        EXPECT_EQ(msgs.last().text, failed);
        EXPECT_EQ(msgs.last().caption, QStringLiteral("操作提示"));
        EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    }
    gone->ui().btnClear->click();
    gone->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, failed);
}

// "拍 照" shows the portrait dialog's photo and points ImageFile at "video.jpg" beside the program;
// cancelling it changes nothing.
TEST_P(PrintCardDialog, CameraPhoto)
{
    testing_support::FakeCameraSource camera;
    ports.camera = &camera;
    auto d = open(kNo, 0);
    const auto operate = [&](bool confirm) {
        auto *poll = new QTimer(d.get());
        auto ticks = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [&, poll, confirm, ticks] {
            auto *portrait = d->findChild<Tfrm_Touxiang *>();
            if (++*ticks > 500) {
                ADD_FAILURE() << "the portrait dialog's preview did not start";
                poll->deleteLater();
                if (portrait) portrait->reject();
                return;
            }
            if (!portrait || !portrait->isVisible() || !camera.isActive()) return;
            poll->deleteLater();
            camera.pushColour(Qt::darkCyan);
            portrait->ui().snapshotButton->click();
            if (confirm)
                portrait->ui().confirmButton->click();
            else
                portrait->reject();
        });
        poll->start(10);
        d->ui().btnCamera->click();
    };
    operate(false);
    EXPECT_TRUE(d->ImageFile.isEmpty());
    EXPECT_EQ(d->photo().size(), QSize(300, 400));
    operate(true);
    const QString video = QDir(dir.path()).filePath(QStringLiteral("video.jpg"));
    EXPECT_EQ(d->ImageFile, video);
    EXPECT_NE(d->photo().size(), QSize(300, 400));
    d->ui().btnSave->click();
    EXPECT_EQ(msgs.last().text, QStringLiteral("头像保存成功！"));
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdb->photo(kNo), f.readAll());
}

// The person list's badge printer opens the dialog in mode 0 over the list; it never signs in.
TEST_P(PrintCardDialog, PersonListPrinterOpensModeZero)
{
    QWidget list;
    printing::DialogBadgePrinter printer(ctx, ports);
    bool seen = false;
    auto *poll = new QTimer(&list);
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto *d = list.findChild<TfrmPrintCard *>();
        if (!d || !d->isVisible()) return;
        poll->stop();
        seen = true;
        EXPECT_EQ(d->mode, 0);
        EXPECT_FALSE(d->ui().btnSign->isVisible());
        EXPECT_EQ(d->ui().name->text(), QStringLiteral("张伟"));
        d->ui().btnPrint->click();
        EXPECT_TRUE(d->isVisible());
        d->ui().btnClose->click();
    });
    poll->start(5);
    printer.print(kNo, &list);
    EXPECT_TRUE(seen);
    EXPECT_EQ(printers->pdfCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Db, PrintCardDialog, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
