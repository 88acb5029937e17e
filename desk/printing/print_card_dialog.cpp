/*
 * Shows one person's badge data in a modal dialog and turns its buttons into photo, preview, print
 * and sign-in actions. The first show event loads the row through PrintCardLogic into labels and
 * two held images; previewing and printing later collect their values from those labels and
 * images, so an unsaved new photo is printed too. Paper and printer settings are read again at
 * each press. The caller must set EmpNo and mode between construction and showing, and afterwards
 * reads execute, which becomes true only through signIn.
 */
#include "printing/print_card_dialog.h"

#include "app/picture_panel.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "camera/tfrm_touxiang.h"

#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace printing;

namespace {

constexpr int PhotoPanelWidth = 150;
constexpr int PhotoPanelHeight = 200;
constexpr int QrPanelSize = 150;
// The default badge's page, for a preview whose paper setting is outside 1-1000 mm.
constexpr double DefaultPageWidthMm = 85;
constexpr double DefaultPageHeightMm = 100;

QLabel *pictureBox(const QString &caption, int w, int h, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setFixedSize(w, h);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// Plain text keeps a stored value such as "<b>Li</b>" literal instead of letting the label render
// it as markup.
QLabel *valueLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(220);
    return l;
}

// exec() blocks until the preview is closed, which is why the lambda may hold paint by reference
// and the dialog may point at the caller's printer.
void runPreviewDialog(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)
{
    QPrintPreviewDialog dlg(&printer, parent);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&paint](QPrinter *p) { paint(p); });
    dlg.exec();
}

// The format is detected from the bytes themselves. Empty or undecodable bytes both give a null
// image, which the rest of the dialog treats as "no picture".
QImage decoded(const QByteArray &bytes)
{
    QImage img;
    if (!bytes.isEmpty()) img.loadFromData(bytes);
    return img;
}

}  // namespace

TfrmPrintCard::TfrmPrintCard(AppContext &ctx, const PrintCardPorts &ports, QWidget *parent)
    : QDialog(parent), ctx_(ctx), ports_(ports)
{
    setWindowTitle(QStringLiteral("打印制作胸卡"));
    // ports_ is this dialog's own copy, so filling in the defaults leaves the caller's struct
    // unchanged. This must come before logic_ is built, because the logic takes the provider by
    // reference. ownPrinters_ is declared before logic_ and is therefore destroyed after it.
    if (!ports_.printers) {
        ownPrinters_ = std::make_unique<SystemPrinters>();
        ports_.printers = ownPrinters_.get();
    }
    if (!ports_.preview) ports_.preview = runPreviewDialog;
    logic_ = std::make_unique<PrintCardLogic>(ctx_.dba, ctx_.s_DefaultDir, *ports_.printers);
    buildUi();
}

TfrmPrintCard::~TfrmPrintCard() = default;

void TfrmPrintCard::buildUi()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    auto *fields = new QGridLayout;
    // The label pointer is taken by reference so that each call fills the matching member of ui_.
    const auto row = [&](int r, const QString &caption, QLabel *&value) {
        auto *c = new QLabel(caption, this);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fields->addWidget(c, r, 0);
        value = valueLabel(this);
        fields->addWidget(value, r, 1);
    };
    row(0, QStringLiteral("姓名："), ui_.name);
    row(1, QStringLiteral("单位："), ui_.company);
    row(2, QStringLiteral("职务："), ui_.job);
    row(3, QStringLiteral("备注："), ui_.remark);
    row(4, QStringLiteral("编号："), ui_.empNo);
    top->addLayout(fields, 1);

    ui_.photo = pictureBox(QStringLiteral("(照片)"), PhotoPanelWidth, PhotoPanelHeight, this);
    ui_.qr = pictureBox(QStringLiteral("(二维码"), QrPanelSize, QrPanelSize, this);
    top->addWidget(ui_.photo);
    top->addWidget(ui_.qr, 0, Qt::AlignTop);

    ui_.note = new QLabel(QStringLiteral("注：打印按钮直接打印、签到"), this);
    ui_.note->setStyleSheet(QStringLiteral("color: red;"));
    root->addWidget(ui_.note);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        // Push buttons in a QDialog are auto-default, so without this pressing Enter could trigger
        // one of them, for instance the camera or a print.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ui_.btnCamera = button(QStringLiteral("拍 照"));
    ui_.btnClear = button(QStringLiteral("清 除"));
    ui_.btnSave = button(QStringLiteral("保 存"));
    ui_.btnPreview = button(QStringLiteral("打印预览"));
    ui_.btnPrint = button(QStringLiteral("打 印"));
    ui_.btnSign = button(QStringLiteral("签 到"));
    ui_.btnClose = button(QStringLiteral("关 闭"));
    root->addLayout(buttons);

    connect(ui_.btnCamera, &QPushButton::clicked, this, &TfrmPrintCard::takePhoto);
    connect(ui_.btnClear, &QPushButton::clicked, this, &TfrmPrintCard::clearPhoto);
    connect(ui_.btnSave, &QPushButton::clicked, this, &TfrmPrintCard::savePhoto);
    connect(ui_.btnPreview, &QPushButton::clicked, this, &TfrmPrintCard::previewBadge);
    connect(ui_.btnPrint, &QPushButton::clicked, this, &TfrmPrintCard::printBadge);
    connect(ui_.btnSign, &QPushButton::clicked, this, &TfrmPrintCard::signIn);
    connect(ui_.btnClose, &QPushButton::clicked, this, &TfrmPrintCard::closeDialog);
}

