/*
 * Turns widget signals into template edits and draws the result back from the model. A field's
 * signal runs the edit lambda in buildUi, which copies the selected object, alters one member and
 * offers the copy to the model's setObject. An accepted change returns as the model's changed
 * signal and redraws the preview, while a refusal leaves the model alone and fills a label. In the
 * other direction showObject and showPage copy model values into the widgets with showing_ raised,
 * so that filling the form is not taken for editing. The two free functions at the end run the
 * dialog inside the program or on its own from a command.
 */
#include "printing/template_designer_dialog.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/run_desk.h"
#include "printing/badge_filler.h"
#include "printing/report_renderer.h"
#include "printing/template_designer_model.h"
#include "qr/qr_painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace printing {

namespace {

// The template as it prints, filled with the sample values: picture1 shows the photo, picture2 the QR
// image (unsmoothed, as on a badge).
QImage renderPreview(const ReportTemplate &t, const BadgeValues &v, double dpi)
{
    ReportRenderer r(t, fieldValues(v));
    r.setPicture(QStringLiteral("picture1"), v.photo);
    r.setPicture(QStringLiteral("picture2"), v.qr, false);
    return r.renderImage(dpi);
}

using formwidgets::button;

// The decimals argument also picks the unit: 1 means a font size in points, anything else a length
// in millimetres, for which 2 matches the hundredths the model rounds to.
QDoubleSpinBox *spin(double min, double max, int decimals, QWidget *parent)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setRange(min, max);
    s->setDecimals(decimals);
    s->setSuffix(decimals == 1 ? QStringLiteral(" pt") : QStringLiteral(" mm"));
    // Without keyboard tracking valueChanged waits for Enter or loss of focus, so typing 120 makes
    // one edit instead of sending 1, 12 and 120 through the model.
    s->setKeyboardTracking(false);
    return s;
}

}  // namespace

// Hands out the file-local function above; in a free function the name cannot mean the dialog's
// method that is spelled the same. The constructor installs the result and setPreview can replace
// it.
TemplatePreview defaultTemplatePreview()
{
    return renderPreview;
}

