/*
 * Builds everything a badge dialog needs around one temporary folder and one database connection.
 * SetUp opens the database for the test's backend and hands its connection both to the AppContext
 * the dialog works on and to the accessor that seeds and checks rows, so a test sees what the
 * dialog wrote. The dialog reaches printers and preview through `ports`, which leads to
 * FakePrinters and a recording lambda. Printers, ports and settings are adjusted before open();
 * the results are then read from `msgs`, `previews`, `opened` and the PDFs.
 */
#pragma once
// The badge dialog on a throw-away database (SQLite, and PostgreSQL when TALLYO_TEST_PG is set): a
// program folder holding the default templates, printers that write PDFs and record what was opened,
// and a recording preview.

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/data/testdb.h"
#include "printing/print_card_dialog.h"
#include "printing/report_template.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace printcardtest {

inline QByteArray jpegOf(int w, int h, Qt::GlobalColor c = Qt::darkGreen)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// Printers by name; each open writes a numbered PDF into the folder. Names in `broken` do not open.
class FakePrinters : public printing::PrinterProvider {
public:
    explicit FakePrinters(QString folder) : folder_(std::move(folder)) {}
    QStringList printerNames() const override { return names; }
    QString defaultPrinterName() const override { return defaultName; }
    std::unique_ptr<QPrinter> open(const QString &name, double w, double h) override
    {
        // Recorded before the check on `broken`, so a refused printer still shows up here and a
        // test can tell a failed open from no attempt.
        opened << name;
        if (broken.count(name)) return nullptr;
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        // The number is the length of `opened` after the append: the first call writes
        // badge-1.pdf, and a refused name uses up a number too. Clearing `opened` starts again at
        // 1 and reuses the file names.
        p->setOutputFileName(QDir(folder_).filePath(QStringLiteral("badge-%1.pdf").arg(opened.size())));
        p->setFullPage(true);
        p->setPageLayout(
            QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
        return p;
    }
    // The PDFs that arrived (non-empty files).
    int pdfCount() const
    {
        int n = 0;
        for (const QFileInfo &fi : QDir(folder_).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            if (fi.size() > 0) ++n;
        return n;
    }

    QStringList names;
    QString defaultName;
    std::set<QString> broken;
    QStringList opened;

private:
    QString folder_;
};

// A person row with the columns the dialog reads.
struct PersonSeed {
    QString empNo;
    QString name;
    QByteArray photo;
    QByteArray qr;
    QString remark;
};

class PrintCardDb {
public:
    explicit PrintCardDb(Backend b) : db(b) {}
    bool unavailable() const { return db.unavailable(); }

    ::testing::AssertionResult open(AppContext &ctx)
    {
        auto r = db.open(true);
        if (!r) return r;
        ctx.dba.setConnection(&db.conn());
        dba.setConnection(&db.conn());
        return ::testing::AssertionSuccess();
    }

    void addPerson(const PersonSeed &p)
    {
        EXPECT_TRUE(dba.ExecuteSql(
            QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, Company, Job, Remark) "
                           "VALUES (?, ?, '00', ?, ?, ?)"),
            {p.empNo, p.name, QStringLiteral("示例科技有限公司"), QStringLiteral("会务负责人"), p.remark}))
            << dba.lastErrorText().toStdString();
        // An empty array skips the update instead of storing zero bytes, which is how a test gets
        // a person without a picture.
        if (!p.photo.isEmpty()) {
            EXPECT_TRUE(
                dba.ExecuteSql(QStringLiteral("UPDATE Employee SET Photo = ? WHERE EmpNo = ?"), {p.photo, p.empNo}));
        }
        if (!p.qr.isEmpty()) {
            EXPECT_TRUE(
                dba.ExecuteSql(QStringLiteral("UPDATE Employee SET QrCodeImg = ? WHERE EmpNo = ?"), {p.qr, p.empNo}));
        }
    }

    // The stored photo; `isNull` tells a NULL column.
    QByteArray photo(const QString &empNo, bool *isNull = nullptr)
    {
        Dataset ds;
        EXPECT_TRUE(dba.ReadDataset(QStringLiteral("SELECT Photo FROM Employee WHERE EmpNo = ?"), {empNo}, ds));
        // A missing row counts as NULL too, so a deleted person and a cleared photo look alike
        // here.
        if (isNull) *isNull = ds.isEmpty() || ds.isNull(QStringLiteral("Photo"));
        return ds.isEmpty() ? QByteArray() : ds.asBytes(QStringLiteral("Photo"));
    }

    testdb::TestDb db;
    DBAccessor dba;
};

class PrintCardTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        pdb = std::make_unique<PrintCardDb>(GetParam());
        // GTEST_SKIP returns from this function only. A derived SetUp carries on after the call,
        // so it must check IsSkipped() before it seeds rows: the database has not been opened
        // then.
        if (pdb->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(dir.isValid());
        // Badges go to a subfolder, so pdfCount() does not count a PDF that a test writes in the
        // program folder itself.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
        ASSERT_TRUE(pdb->open(ctx));
        ctx.setMessenger(&msgs);
        ctx.s_DefaultDir = dir.path();
        printing::writeMissingTemplates(dir.path());
        printers = std::make_unique<FakePrinters>(QDir(dir.path()).filePath(QStringLiteral("out")));
        printers->names = {QStringLiteral("A"), QStringLiteral("B")};
        printers->defaultName = QStringLiteral("A");
        ports.printers = printers.get();
        // Notes the format and leaves the paint callback uncalled, so nothing is drawn; a test
        // that needs the drawn page puts its own function here.
        ports.preview = [this](QPrinter &p, const std::function<void(QPrinter *)> &, QWidget *) {
            previews << p.outputFormat();
        };
    }

    // The dialog for empNo in mode, shown as the caller shows it.
    std::unique_ptr<TfrmPrintCard> open(const QString &empNo, int mode)
    {
        auto d = std::make_unique<TfrmPrintCard>(ctx, ports);
        d->EmpNo = empNo;
        d->mode = mode;
        // show() returns at once, unlike exec(), so the test can click the buttons itself.
        d->show();
        return d;
    }

    // Declared before `ctx` and so destroyed after it: the connection `ctx` points to outlives it.
    std::unique_ptr<PrintCardDb> pdb;
    QTemporaryDir dir;
    AppContext ctx;
    RecordingMessenger msgs;
    std::unique_ptr<FakePrinters> printers;
    printing::PrintCardPorts ports;
    QList<QPrinter::OutputFormat> previews;
};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

}  // namespace printcardtest