void TfrmPrintCard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get further show events, for example when it is restored after being minimised.
    // Loading again then would replace a photo taken but not yet saved with the stored one.
    if (shown_) return;
    shown_ = true;
    // The mode is applied here and not in buildUi because the caller sets it after the constructor
    // has run.
    ui_.btnSign->setVisible(mode != 0);
    showPerson();
}

// When the read fails, the labels and both images stay as they were, which on first showing means
// empty, and the dialog remains open.
void TfrmPrintCard::showPerson()
{
    PrintCardPerson p;
    if (!logic_->readPerson(EmpNo, p)) {
        ctx_.messenger().info(PrintCardTexts::readFailed(), PrintCardTexts::caption());
        return;
    }
    ui_.name->setText(p.name);
    ui_.company->setText(p.company);
    ui_.job->setText(p.job);
    ui_.remark->setText(p.remark);
    ui_.empNo->setText(p.empNo);
    showPicture(ui_.photo, photo_, decoded(p.photo));
    showPicture(ui_.qr, qr_, decoded(p.qr));
}

// Keeps the full image in held beside the panel's pixmap, since values() and savePhoto work from
// the held image and not from what the panel displays. A null image clears held as well.
void TfrmPrintCard::showPicture(QLabel *panel, QImage &held, const QImage &image)
{
    held = image;
    picturepanel::show(panel, image.isNull() ? QPixmap() : QPixmap::fromImage(image), PrintCardTexts::emptyPicture());
}

BadgeValues TfrmPrintCard::values() const
{
    BadgeValues v;
    v.name = ui_.name->text();
    v.company = ui_.company->text();
    v.job = ui_.job->text();
    v.remark = ui_.remark->text();
    v.empNo = ui_.empNo->text();
    v.photo = photo_;
    v.qr = qr_;
    return v;
}

// Cancelling, an empty result or bytes that do not decode leave the previous photo and ImageFile
// untouched. Otherwise both change together: photo_ is what gets shown and printed, while
// ImageFile names the file whose bytes savePhoto stores.
void TfrmPrintCard::takePhoto()
{
    Tfrm_Touxiang camera(ctx_, ports_.camera, this);
    if (camera.exec() != QDialog::Accepted || camera.photoJpeg().isEmpty()) return;
    const QImage img = decoded(camera.photoJpeg());
    if (img.isNull()) return;
    showPicture(ui_.photo, photo_, img);
    ImageFile = QDir(ctx_.s_DefaultDir).filePath(Tfrm_Touxiang::photoFileName());
}

// ImageFile may keep its old path here: savePhoto tests for a null picture first, so saving after
// a clear empties the column whatever the path says.
void TfrmPrintCard::clearPhoto()
{
    photo_ = QImage();
    ui_.photo->setPixmap(QPixmap());
    ui_.photo->setText(QStringLiteral("(照片)"));
}

void TfrmPrintCard::savePhoto()
{
    if (logic_->savePhoto(EmpNo, photo_, ImageFile)) {
        ctx_.messenger().info(PrintCardTexts::photoSaved(), PrintCardTexts::caption());
    } else {
        ctx_.messenger().error(PrintCardTexts::photoSaveFailed(), PrintCardTexts::photoSaveCaption());
    }
}