BadgeValues designerSampleValues()
{
    BadgeValues v;
    v.name = QStringLiteral("张伟");
    v.company = QStringLiteral("示例科技有限公司");
    v.job = QStringLiteral("会务负责人");
    v.empNo = QStringLiteral("20240001");
    v.photo = QImage(120, 160, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so it has to be filled before
    // anything draws it.
    v.photo.fill(QColor(160, 160, 160));
    // Encodes empNo, which therefore has to be set first; the number and the QR image of the
    // sample then agree.
    v.qr = QrPainter::render(v.empNo);
    return v;
}

TemplateDesignerDialog::TemplateDesignerDialog(const QString &path, TemplateKind kind, std::optional<QSize> paperSize,
                                               Messenger &msgs, QWidget *parent)
    : QDialog(parent),
      path_(path),
      msgs_(msgs),
      model_(new TemplateDesignerModel(this)),
      preview_(defaultTemplatePreview()),
      sample_(designerSampleValues())
{
    setWindowTitle(QStringLiteral("模板设计"));
    setModal(true);
    // The order matters from here on: buildUi creates the widgets that load fills, and connecting
    // changed before load lets setTemplate draw the first preview.
    buildUi();
    connect(model_, &TemplateDesignerModel::changed, this, &TemplateDesignerDialog::renderPreview);
    load(kind, paperSize);
    if (model_->objectCount() > 0) selectRow(0);
    // For a template without objects no row was selected, and this call is what blanks and
    // disables the form.
    showObject();
}

// model_ and the widgets are children of the dialog, so QObject deletes them and nothing is freed
// by hand.
TemplateDesignerDialog::~TemplateDesignerDialog() = default;

void TemplateDesignerDialog::buildUi()
{
    auto *list = new QTableView(this);
    // setModel creates the view's selection model, which the currentRowChanged connection below
    // attaches to. Setting a model again later would leave that connection on the old selection
    // model.
    list->setModel(model_);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->setVisible(false);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(TemplateDesignerModel::NameColumn, 120);
    ui_.objectList = list;
    ui_.addTextButton = button(QStringLiteral("添加文本"), this);
    ui_.addPictureButton = button(QStringLiteral("添加图片"), this);
    ui_.addBarcodeButton = button(QStringLiteral("添加条码"), this);
    ui_.deleteButton = button(QStringLiteral("删除"), this);
    ui_.upButton = button(QStringLiteral("上移"), this);
    ui_.downButton = button(QStringLiteral("下移"), this);

    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(TemplateDesignerModel::MaxName);
    const double maxMm = TemplateDesignerModel::MaxMm;
    ui_.xSpin = spin(0, maxMm, 2, this);
    ui_.ySpin = spin(0, maxMm, 2, this);
    // 0.01 is the smallest step above zero at two decimals; the model refuses a width or height of
    // 0.
    ui_.widthSpin = spin(0.01, maxMm, 2, this);
    ui_.heightSpin = spin(0.01, maxMm, 2, this);
    ui_.visibleCheck = new QCheckBox(QStringLiteral("显示"), this);
    ui_.contentEdit = new QPlainTextEdit(this);
    ui_.contentEdit->setMaximumHeight(70);
    ui_.fontCombo = new QComboBox(this);
    ui_.fontCombo->setEditable(true);
    ui_.fontCombo->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("微软雅黑")});
    ui_.fontSizeSpin = spin(TemplateDesignerModel::MinFontSize, TemplateDesignerModel::MaxFontSize, 1, this);
    ui_.boldCheck = new QCheckBox(QStringLiteral("粗体"), this);
    ui_.italicCheck = new QCheckBox(QStringLiteral("斜体"), this);
    ui_.alignCombo = new QComboBox(this);
    // The item's index is cast to TextAlign on an edit and back in showObject, so these captions
    // must stay in the order of the enum's values. The same holds for fitCombo and PictureFit.
    ui_.alignCombo->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    ui_.wrapCheck = new QCheckBox(QStringLiteral("自动换行"), this);
    ui_.fitCombo = new QComboBox(this);
    ui_.fitCombo->addItems({QStringLiteral("拉伸"), QStringLiteral("保持比例"), QStringLiteral("原始大小")});
    ui_.barcodeTextCheck = new QCheckBox(QStringLiteral("显示条码文字"), this);
    ui_.refusalLabel = new QLabel(this);
    ui_.refusalLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    ui_.refusalLabel->setWordWrap(true);
    ui_.pageWidthSpin = spin(1, maxMm, 2, this);
    ui_.pageHeightSpin = spin(1, maxMm, 2, this);
    ui_.preview = new QLabel(this);
    ui_.preview->setFixedSize(PreviewPixels + 2, PreviewPixels + 2);
    ui_.preview->setAlignment(Qt::AlignCenter);
    ui_.preview->setStyleSheet(QStringLiteral("background: #808080"));
    ui_.saveButton = button(QStringLiteral("保 存"), this);
    ui_.closeButton = button(QStringLiteral("关 闭"), this);

    auto *listButtons = new QGridLayout;
    listButtons->addWidget(ui_.addTextButton, 0, 0);
    listButtons->addWidget(ui_.addPictureButton, 0, 1);
    listButtons->addWidget(ui_.addBarcodeButton, 0, 2);
    listButtons->addWidget(ui_.deleteButton, 1, 0);
    listButtons->addWidget(ui_.upButton, 1, 1);
    listButtons->addWidget(ui_.downButton, 1, 2);
    auto *left = new QVBoxLayout;
    left->addWidget(list, 1);
    left->addLayout(listButtons);

    auto *props = new QFormLayout;
    props->addRow(QStringLiteral("名称"), ui_.nameEdit);
    auto *pos = new QHBoxLayout;
    pos->addWidget(ui_.xSpin);
    pos->addWidget(ui_.ySpin);
    props->addRow(QStringLiteral("位置"), pos);
    auto *size = new QHBoxLayout;
    size->addWidget(ui_.widthSpin);
    size->addWidget(ui_.heightSpin);
    props->addRow(QStringLiteral("大小"), size);
    props->addRow(QString(), ui_.visibleCheck);
    props->addRow(QStringLiteral("内容"), ui_.contentEdit);
    auto *font = new QHBoxLayout;
    font->addWidget(ui_.fontCombo, 1);
    font->addWidget(ui_.fontSizeSpin);
    props->addRow(QStringLiteral("字体"), font);
    auto *style = new QHBoxLayout;
    style->addWidget(ui_.boldCheck);
    style->addWidget(ui_.italicCheck);
    style->addWidget(ui_.wrapCheck);
    props->addRow(QString(), style);
    props->addRow(QStringLiteral("对齐"), ui_.alignCombo);
    props->addRow(QStringLiteral("图片"), ui_.fitCombo);
    props->addRow(QStringLiteral("条码"), ui_.barcodeTextCheck);
    props->addRow(ui_.refusalLabel);
    auto *propBox = new QGroupBox(QStringLiteral("对象属性"), this);
    propBox->setLayout(props);
    auto *page = new QHBoxLayout;
    page->addWidget(ui_.pageWidthSpin);
    page->addWidget(ui_.pageHeightSpin);
    auto *pageBox = new QGroupBox(QStringLiteral("纸张大小（宽 × 高）"), this);
    pageBox->setLayout(page);
    auto *middle = new QVBoxLayout;
    middle->addWidget(propBox);
    middle->addWidget(pageBox);
    middle->addStretch();

    auto *right = new QVBoxLayout;
    right->addWidget(ui_.preview);
    right->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.closeButton);
    right->addLayout(buttons);

    auto *outer = new QHBoxLayout(this);
    outer->addLayout(left);
    outer->addLayout(middle, 1);
    outer->addLayout(right);

    connect(ui_.addTextButton, &QPushButton::clicked, this, [this] { add(ObjectKind::Text); });
    connect(ui_.addPictureButton, &QPushButton::clicked, this, [this] { add(ObjectKind::Picture); });
    connect(ui_.addBarcodeButton, &QPushButton::clicked, this, [this] { add(ObjectKind::Barcode); });
    // After a deletion the object that moved into the same row gets selected, or the new last one.
    // With three objects, deleting row 2 leaves two, and min(2, 1) selects row 1; deleting the
    // sole object gives -1, which clears the selection.
    connect(ui_.deleteButton, &QPushButton::clicked, this, [this] {
        const int row = currentRow();
        if (!model_->removeObject(row)) return;
        selectRow(std::min(row, model_->objectCount() - 1));
    });
    connect(ui_.upButton, &QPushButton::clicked, this, [this] {
        const int row = currentRow();
        // The current index already follows the moved row through the model's move signals, so no
        // row change may be reported here. selectRow still refills the form, which updates whether
        // the up and down buttons are enabled.
        if (model_->moveUp(row)) selectRow(row - 1);
    });
    connect(ui_.downButton, &QPushButton::clicked, this, [this] {
        const int row = currentRow();
        if (model_->moveDown(row)) selectRow(row + 1);
    });
    // The preview is redrawn as well because the dashed box in it marks the selected object.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showObject();
        renderPreview();
    });

    // Each widget edits its own property only, so one field left refused does not block the others.
    auto edit = [this](auto change) {
        // The slots below capture edit by value, since this local is gone once buildUi returns.
        // The inner lambdas may capture by reference because change runs before the call ends.
        const int row = currentRow();
        if (showing_ || row < 0) return;
        ReportObject o = model_->object(row);
        change(o);
        // An accepted edit yields an empty string and so clears the label. After a refusal the
        // widget keeps what was entered while the model keeps its old value. The form is not
        // refilled either way, so the text cursor stays put during typing.
        refuse(model_->setObject(row, o));
    };
    // textEdited fires for the user's typing but not for setText, unlike textChanged.
    connect(ui_.nameEdit, &QLineEdit::textEdited, this,
            [edit](const QString &s) { edit([&](ReportObject &o) { o.name = s; }); });
    // A name left refused goes back to the object's.
    connect(ui_.nameEdit, &QLineEdit::editingFinished, this, [this] {
        // The model stores names trimmed, so " Memo1 " is accepted as "Memo1" while being typed,
        // and the field drops the spaces here.
        const int row = currentRow();
        if (row >= 0 && ui_.nameEdit->text() != model_->object(row).name) showObject();
    });
    // Pairs each box with the member it edits, so one loop can connect them all. The init capture
    // member = member is there because a structured binding cannot be captured directly before
    // C++20.
    const std::pair<QDoubleSpinBox *, double ReportObject::*> lengths[] = {{ui_.xSpin, &ReportObject::x},
                                                                           {ui_.ySpin, &ReportObject::y},
                                                                           {ui_.widthSpin, &ReportObject::width},
                                                                           {ui_.heightSpin, &ReportObject::height},
                                                                           {ui_.fontSizeSpin, &ReportObject::size}};
    for (const auto &[box, member] : lengths) {
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [edit, member = member](double v) { edit([&](ReportObject &o) { o.*member = v; }); });
    }
    const std::pair<QCheckBox *, bool ReportObject::*> flags[] = {{ui_.visibleCheck, &ReportObject::visible},
                                                                  {ui_.boldCheck, &ReportObject::bold},
                                                                  {ui_.italicCheck, &ReportObject::italic},
                                                                  {ui_.wrapCheck, &ReportObject::wrap},
                                                                  {ui_.barcodeTextCheck, &ReportObject::humanReadable}};
    for (const auto &[box, member] : flags) {
        connect(box, &QCheckBox::toggled, this,
                [edit, member = member](bool on) { edit([&](ReportObject &o) { o.*member = on; }); });
    }
    connect(ui_.contentEdit, &QPlainTextEdit::textChanged, this, [this, edit] {
        const QString s = ui_.contentEdit->toPlainText();
        edit([&](ReportObject &o) { o.content = s; });
    });
    // The combo is editable, so this signal also arrives for typed text, and each keystroke is an
    // edit of its own.
    connect(ui_.fontCombo, &QComboBox::currentTextChanged, this,
            [edit](const QString &s) { edit([&](ReportObject &o) { o.font = s; }); });
    // A combo box reports -1 when it has no current item; the clamp turns that into 0 and keeps
    // the cast within the three listed choices.
    connect(ui_.alignCombo, &QComboBox::currentIndexChanged, this,
            [edit](int i) { edit([&](ReportObject &o) { o.align = TextAlign(std::clamp(i, 0, 2)); }); });
    connect(ui_.fitCombo, &QComboBox::currentIndexChanged, this,
            [edit](int i) { edit([&](ReportObject &o) { o.fit = PictureFit(std::clamp(i, 0, 2)); }); });
    connect(ui_.pageWidthSpin, &QDoubleSpinBox::valueChanged, this, &TemplateDesignerDialog::applyPage);
    connect(ui_.pageHeightSpin, &QDoubleSpinBox::valueChanged, this, &TemplateDesignerDialog::applyPage);

    connect(ui_.saveButton, &QPushButton::clicked, this, &TemplateDesignerDialog::onSave);
    // Bound to the dialog's own reject, so the button gets the same question about unsaved changes
    // as Esc does.
    connect(ui_.closeButton, &QPushButton::clicked, this, &TemplateDesignerDialog::reject);
}

