#pragma once
// The badge dialog "打印制作胸卡": shows one person (labels, photo, QR image), takes or clears the photo
// and stores it, previews and prints the badge and, at a code-desk sign-in (mode 1), signs the person
// in. The caller sets EmpNo and mode, shows it modally and reads execute: runPrintCardDialog does that.
//
// Printing never stops the sign-in: in mode 1 "打 印" signs in whatever the print gave (no template:
// silently; no printer or a printer that fails: after saying so).

#include "persons/person_ports.h"
#include "printing/print_card_logic.h"
#include "signin/signin_ports.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class AppContext;
class CameraSource;
class QLabel;
class QPrinter;
class QPushButton;

namespace printing {

// Shows a preview of printer's pages, drawn by paint on request (the program: QPrintPreviewDialog).
using PreviewRunner =
    std::function<void(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)>;

// What the dialog reaches outside the database. Not owned; null or empty: the program's own (the
// system's printers, the system camera, QPrintPreviewDialog).
struct PrintCardPorts {
    PrinterProvider *printers = nullptr;
    CameraSource *camera = nullptr;
    PreviewRunner preview;
};

}  // namespace printing

class TfrmPrintCard : public QDialog {
    Q_OBJECT
public:
    TfrmPrintCard(AppContext &ctx, const printing::PrintCardPorts &ports = {}, QWidget *parent = nullptr);
    ~TfrmPrintCard() override;

    // Set by the caller before showing.
    QString EmpNo;
    int mode = 0;  // 0: print only; 1: at a code-desk sign-in
    // Read by the caller afterwards: true when the dialog ended by signing in.
    bool execute = false;
    // The photo taken in this dialog ("video.jpg" beside the program); empty otherwise.
    QString ImageFile;

    struct Ui {
        QLabel *name = nullptr;
        QLabel *company = nullptr;
        QLabel *job = nullptr;
        QLabel *remark = nullptr;
        QLabel *empNo = nullptr;
        QLabel *photo = nullptr;            // "(照片)" until a picture is shown; "(无)" for an empty column
        QLabel *qr = nullptr;               // "(二维码"
        QLabel *note = nullptr;             // "注：打印按钮直接打印、签到"
        QPushButton *btnCamera = nullptr;   // "拍 照"
        QPushButton *btnClear = nullptr;    // "清 除"
        QPushButton *btnSave = nullptr;     // "保 存"
        QPushButton *btnPreview = nullptr;  // "打印预览"
        QPushButton *btnPrint = nullptr;    // "打 印"
        QPushButton *btnSign = nullptr;     // "签 到" (hidden in mode 0)
        QPushButton *btnClose = nullptr;    // "关 闭"
    };
    const Ui &ui() const { return ui_; }
    // The pictures shown (null when none).
    const QImage &photo() const { return photo_; }
    const QImage &qrImage() const { return qr_; }

    // The controls' actions.
    void takePhoto();
    void clearPhoto();
    void savePhoto();
    void previewBadge();
    void printBadge();
    void signIn();
    void closeDialog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void showPerson();
    void showPicture(QLabel *panel, QImage &held, const QImage &image);
    printing::BadgeValues values() const;
    QPrinter *previewPrinter(std::unique_ptr<QPrinter> &owned);

    AppContext &ctx_;
    printing::PrintCardPorts ports_;
    std::unique_ptr<printing::PrinterProvider> ownPrinters_;
    std::unique_ptr<printing::PrintCardLogic> logic_;
    Ui ui_;
    QImage photo_;
    QImage qr_;
    bool shown_ = false;
};

// Runs the badge dialog modally for empNo in mode (0 or 1); returns execute.
bool runPrintCardDialog(AppContext &ctx, QWidget *parent, const QString &empNo, int mode,
                        const printing::PrintCardPorts &ports = {});

namespace printing {

// The code desk's badge gate: the dialog in mode 1 for the person; the sign-in goes on when it ended
// by signing in.
class DialogBadgeGate : public BadgeGate {
public:
    DialogBadgeGate(AppContext &ctx, QWidget *parent, const PrintCardPorts &ports = {});
    bool allowSignIn(const SignPerson &person, int meetingId) override;

private:
    AppContext &ctx_;
    QWidget *parent_;
    PrintCardPorts ports_;
};

// The person list's badge printer: the dialog in mode 0 (printing only).
class DialogBadgePrinter : public QObject, public BadgePrinter {
    Q_OBJECT
public:
    explicit DialogBadgePrinter(AppContext &ctx, const PrintCardPorts &ports = {}, QObject *owner = nullptr);
    void print(const QString &empNo, QWidget *parent) override;

private:
    AppContext &ctx_;
    PrintCardPorts ports_;
};

}  // namespace printing