QPrinter *TfrmPrintCard::previewPrinter(std::unique_ptr<QPrinter> &owned)
{
    const BadgeOptions o = PrintCardLogic::optionsFrom(ctx_.settings);
    // Both sides must be in range or neither is used: a setting of 90 x 0 gives the default 85 x
    // 100, not 90 x 100.
    const bool sized = o.paperWidth >= 1 && o.paperWidth <= 1000 && o.paperHeight >= 1 && o.paperHeight <= 1000;
    const double w = sized ? o.paperWidth : DefaultPageWidthMm;
    const double h = sized ? o.paperHeight : DefaultPageHeightMm;
    // The preview's own printer, never one the provider opens: showing a preview must not print. Its
    // print button goes to the badge printer when the system has it, else to a PDF file.
    owned = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString name = choosePrinter(*ports_.printers, o.printerIndex);
    if (!name.isEmpty()) owned->setPrinterName(name);
    // The name is read back to see whether the system accepted it. A different name, a non-native
    // format or an invalid printer switches the preview to PDF output, so it can be shown without
    // a usable printer.
    if (owned->printerName() != name || owned->outputFormat() != QPrinter::NativeFormat || !owned->isValid())
        owned->setOutputFormat(QPrinter::PdfFormat);
    owned->setFullPage(true);
    // ExactMatch keeps the millimetres as given; a fuzzy match could snap them to a nearby
    // standard size. The page is set after the output format is settled, so it applies to the
    // engine finally used.
    owned->setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    return owned.get();
}

// Values and options are captured once, so each repaint the preview asks for draws the same badge.
// The paint callback refers to these locals, so a PreviewRunner must not call it after returning.
void TfrmPrintCard::previewBadge()
{
    std::unique_ptr<QPrinter> printer;
    previewPrinter(printer);
    const BadgeValues v = values();
    const BadgeOptions o = PrintCardLogic::optionsFrom(ctx_.settings);
    ports_.preview(
        *printer,
        [&](QPrinter *p) {
            if (p) logic_->preview(v, o, *p);
        },
        this);
}

// Messages come before the sign-in because signIn closes the dialog. In mode 0 the dialog stays
// open and the badge can be printed again.
void TfrmPrintCard::printBadge()
{
    const PrintResult r = logic_->print(values(), PrintCardLogic::optionsFrom(ctx_.settings));
    if (r == PrintResult::NoPrinter) {
        ctx_.messenger().info(PrintCardTexts::noPrinter(), PrintCardTexts::caption());
    } else if (r == PrintResult::Failed) {
        ctx_.messenger().error(PrintCardTexts::printFailed(logic_->lastPrinterName()), PrintCardTexts::caption());
    }
    // At a sign-in the badge is a courtesy: the person is signed in whatever the printer did.
    if (mode == 1) signIn();
}

void TfrmPrintCard::signIn()
{
    execute = true;
    accept();
}

void TfrmPrintCard::closeDialog()
{
    execute = false;
    reject();
}

// Returns execute rather than the result of exec(). Closing with Escape or the window's own button
// bypasses closeDialog, and execute then still holds its initial false.
bool runPrintCardDialog(AppContext &ctx, QWidget *parent, const QString &empNo, int mode, const PrintCardPorts &ports)
{
    TfrmPrintCard dlg(ctx, ports, parent);
    dlg.EmpNo = empNo;
    dlg.mode = mode;
    dlg.exec();
    return dlg.execute;
}

namespace printing {

DialogBadgeGate::DialogBadgeGate(AppContext &ctx, QWidget *parent, const PrintCardPorts &ports)
    : ctx_(ctx), parent_(parent), ports_(ports)
{}

// Blocks until the operator finishes with the dialog. The meeting id plays no part in the
// decision, so it is left unnamed.
bool DialogBadgeGate::allowSignIn(const SignPerson &person, int)
{
    return runPrintCardDialog(ctx_, parent_, person.empNo, 1, ports_);
}

DialogBadgePrinter::DialogBadgePrinter(AppContext &ctx, const PrintCardPorts &ports, QObject *owner)
    : QObject(owner), ctx_(ctx), ports_(ports)
{}

// The result is dropped because mode 0 hides the sign-in button and printing there does not sign
// in.
void DialogBadgePrinter::print(const QString &empNo, QWidget *parent)
{
    runPrintCardDialog(ctx_, parent, empNo, 0, ports_);
}

}  // namespace printing