void TemplateDesignerDialog::load(TemplateKind kind, std::optional<QSize> paperSize)
{
    TemplateError error;
    std::optional<ReportTemplate> t = readTemplate(path_, &error);
    if (!t) {
        // The failed read is reported but does not stop the dialog. The default template counts as
        // unmodified, so closing without an edit or a save leaves the file as it was.
        msgs_.warning(QStringLiteral("模板读取失败：%1\n已打开默认模板。").arg(error.toString()),
                      QStringLiteral("提示"));
        t = defaultTemplate(kind);
    }
    model_->setTemplate(*t);
    // Must follow setTemplate, which replaces the whole template, page included. showPage then
    // comes last so that the boxes show the size that was finally taken.
    if (paperSize) model_->applyPaperSize(paperSize->width(), paperSize->height());
    showPage();
}

int TemplateDesignerDialog::currentRow() const
{
    // The row is compared with the model's count as well, so callers can pass the result to
    // object() once they have ruled out -1.
    const QModelIndex i = ui_.objectList->selectionModel()->currentIndex();
    return i.isValid() && i.row() < model_->objectCount() ? i.row() : -1;
}

void TemplateDesignerDialog::selectRow(int row)
{
    auto *sel = ui_.objectList->selectionModel();
    // A row out of range means no selection. Clearing the current index reports a row change if
    // there was one, and that empties the form through the connection in buildUi.
    if (row < 0 || row >= model_->objectCount()) {
        sel->clearCurrentIndex();
        sel->clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row, TemplateDesignerModel::NameColumn);
    sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui_.objectList->scrollTo(i);
    // The same row again after a move: the form still shows that object.
    showObject();
}

