#pragma once
// What the badge dialog "打印制作胸卡" does without its widgets: reads the person to show, prints or
// previews the badge through the print service, and stores the photo. The dialog only shows what this
// returns and turns the outcomes into its messages.

#include "printing/print_service.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class DBAccessor;
class UGlobalvar;

namespace printing {

// The person as the dialog shows it (the person's row of Employee).
struct PrintCardPerson {
    QString empNo;
    QString name;
    QString company;
    QString job;
    QString remark;
    QByteArray photo;  // JPEG bytes, may be empty
    QByteArray qr;     // picture bytes, may be empty
};

// The dialog's texts.
namespace PrintCardTexts {
QString caption();                            // "提示"
QString readFailed();                         // "对不起，显示人员信息失败，请稍后再试！"
QString noPrinter();                          // "没有找到可用的打印机，胸卡未打印！"
QString printFailed(const QString &printer);  // "胸卡打印失败，请检查打印机“<printer>”！"
QString photoSaved();                         // "头像保存成功！"
QString photoSaveFailed();                    // "对不起，头像保存失败，请稍候再试！"
QString photoSaveCaption();                   // "操作提示"
QString emptyPicture();                       // "(无)"
}  // namespace PrintCardTexts

class PrintCardLogic {
public:
    PrintCardLogic(DBAccessor &dba, const QString &programFolder, PrinterProvider &printers);

    // The person's row by number (bound, never pasted). False when the read failed or there is no such
    // person: both leave the dialog empty with the same text.
    bool readPerson(const QString &empNo, PrintCardPerson &out);

    // The badge options from the settings (paper size, QR or bar code, background, printer index).
    static BadgeOptions optionsFrom(const UGlobalvar &settings);

    // One copy on the printer at options.printerIndex (outside the list: the default printer).
    PrintResult print(const BadgeValues &values, const BadgeOptions &options);
    // The printer the last print chose.
    QString lastPrinterName() const { return service_.lastPrinterName(); }
    // Draws the badge on a preview's printer.
    PrintResult preview(const BadgeValues &values, const BadgeOptions &options, QPrinter &printer);

    // Stores the photo of empNo:
    // - shown and imageFile set (taken in this dialog): a ".bmp" file (any case) stores the shown
    //   picture as JPEG, any other file is stored as read;
    // - shown and imageFile blank: the stored photo stays (the row is still required to exist);
    // - nothing shown: the stored photo is cleared.
    // False when the file cannot be read, the write fails, or no row was changed (the person is gone).
    bool savePhoto(const QString &empNo, const QImage &shown, const QString &imageFile);

private:
    DBAccessor &dba_;
    PrintService service_;
};

}  // namespace printing
