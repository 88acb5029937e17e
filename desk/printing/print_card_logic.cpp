/*
 * Carries the badge dialog's work to the database and the print service, free of widgets. Reading
 * and saving a photo are single parameterised statements on Employee, keyed by EmpNo; printing and
 * previewing pass straight to PrintService with options built from the settings. Failures come
 * back as false or a PrintResult, and the dialog picks the message.
 */
#include "printing/print_card_logic.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "settings/uglobalvar.h"

#include <QBuffer>
#include <QFile>

namespace printing {

namespace PrintCardTexts {
QString caption()
{
    return QStringLiteral("提示");
}
QString readFailed()
{
    return QStringLiteral("对不起，显示人员信息失败，请稍后再试！");
}
QString noPrinter()
{
    return QStringLiteral("没有找到可用的打印机，胸卡未打印！");
}
QString printFailed(const QString &printer)
{
    return QStringLiteral("胸卡打印失败，请检查打印机“%1”！").arg(printer);
}
QString photoSaved()
{
    return QStringLiteral("头像保存成功！");
}
QString photoSaveFailed()
{
    return QStringLiteral("对不起，头像保存失败，请稍候再试！");
}
QString photoSaveCaption()
{
    return QStringLiteral("操作提示");
}
QString emptyPicture()
{
    return QStringLiteral("(无)");
}
}  // namespace PrintCardTexts

namespace {

// A photo file larger than this is not a portrait; refused rather than read into memory.
constexpr qint64 MaxPhotoFileBytes = 10 * 1024 * 1024;

}  // namespace

PrintCardLogic::PrintCardLogic(DBAccessor &dba, const QString &programFolder, PrinterProvider &printers)
    : dba_(dba), service_(programFolder, printers)
{}

// Fills out only after a row has been found, so on false the caller's struct is unchanged.
bool PrintCardLogic::readPerson(const QString &empNo, PrintCardPerson &out)
{
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT EmpNo, Name, Photo, Company, Job, QrCodeImg, Remark "
                                         "FROM Employee WHERE EmpNo = ?"),
                          {empNo}, ds))
        return false;
    if (ds.isEmpty()) return false;
    out.empNo = ds.asString(QStringLiteral("EmpNo"));
    out.name = ds.asString(QStringLiteral("Name"));
    out.company = ds.asString(QStringLiteral("Company"));
    out.job = ds.asString(QStringLiteral("Job"));
    out.remark = ds.asString(QStringLiteral("Remark"));
    out.photo = ds.asBytes(QStringLiteral("Photo"));
    out.qr = ds.asBytes(QStringLiteral("QrCodeImg"));
    return true;
}

// Setting honourBarcodeChoice makes the QR or bar code setting count when the template is filled:
// 0 prints the QR image and hides "BarCode1", any other value hides "picture2".
BadgeOptions PrintCardLogic::optionsFrom(const UGlobalvar &settings)
{
    BadgeOptions o;
    o.paperWidth = settings.PaperWidth;
    o.paperHeight = settings.PaperHeight;
    o.qrOrBarCode = settings.QRorBarCode;
    o.printImg = settings.PrintImg;
    o.honourBarcodeChoice = true;
    o.printerIndex = settings.cardprinter;
    return o;
}

PrintResult PrintCardLogic::print(const BadgeValues &values, const BadgeOptions &options)
{
    return service_.printBadge(values, options);
}

PrintResult PrintCardLogic::preview(const BadgeValues &values, const BadgeOptions &options, QPrinter &printer)
{
    return service_.previewBadge(values, options, printer);
}

// The picture decides first and the path second, so a null picture clears the column even if
// imageFile still names a file. Each branch adds its own binds before the shared empNo.
bool PrintCardLogic::savePhoto(const QString &empNo, const QImage &shown, const QString &imageFile)
{
    QString sql;
    QVariantList binds;
    if (shown.isNull()) {
        sql = QStringLiteral("UPDATE Employee SET Photo = NULL WHERE EmpNo = ?");
    } else if (imageFile.trimmed().isEmpty()) {
        // Nothing new to store; the update still tells whether the person is there.
        sql = QStringLiteral("UPDATE Employee SET Photo = Photo WHERE EmpNo = ?");
    } else {
        QByteArray jpeg;
        // The shown image is encoded in memory here, so the bitmap file itself is never opened.
        if (imageFile.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
            QBuffer buf(&jpeg);
            buf.open(QIODevice::WriteOnly);
            if (!shown.save(&buf, "JPG")) return false;
        } else {
            QFile f(imageFile);
            // The size is checked before reading, so an oversized file never reaches memory.
            // Exactly 10,485,760 bytes still passes; one more is refused.
            if (!f.open(QIODevice::ReadOnly) || f.size() <= 0 || f.size() > MaxPhotoFileBytes) return false;
            jpeg = f.readAll();
        }
        // Catches a read or encoding that yielded nothing, which would otherwise replace the
        // stored photo with empty bytes.
        if (jpeg.isEmpty()) return false;
        sql = QStringLiteral("UPDATE Employee SET Photo = ? WHERE EmpNo = ?");
        binds << jpeg;
    }
    // Binds are positional: the photo, when there is one, fills the first "?", and empNo must come
    // last for the WHERE clause.
    binds << empNo;
    int rows = 0;
    return dba_.ExecuteCommand(sql, binds, &rows) && rows > 0;
}

}  // namespace printing