void TemplateDesignerDialog::showObject()
{
    // The setters below emit the same signals as the user does. Without the flag the first changed
    // value would run edit while the other fields still show the previous object.
    showing_ = true;
    const int row = currentRow();
    const bool any = row >= 0;
    // With nothing selected a default object fills the fields, so no values of a deleted or
    // deselected object stay on screen behind the disabled widgets.
    const ReportObject o = any ? model_->object(row) : ReportObject{};
    const bool text = any && o.kind == ObjectKind::Text;
    const bool picture = any && o.kind == ObjectKind::Picture;
    const bool barcode = any && o.kind == ObjectKind::Barcode;
    ui_.nameEdit->setText(o.name);
    ui_.xSpin->setValue(o.x);
    ui_.ySpin->setValue(o.y);
    ui_.widthSpin->setValue(o.width);
    ui_.heightSpin->setValue(o.height);
    ui_.visibleCheck->setChecked(o.visible);
    ui_.contentEdit->setPlainText(o.content);
    ui_.fontCombo->setCurrentText(o.font);
    ui_.fontSizeSpin->setValue(o.size);
    ui_.boldCheck->setChecked(o.bold);
    ui_.italicCheck->setChecked(o.italic);
    ui_.alignCombo->setCurrentIndex(int(o.align));
    ui_.wrapCheck->setChecked(o.wrap);
    ui_.fitCombo->setCurrentIndex(int(o.fit));
    ui_.barcodeTextCheck->setChecked(o.humanReadable);
    for (QWidget *w : std::initializer_list<QWidget *>{ui_.nameEdit, ui_.xSpin, ui_.ySpin, ui_.widthSpin,
                                                       ui_.heightSpin, ui_.visibleCheck})
        w->setEnabled(any);
    // Pictures are left out because the model empties their content on every setObject.
    ui_.contentEdit->setEnabled(text || barcode);
    for (QWidget *w : std::initializer_list<QWidget *>{ui_.fontCombo, ui_.fontSizeSpin, ui_.boldCheck, ui_.italicCheck,
                                                       ui_.alignCombo, ui_.wrapCheck})
        w->setEnabled(text);
    ui_.fitCombo->setEnabled(picture);
    ui_.barcodeTextCheck->setEnabled(barcode);
    ui_.deleteButton->setEnabled(any);
    ui_.upButton->setEnabled(any && row > 0);
    ui_.downButton->setEnabled(any && row + 1 < model_->objectCount());
    ui_.refusalLabel->clear();
    showing_ = false;
}

