// Export of the participants' QR images into a folder, on SQLite and (when configured) PostgreSQL.

#include "meetings/meeting_service.h"
#include "meetings_fixture.h"
#include "qr/qr_painter.h"
#include "settings/uglobalvar.h"
#include "util/text.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using meettest::OnBackend;

namespace {

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces an existing file. The folder must already exist, since QFile does not create it; a
// partial write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file under root, as paths relative to it, sorted.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    // Hidden and system files are included so that leftovers under such names are found too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted before tests compare it.
    out.sort();
    return out;
}

QString successText(const QString &folder)
{
    return QStringLiteral("导出人员二维码成功！在") + QDir::toNativeSeparators(folder) + QStringLiteral("文件夹里面。");
}

// n is the number of images not written, whether their names were refused or the writing failed.
QString failureText(int n, const QString &folder)
{
    return QStringLiteral("导出人员二维码失败！有 %1 个二维码未能写入").arg(n) + QDir::toNativeSeparators(folder) +
           QStringLiteral("文件夹。");
}

}  // namespace

TEST(QrExportNames, FileNamesStayInsideTheFolder)
{
    // Dots are fine inside, before or after other characters; just the whole names "." and ".."
    // are refused, as they mean folders.
    for (const char *good : {"20240001", "A-1 b", "会议001", "a.b", "...x", "x..", ".hidden"})
        EXPECT_TRUE(QrExporter::acceptableName(QString::fromUtf8(good))) << good;
    // Both kinds of slash and the control characters are refused, including DEL and the range
    // above it. The list holds QString values because one of them starts with a zero character, at
    // which a plain C string would end.
    const QString bad[] = {QString(),
                           QStringLiteral("."),
                           QStringLiteral(".."),
                           QStringLiteral("../evil"),
                           QStringLiteral("a/b"),
                           QStringLiteral("a\\b"),
                           QStringLiteral("/abs"),
                           QStringLiteral("tab\there"),
                           QStringLiteral("line\nbreak"),
                           QString(QChar(0)) + "x",
                           QStringLiteral("del\x7F"),
                           QStringLiteral("c1\u0085")};
    for (const QString &b : bad) EXPECT_FALSE(QrExporter::acceptableName(b)) << b.toStdString();
}

TEST(QrExportFolder, SettingOrWximageInHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME is pointed at a temporary folder so that the default does not depend on the user's
    // home. The old value is kept and put back at the end for the tests that follow in the same
    // process.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    UGlobalvar settings;
    EXPECT_EQ(QrExporter::folderFrom(settings), QDir(home.path()).filePath(QStringLiteral("wximage")));
    const QString chosen = home.filePath(QStringLiteral("codes/out"));
    // Once stored, the setting wins over the default and comes back as it was written.
    ASSERT_TRUE(settings.WriteDeploySetting(home.path(), QStringLiteral("QrExportFolder"), chosen));
    EXPECT_EQ(QrExporter::folderFrom(settings), chosen);
    qputenv("HOME", oldHome);
}

class QrExport : public OnBackend {
protected:
    void SetUp() override
    {
        OnBackend::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(tmp.isValid());
        // Two levels that do not exist yet, so the export has to create the whole path itself.
        folder = tmp.filePath(QStringLiteral("out/wximage"));
        meetingId = m->addMeeting(QStringLiteral("M"));
        ASSERT_GT(meetingId, 0);
    }
    // Adds a person with this image and enters it in a meeting. A meeting of 0 stands for the
    // fixture's own, which works because SetUp() insists on an id above 0.
    void participant(const QString &empNo, const QByteArray &qr, int meeting = 0)
    {
        ASSERT_TRUE(m->addPerson(empNo, QStringLiteral("n"), QString(), QString(), qr));
        ASSERT_TRUE(m->addParticipant(meeting ? meeting : meetingId, empNo));
    }
    QrExporter::Result run(QrExporter &ex) { return ex.exportMeeting(QString::number(meetingId)); }

    QTemporaryDir tmp;
    QString folder;
    int meetingId = 0;
};
MEET_ON_BACKENDS(QrExport);

TEST_P(QrExport, WritesEachImageUnchangedAndSkipsMissingOnes)
{
    static const char firstBytes[] = "\xFF\xD8 first image \x00\x01\x02";
    // The length is given because the data holds a zero byte. All 18 bytes are kept, without the
    // terminator; a length found by searching for the first zero would be 15.
    const QByteArray first(firstBytes, sizeof firstBytes - 1);
    const QByteArray second = QByteArray(3000, '\x7F') + QByteArray("\x00\xFF", 2);
    participant(QStringLiteral("P1"), first);
    participant(QStringLiteral("P2"), QByteArray());    // NULL
    participant(QStringLiteral("P3"), QByteArray(""));  // zero length
    participant(QStringLiteral("会议04"), second);
    // Confirms that P3 has a stored image of zero length and not NULL, so that P2 and P3 really
    // are two different cases.
    ASSERT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = ? AND QrCodeImg IS NOT NULL"),
                       {QStringLiteral("P3")}),
              1);
    // Not participants of this meeting.
    ASSERT_TRUE(m->addPerson(QStringLiteral("P5"), QStringLiteral("n"), QString(), QString(), first));
    const int other = m->addMeeting(QStringLiteral("other"));
    participant(QStringLiteral("P6"), first, other);

    ASSERT_TRUE(QDir().mkpath(folder));
    // The old file has 10000 bytes and the new image 3002. Writing over it without cutting it
    // would leave 6998 old bytes at the end.
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("会议04.jpg")), QByteArray(10000, 'o')));

    QrExporter ex(m->ctx.dba, folder);
    const auto r = run(ex);
    EXPECT_TRUE(r.ok());
    // P1 and 会议04 are written, P2 and P3 skipped. P5 and P6 are not in this meeting and enter
    // neither count. Skipped persons do not turn the result into a failure.
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.skipped, 2);
    // Looks through the whole temporary folder, so a stray file beside the target folder would
    // show as well.
    EXPECT_EQ(filesUnder(tmp.path()),
              (QStringList{QStringLiteral("out/wximage/P1.jpg"), QStringLiteral("out/wximage/会议04.jpg")}));
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("P1.jpg"))), first);
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("会议04.jpg"))), second);
    EXPECT_EQ(ex.message(r), successText(folder));
}