void TemplateDesignerDialog::showPage()
{
    // applyPage sends both boxes at once, so the flag must cover both setters. On the first load
    // of an 80 x 50 page the height box still holds its minimum, and setting the width alone would
    // apply 80 x 1.
    showing_ = true;
    ui_.pageWidthSpin->setValue(model_->reportTemplate().page.width);
    ui_.pageHeightSpin->setValue(model_->reportTemplate().page.height);
    showing_ = false;
}

void TemplateDesignerDialog::applyPage()
{
    if (showing_) return;
    refuse(model_->setPageSize(ui_.pageWidthSpin->value(), ui_.pageHeightSpin->value()));
}

void TemplateDesignerDialog::refuse(const QString &reason)
{
    ui_.refusalLabel->setText(reason);
}

void TemplateDesignerDialog::add(ObjectKind kind)
{
    // The model has already emitted changed at this point, so the preview is first drawn with the
    // old selection and then again, with the new object's box, when selectRow changes the row.
    const int row = model_->addObject(kind);
    if (row < 0) {
        refuse(QStringLiteral("对象不能超过 %1 个！").arg(TemplateDesignerModel::MaxObjects));
        return;
    }
    selectRow(row);
}

void TemplateDesignerDialog::setPreview(TemplatePreview preview)
{
    preview_ = std::move(preview);
    renderPreview();
}

void TemplateDesignerDialog::renderPreview()
{
    // An empty std::function would throw when called; returning here leaves the last picture in
    // place.
    if (!preview_) return;
    const ReportPage &page = model_->reportTemplate().page;
    // The resolution makes the longer page side fill the square. For a page of 100 x 50 mm it is
    // 380 * 25.4 / 100 = 96.52 dpi, so 100 mm come out as 380 pixels. The floor of 1.0 keeps a
    // tiny or zero page from producing a huge or infinite resolution.
    const double longest = std::max({page.width, page.height, 1.0});
    const double dpi = PreviewPixels * 25.4 / longest;
    QImage img = preview_(model_->reportTemplate(), sample_, dpi);
    if (img.isNull()) {
        ui_.preview->clear();
        return;
    }
    // A replaced painter may return an indexed image, which QPainter cannot draw on; RGB32 accepts
    // the box below.
    img = img.convertToFormat(QImage::Format_RGB32);
    // The selected object's box, so the operator sees what the form edits.
    if (const int row = currentRow(); row >= 0) {
        const ReportObject &o = model_->object(row);
        // Pixels per millimetre, taken from the finished image so that its rounding is included.
        // At 380 pixels for 100 mm the scale is 3.8, and an object at x = 10 with width 20 starts
        // at pixel 38 and spans 76.
        const double px = img.width() / std::max(page.width, 0.01);
        // The painter has to end with this block, before the image is scaled and turned into a
        // pixmap.
        QPainter p(&img);
        p.setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
        p.drawRect(QRectF(o.x * px, o.y * px, o.width * px, o.height * px).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // boundedTo caps the target at the square without enlarging, so a smaller image keeps its
    // size.
    ui_.preview->setPixmap(QPixmap::fromImage(img.scaled(img.size().boundedTo(QSize(PreviewPixels, PreviewPixels)),
                                                         Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void TemplateDesignerDialog::onSave()
{
    save();
}

bool TemplateDesignerDialog::save()
{
    QString message;
    // Success is silent: the model drops its modified flag, so a following close asks nothing. The
    // return value tells reject whether it may go on closing.
    if (model_->save(path_, &message)) return true;
    msgs_.error(message, QStringLiteral("提示"));
    return false;
}

void TemplateDesignerDialog::reject()
{
    if (model_->isModified()) {
        const MsgButton answer = msgs_.ask(QStringLiteral("模板已修改，是否保存？"), QStringLiteral("提示"),
                                           MsgIcon::Question, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
        if (answer == MsgButton::Yes) {
            // A failed save keeps the dialog open, so the edits are not lost with it.
            if (!save()) return;
        } else if (answer != MsgButton::No) {
            return;
        }
    }
    QDialog::reject();
}

void openTemplateDesigner(AppContext &ctx, QWidget *parent, TemplateKind kind)
{
    const bool badge = kind == TemplateKind::Badge;
    const QString path = ctx.programFile(QLatin1String(badge ? BadgeTemplateFile : TicketTemplateFile));
    std::optional<QSize> paper;
    // Ticket templates get no paper size and keep the page stored in their file.
    if (badge) paper = QSize(ctx.settings.PaperWidth, ctx.settings.PaperHeight);
    TemplateDesignerDialog dlg(path, kind, paper, ctx.messenger(), parent);
    dlg.exec();
}

int runDesignCommand(const QString &path)
{
    // Declared first so that it is destroyed last: the dialog and its widgets must be gone before
    // the QApplication is.
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // are static.
        static int argc = 1;
        static char name[] = "tallyo-template";
        static char *argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // An application object that is not a QApplication cannot show widgets, and a second one
        // cannot be created beside it.
        std::fprintf(stderr, "design: the designer needs a widget application\n");
        return 2;
    }
    // ctx and the dialog keep pointing to msgs, so it is declared before them and outlives both.
    QMessageBoxMessenger msgs;
    AppContext ctx;
    ctx.setMessenger(&msgs);
    applyLook(ctx);
    const QFileInfo file(path);
    // Just the file name counts, whatever the folder or letter case, so "printticket.FR3" would
    // also select the ticket kind.
    const TemplateKind kind = file.fileName().compare(QLatin1String(TicketTemplateFile), Qt::CaseInsensitive) == 0
                                  ? TemplateKind::Ticket
                                  : TemplateKind::Badge;
    TemplateDesignerDialog dlg(file.absoluteFilePath(), kind, std::nullopt, msgs);
    dlg.exec();
    return 0;
}

}  // namespace printing