TEST_P(QrExport, NumbersThatLeaveTheFolderAreRefusedAndCounted)
{
    const QByteArray img("image");
    // Four of the five names are refused: two with a slash, the parent folder and one with a
    // control character. "ok" is still written, so a refusal does not end the export.
    for (const char *n : {"../evil", "a/b", "..", "ok", "x\x01y"}) participant(QString::fromLatin1(n), img);
    QrExporter ex(m->ctx.dba, folder);
    const auto r = run(ex);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.refused, 4);
    EXPECT_EQ(r.written, 1);
    // "../evil" would land one level above the target folder, which is why the search starts at
    // the top and not in folder.
    EXPECT_EQ(filesUnder(tmp.path()), QStringList{QStringLiteral("out/wximage/ok.jpg")});
    EXPECT_EQ(ex.message(r), failureText(4, folder));
}

TEST_P(QrExport, FolderThatCannotBeMadeGivesTheFailureMessage)
{
    participant(QStringLiteral("P1"), QByteArray("one"));
    participant(QStringLiteral("P2"), QByteArray("two"));
    const QString plainFile = tmp.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(writeFile(plainFile, "keep"));
    // Three ways to fail: the target is an ordinary file, its parent is one, or it lies under
    // /proc, where Linux lets nobody create a folder. Both images count as failed in each case.
    for (const QString &bad : {plainFile, plainFile + QStringLiteral("/wximage"), QStringLiteral("/proc/wximage")}) {
        QrExporter ex(m->ctx.dba, bad);
        const auto r = run(ex);
        EXPECT_FALSE(r.ok()) << bad.toStdString();
        EXPECT_EQ(r.failed, 2) << bad.toStdString();
        EXPECT_EQ(ex.message(r), failureText(2, bad));
    }
    // The file that stood in the way must keep its content.
    EXPECT_EQ(readFile(plainFile), QByteArray("keep"));
}

TEST_P(QrExport, UnusableMeetingIdGivesTheReadFailure)
{
    participant(QStringLiteral("P1"), QByteArray("one"));
    QrExporter ex(m->ctx.dba, folder);
    for (const char *id : {"", "x"}) {
        const auto r = ex.exportMeeting(QString::fromLatin1(id));
        // An unusable id is reported as a failed read with a message of its own, not as an export
        // without images.
        EXPECT_FALSE(r.readOk);
        EXPECT_EQ(ex.message(r), QStringLiteral("从服务器读取人员二维码失败，请检查应用服务器是否正常，稍后再试！"));
    }
    // The read fails before anything is written, so the target folder has not been created.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The exported files are QR symbols that read back as exactly the person numbers.
TEST_P(QrExport, ExportedSymbolsDecodeToThePersonNumbers)
{
    const QString numbers[] = {QStringLiteral("20240001"), QStringLiteral("A-1 b"), QStringLiteral("会议编号七")};
    for (const QString &n : numbers) {
        const QByteArray jpeg = QrPainter::jpeg(n);
        ASSERT_FALSE(jpeg.isEmpty()) << n.toStdString();
        participant(n, jpeg);
    }
    QrExporter ex(m->ctx.dba, folder);
    const auto r = run(ex);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.written, 3);

    for (const QString &n : numbers) {
        const QString path = QDir(folder).filePath(n + QStringLiteral(".jpg"));
        QImage img(path);
        ASSERT_FALSE(img.isNull()) << path.toStdString();
        // One brightness byte per pixel is the layout that ImageFormat::Lum describes to the
        // reader.
        img = img.convertToFormat(QImage::Format_Grayscale8);
        // QImage pads its lines to a multiple of four bytes, so the line length is passed on: at a
        // width of 110 pixels a line takes 112 bytes. The view refers to the pixels of img without
        // copying them, so img must stay alive and unchanged while it is read.
        const ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum,
                                    static_cast<int>(img.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result res = ZXing::ReadBarcode(view, hints);
        ASSERT_TRUE(res.isValid()) << n.toStdString();
        // Compares the raw bytes of the symbol and not its text, because the text would depend on
        // which character set the reader assumes.
        const QByteArray want = Gbk::encode(n);
        const QByteArray got(reinterpret_cast<const char *>(res.bytes().data()), static_cast<int>(res.bytes().size()));
        EXPECT_EQ(got, want) << n.toStdString();
    }
    // The ASCII numbers are their own bytes; the Chinese one is two bytes a character.
    EXPECT_EQ(Gbk::encode(numbers[1]), QByteArray("A-1 b"));
    EXPECT_EQ(Gbk::encode(numbers[2]).size(), 10);
}
