/*
 * Binds the controls of a modal settings dialog to a SysSetModel and runs its long tasks in the
 * background. The page builders register each bound control in ui_ under its settings key,
 * fillControls copies the model into those controls, and collect copies them back before a save;
 * colours skip collect because their buttons write to the model at once. startJob packs an import
 * or a QR batch into a function for the BackgroundJob, whose signals return to onJobProgress and
 * onJobFinished. jobKind_ and balanceRunning_ are the shared state that keeps the dialog from
 * closing while work is under way.
 */
#include "sysset/sysset_form.h"

#include "app/file_dialogs.h"
#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/background_job.h"
#include "app/messenger.h"
#include "app/rights.h"
#include "app/screen_factory.h"
#include "camera/camera_source.h"
#include "data/dbaccessor.h"
#include "data/dbconnection.h"
#include "printing/report_template.h"
#include "printing/template_designer_dialog.h"
#include "qr/qr_painter.h"
#include "sms/sms_client.h"
#include "sysset/person_import.h"
#include "sysset/qr_batch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// The right that onOpenFile asks for before it shows the file dialog.
constexpr int RightImport = 9;
// Side in pixels of both the preview label and the image showPreview paints for it, so the two
// change together.
constexpr int QrBoxSize = 126;
// Placeholder for the empty password box when a password is stored. The bytes are UTF-8 and go
// through QString::fromUtf8 in showSmsAccount.
constexpr const char *PasswordStoredHint = "已保存";

using formwidgets::button;

// A fixed-width plain text box: the old caps of the settings file are counted in UTF-16 units, which is
// what QLineEdit's maxLength counts too.
void capBox(QLineEdit *e, int cap)
{
    e->setMaxLength(cap);
}

// Lists the camera descriptions in the order the source gives them. The settings hold a position
// in this list and not a name, so sorting or filtering here would make a stored position point at
// another device.
QStringList systemCameras()
{
    QStringList names;
    const std::unique_ptr<CameraSource> source = makeSystemCameraSource();
    for (const CameraSource::Device &d : source->devices()) names << d.description;
    return names;
}

}  // namespace

SysSetPorts SysSetPorts::system()
{
    SysSetPorts p;
    p.chooseColour = [](QWidget *parent, const QColor &current) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(current, parent);
        // QColorDialog reports a cancelled choice as an invalid colour; turning it into nullopt
        // lets colourButton leave the model untouched.
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    // The order matters as it does for the cameras: the position in this list is what gets stored
    // for a printer.
    p.printers = [] { return QPrinterInfo::availablePrinterNames(); };
    p.cameras = [] { return systemCameras(); };
    p.chooseFile = [](QWidget *parent) {
        return filedialogs::openFileName(parent, QStringLiteral("打开Excel文件"), QString(),
                                         QStringLiteral("电子表格文件 (*.xlsx *.xls)"));
    };
    p.openDesigner = [](AppContext &ctx, QWidget *parent, printing::TemplateKind kind) {
        printing::openTemplateDesigner(ctx, parent, kind);
    };
    return p;
}

TfrmSysSet::TfrmSysSet(AppContext &ctx, QWidget *parent) : TfrmSysSet(ctx, parent, SysSetPorts::system()) {}

// The order of the body counts: buildUi creates and registers the controls, load fills the model,
// and fillControls needs both. After the move only ports_ may be used, not the ports parameter.
// The printers, cameras and chooseFile ports may be left empty, since their callers test them;
// chooseColour and openDesigner are called directly, so a replacement set has to provide them
// before their buttons are clicked.
TfrmSysSet::TfrmSysSet(AppContext &ctx, QWidget *parent, SysSetPorts ports)
    : QDialog(parent), ctx_(ctx), ports_(std::move(ports)), job_(new BackgroundJob(this))
{
    setWindowTitle(QStringLiteral("系统设置"));
    setModal(true);
    buildUi();
    model_.load(ctx_.settings);
    fillControls();

    connect(ui_.save, &QPushButton::clicked, this, &TfrmSysSet::onSave);
    connect(ui_.smsSave, &QPushButton::clicked, this, &TfrmSysSet::onSmsSave);
    connect(ui_.smsBalance, &QPushButton::clicked, this, &TfrmSysSet::onBalance);
    connect(ui_.badgeDesigner, &QPushButton::clicked, this,
            [this] { ports_.openDesigner(ctx_, this, printing::TemplateKind::Badge); });
    connect(ui_.ticketDesigner, &QPushButton::clicked, this,
            [this] { ports_.openDesigner(ctx_, this, printing::TemplateKind::Ticket); });
    connect(ui_.openFile, &QPushButton::clicked, this, &TfrmSysSet::onOpenFile);
    connect(ui_.import, &QPushButton::clicked, this, &TfrmSysSet::onImport);
    connect(ui_.qrBatch, &QPushButton::clicked, this, &TfrmSysSet::onQrBatch);
    connect(job_, &BackgroundJob::progress, this, &TfrmSysSet::onJobProgress);
    connect(job_, &BackgroundJob::finished, this, &TfrmSysSet::onJobFinished);
}

TfrmSysSet::~TfrmSysSet()
{
    // The job's function reaches this dialog only through queued calls, which die with it; the thread
    // itself must end before the job object goes.
    job_->wait();
}

// --- layout -------------------------------------------------------------------------------------------

QCheckBox *TfrmSysSet::check(const char *key, const QString &caption)
{
    // The dialog is only the first parent of the box; adding it to a page's layout moves it under
    // that page. The same holds for the other control helpers below. A key must be used once per
    // kind of control, because a second insert would replace the pointer and leave the first
    // control out of fillControls and collect.
    auto *c = new QCheckBox(caption, this);
    ui_.checks.insert(QLatin1String(key), c);
    return c;
}

QLineEdit *TfrmSysSet::textBox(const char *key)
{
    auto *e = new QLineEdit(this);
    const SysSetModel::Field *f = SysSetModel::field(QLatin1String(key));
    // The length cap follows the kind the model declares for the key. A key the model does not
    // know gets the shorter-text rule, TextCap, and not an error.
    capBox(e, f && f->kind == SysSetModel::Kind::LongText ? SysSetModel::LongTextCap : SysSetModel::TextCap);
    ui_.edits.insert(QLatin1String(key), e);
    return e;
}

QLineEdit *TfrmSysSet::numberBox(const char *key)
{
    auto *e = new QLineEdit(this);
    // Up to nine digits, so the largest entry is 999999999, which still fits a 32-bit int
    // (2147483647). A tenth digit would break that. The pattern also accepts an empty box, and it
    // refuses a minus sign or a decimal point while the user types.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
    e->setMaxLength(9);
    e->setMaximumWidth(90);
    ui_.edits.insert(QLatin1String(key), e);
    return e;
}

// The button has no value of its own: a chosen colour goes straight into the model and showColour
// repaints the button from there. It reaches the settings only with the main save, so leaving the
// dialog without saving drops it.
QPushButton *TfrmSysSet::colourButton(const char *key)
{
    auto *b = button(QString(), this);
    b->setFixedSize(60, 22);
    // An owned copy of the key, captured by value, because the click handler runs long after this
    // call has returned.
    const QString k = QLatin1String(key);
    ui_.colours.insert(k, b);
    connect(b, &QPushButton::clicked, this, [this, k] {
        const std::optional<QColor> c = ports_.chooseColour(this, UGlobalvar::toColor(model_.position(k)));
        if (!c) return;
        model_.setPosition(k, UGlobalvar::fromColor(*c));
        showColour(k);
    });
    return b;
}

QComboBox *TfrmSysSet::listBox(const char *key)
{
    // The box stays empty here; fillControls adds the entries. It gives cameras to the key
    // WriteCamera and printers to every other key, so a list of a third kind needs a branch there
    // as well.
    auto *c = new QComboBox(this);
    c->setMinimumWidth(220);
    ui_.lists.insert(QLatin1String(key), c);
    return c;
}

QWidget *TfrmSysSet::buildSystemPage()
{
    auto *page = new QWidget(this);

    auto *sms = new QGroupBox(QStringLiteral("短信参数设置"), page);
    ui_.smsAccount = new QLineEdit(sms);
    capBox(ui_.smsAccount, SysSetModel::TextCap);
    ui_.smsPassword = new QLineEdit(sms);
    capBox(ui_.smsPassword, SysSetModel::TextCap);
    ui_.smsPassword->setEchoMode(QLineEdit::Password);
    ui_.smsPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    ui_.smsSave = button(QStringLiteral("保 存"), sms);
    ui_.smsBalance = button(QStringLiteral("查询余额"), sms);
    auto *smsGrid = new QGridLayout(sms);
    smsGrid->addWidget(new QLabel(QStringLiteral("短信账号："), sms), 0, 0);
    smsGrid->addWidget(ui_.smsAccount, 0, 1);
    smsGrid->addWidget(new QLabel(QStringLiteral("短信密码："), sms), 0, 2);
    smsGrid->addWidget(ui_.smsPassword, 0, 3);
    smsGrid->addWidget(ui_.smsSave, 0, 4);
    smsGrid->addWidget(ui_.smsBalance, 0, 5);
    // This check box and the template below it sit in the SMS group but are bound by key, so they
    // travel through collect and the main save. The group's own save button reads just the account
    // and the password.
    smsGrid->addWidget(check("SmsNotice", QStringLiteral("启用签到之后短信通知")), 1, 0, 1, 2);
    smsGrid->addWidget(new QLabel(QStringLiteral("短信模板："), sms), 2, 0);
    smsGrid->addWidget(textBox("SmsTemplate"), 2, 1, 1, 5);

    auto *run = new QGroupBox(QStringLiteral("系统运行参数设置"), page);
    auto *runGrid = new QGridLayout(run);
    runGrid->addWidget(check("PrintCard", QStringLiteral("会议签到时是否打印胸卡")), 0, 0);
    runGrid->addWidget(check("PlaySound", QStringLiteral("签到时是否播放提示语音")), 0, 1);
    runGrid->addWidget(check("PrintTicket", QStringLiteral("会议签到时是否打印小票")), 0, 2);
    auto *font = new QHBoxLayout;
    font->addWidget(new QLabel(QStringLiteral("抽奖界面滚动字体大小："), run));
    font->addWidget(numberBox("FontSize"));
    font->addStretch();
    runGrid->addLayout(font, 1, 0);
    runGrid->addWidget(check("deptotal", QStringLiteral("显示分类签到统计数据")), 1, 1);

    auto *way = new QGroupBox(QStringLiteral("签到方式"), run);
    auto *wayGroup = new QButtonGroup(way);
    auto *wayRow = new QHBoxLayout(way);
    const QStringList ways{QStringLiteral("二维码签到"), QStringLiteral("身份证签到")};
    for (int i = 0; i < ways.size(); ++i) {
        auto *r = new QRadioButton(ways.at(i), way);
        // The button id is the loop index, and that id is what the model stores as the position of
        // SignWay: 0 for the QR code, 1 for the identity card. Reordering the captions would
        // change the meaning of settings already saved.
        wayGroup->addButton(r, i);
        wayRow->addWidget(r);
    }
    ui_.choices.insert(QStringLiteral("SignWay"), wayGroup);
    runGrid->addWidget(way, 2, 0);

    auto *voice = new QGroupBox(QStringLiteral("语音设置"), run);
    auto *voiceGroup = new QButtonGroup(voice);
    auto *voiceGrid = new QGridLayout(voice);
    const QStringList voices{QStringLiteral("默认语音"), QStringLiteral("语音模板")};
    for (int i = 0; i < voices.size(); ++i) {
        auto *r = new QRadioButton(voices.at(i), voice);
        // As with the sign-in way, the id is the stored position: 0 selects the default voice, 1
        // the template typed in the box below.
        voiceGroup->addButton(r, i);
        voiceGrid->addWidget(r, 0, i);
    }
    voiceGrid->addWidget(textBox("VoinceTemplate"), 1, 0, 1, 2);
    ui_.choices.insert(QStringLiteral("gVoiceWay"), voiceGroup);
    runGrid->addWidget(voice, 2, 1, 1, 2);

    auto *col = new QVBoxLayout(page);
    col->addWidget(sms);
    col->addWidget(run);
    col->addStretch();
    return page;
}

QWidget *TfrmSysSet::buildPrinterPage()
{
    auto *page = new QWidget(this);

    auto *card = new QGroupBox(QStringLiteral("胸卡/学员卡/邀请卡_格式设置"), page);
    auto *cardGrid = new QGridLayout(card);
    cardGrid->addWidget(new QLabel(QStringLiteral("纸张宽度："), card), 0, 0);
    cardGrid->addWidget(numberBox("PaperWidth"), 0, 1);
    cardGrid->addWidget(new QLabel(QStringLiteral("mm"), card), 0, 2);
    cardGrid->addWidget(new QLabel(QStringLiteral("纸张高度："), card), 0, 3);
    cardGrid->addWidget(numberBox("PaperHeight"), 0, 4);
    cardGrid->addWidget(new QLabel(QStringLiteral("mm"), card), 0, 5);
    cardGrid->addWidget(new QLabel(QStringLiteral("选择默认打印机："), card), 1, 0);
    cardGrid->addWidget(listBox("cardprinter"), 1, 1, 1, 5);
    cardGrid->addWidget(check("PrintImg", QStringLiteral("是否打印背景")), 2, 0, 1, 2);
    auto *codeGroup = new QButtonGroup(card);
    const QStringList codes{QStringLiteral("胸卡打印二维码"), QStringLiteral("胸卡打印条码")};
    for (int i = 0; i < codes.size(); ++i) {
        auto *r = new QRadioButton(codes.at(i), card);
        codeGroup->addButton(r, i);
        // Each button spans two columns to the right of the background check box, which takes
        // columns 0 and 1: i = 0 gives columns 2 and 3, i = 1 gives columns 4 and 5. The id again
        // doubles as the stored position.
        cardGrid->addWidget(r, 2, 2 + 2 * i, 1, 2);
    }
    ui_.choices.insert(QStringLiteral("QRorBarCode"), codeGroup);
    ui_.badgeDesigner = button(QStringLiteral("设置胸卡打印格式"), card);
    cardGrid->addWidget(ui_.badgeDesigner, 3, 0, 1, 2);

    auto *ticket = new QGroupBox(QStringLiteral("打印机设置"), page);
    auto *ticketGrid = new QGridLayout(ticket);
    ticketGrid->addWidget(check("AutoPrint", QStringLiteral("启用小票自动打印功能")), 0, 0, 1, 2);
    ticketGrid->addWidget(new QLabel(QStringLiteral("选择默认打印机："), ticket), 1, 0);
    ticketGrid->addWidget(listBox("printType"), 1, 1);
    ticketGrid->addWidget(new QLabel(QStringLiteral("打印小票标题："), ticket), 2, 0);
    ticketGrid->addWidget(textBox("PrintTitle"), 2, 1);
    ticketGrid->addWidget(new QLabel(QStringLiteral("打印小票注脚："), ticket), 3, 0);
    ticketGrid->addWidget(textBox("printFootNOte"), 3, 1);
    ticketGrid->addWidget(new QLabel(QStringLiteral("打印联系方式："), ticket), 4, 0);
    ticketGrid->addWidget(textBox("printContact"), 4, 1);
    // The copies box is kept but not shown: a ticket is printed once per sign-in.
    auto *copiesLabel = new QLabel(QStringLiteral("设置打印份数："), ticket);
    // Although hidden, the box is registered like any other number box, so fillControls loads the
    // value and collect hands it back to the model on each save.
    QLineEdit *copies = numberBox("printNumber");
    copiesLabel->hide();
    copies->hide();
    ticketGrid->addWidget(copiesLabel, 5, 0);
    ticketGrid->addWidget(copies, 5, 1);
    ui_.ticketDesigner = button(QStringLiteral("设置小票打印格式"), ticket);
    ticketGrid->addWidget(ui_.ticketDesigner, 6, 0);

    auto *col = new QVBoxLayout(page);
    col->addWidget(card);
    col->addWidget(ticket);
    col->addStretch();
    return page;
}

QWidget *TfrmSysSet::buildIcCardPage()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    auto *text = new QLabel(QStringLiteral("IC卡功能由读卡器厂商的程序提供，本软件在此不需要任何设置。\n"
                                           "签到时，读卡器读出的卡号与人员编号相同即可完成签到。"),
                            page);
    text->setWordWrap(true);
    col->addWidget(text);
    col->addStretch();
    return page;
}

QWidget *TfrmSysSet::buildImportPage()
{
    auto *page = new QWidget(this);

    auto *data = new QGroupBox(QStringLiteral("数据导入"), page);
    ui_.fileName = new QLineEdit(data);
    ui_.fileName->setReadOnly(true);
    ui_.openFile = button(QStringLiteral("打开Excel文件"), data);
    ui_.import = button(QStringLiteral("确定导入"), data);
    auto *dataRow = new QHBoxLayout(data);
    dataRow->addWidget(ui_.fileName, 1);
    dataRow->addWidget(ui_.openFile);
    dataRow->addWidget(ui_.import);

    auto *qr = new QGroupBox(QStringLiteral("批量生成二维码"), page);
    ui_.qrBatch = button(QStringLiteral("批量生成二维码"), qr);
    ui_.qrBox = new QLabel(QStringLiteral("(二维码图片)"), qr);
    ui_.qrBox->setFixedSize(QrBoxSize, QrBoxSize);
    ui_.qrBox->setAlignment(Qt::AlignCenter);
    ui_.qrBox->setFrameShape(QFrame::Box);
    auto *qrRow = new QHBoxLayout(qr);
    qrRow->addWidget(ui_.qrBatch, 0, Qt::AlignTop);
    qrRow->addWidget(ui_.qrBox);
    qrRow->addStretch();

    ui_.progress = new QProgressBar(page);
    // Hidden until startJob shows it, and hidden again by onJobFinished or when a job could not be
    // started.
    ui_.progress->hide();

    auto *col = new QVBoxLayout(page);
    col->addWidget(data);
    col->addWidget(qr);
    col->addWidget(ui_.progress);
    col->addStretch();
    return page;
}

QWidget *TfrmSysSet::buildScreenPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);

    // The welcome text needs a multi-line editor, which does not fit the QLineEdit map in
    // ui_.edits. It therefore has its own pointer, and fillControls and collect each handle the
    // key Notice in a separate line.
    ui_.notice = new QPlainTextEdit(page);
    ui_.notice->setFixedHeight(60);
    grid->addWidget(new QLabel(QStringLiteral("欢迎词显示模板："), page), 0, 0);
    grid->addWidget(ui_.notice, 0, 1, 1, 5);

    grid->addWidget(check("ShowNoticeCenter", QStringLiteral("居中显示")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("左边距："), page), 1, 1);
    grid->addWidget(numberBox("NoticeLeft"), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("上边距："), page), 1, 3);
    grid->addWidget(numberBox("NoticeTop"), 1, 4);
    grid->addWidget(check("IsShowScreen", QStringLiteral("启用分屏显示器扩展显示")), 2, 0);

    grid->addWidget(new QLabel(QStringLiteral("欢迎词字体大小："), page), 3, 0);
    grid->addWidget(numberBox("NoticeFontSize"), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("欢迎词字体颜色："), page), 3, 2);
    grid->addWidget(colourButton("NoticeFontColor"), 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("编号字体大小："), page), 4, 0);
    grid->addWidget(numberBox("EmpNoFontSize"), 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("编号字体颜色："), page), 4, 2);
    grid->addWidget(colourButton("EmpNoFontColor"), 4, 3);

    // One person detail on the extension screen: the key of its show switch, the keys of its two
    // margins, and the caption in UTF-8. A new row in the table below is enough to create and bind
    // all three controls.
    struct PersonField {
        const char *show;
        const char *left;
        const char *top;
        const char *caption;
    };
    const PersonField persons[] = {
        {"ShowEmpNo", "EmpNoLeft", "EmpNoTop", "显示编号"},
        {"ShowName", "NameLeft", "NameTop", "显示姓名"},
        {"ShowMobile", "MobileLeft", "MobileTop", "显示手机号码"},
        {"ShowCompany", "CompanyLeft", "CompanyTop", "显示所在单位"},
        {"ShowJob", "JobLeft", "JobTop", "显示职务"},
        {"ShowGroupNo", "GroupNoLeft", "GroupNoTop", "显示座位号"},
        {"ShowIdNo", "IdNoLeft", "IdNoTop", "显示身份证号"},
    };
    auto *fields = new QGridLayout;
    int i = 0;
    for (const PersonField &p : persons) {
        auto *box = new QGroupBox(page);
        auto *row = new QHBoxLayout(box);
        row->addWidget(check(p.show, QString::fromUtf8(p.caption)));
        row->addWidget(new QLabel(QStringLiteral("左边距："), box));
        row->addWidget(numberBox(p.left));
        row->addWidget(new QLabel(QStringLiteral("上边距："), box));
        row->addWidget(numberBox(p.top));
        // Fills the grid two boxes to a row: i = 3 lands in row 1, column 1, and the seventh box,
        // i = 6, stands alone in row 3, column 0.
        fields->addWidget(box, i / 2, i % 2);
        ++i;
    }
    grid->addLayout(fields, 5, 0, 1, 6);

    auto *help =
        new QLabel(QStringLiteral("模板说明：{EmpNo}代替编号，{Name}代替姓名，{Mobile}代替手机，{Company}代替单位，\n"
                                  "{Job}代替职务，{GroupNo}代替座位号，{IdNo}代替身份证号"),
                   page);
    grid->addWidget(help, 6, 0, 1, 6);
    grid->setRowStretch(7, 1);
    return page;
}

QWidget *TfrmSysSet::buildCameraPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    grid->addWidget(check("IsWriteCamera", QStringLiteral("启用摄像头拍照签字功能")), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("选择摄像头："), page), 1, 0);
    grid->addWidget(listBox("WriteCamera"), 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("笔画粗细："), page), 2, 0);
    grid->addWidget(numberBox("WriteFontSize"), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("笔画颜色："), page), 2, 2);
    grid->addWidget(colourButton("WriteFontColor"), 2, 3);

    // Two number boxes that share a grid row, each given by its settings key and its UTF-8
    // caption.
    struct Pair {
        const char *a;
        const char *aCaption;
        const char *b;
        const char *bCaption;
    };
    const Pair pairs[] = {
        {"VideoWidth", "拍照区域宽度：", "VideoHeight", "拍照区域高度："},
        {"VideoLeft", "拍照区域左边距：", "VideoTop", "拍照区域上边距："},
        {"ButtonWidth", "按钮宽度：", "ButtonHeight", "按钮高度："},
        {"TakeLeft", "拍照按钮左边距：", "TakeTop", "拍照按钮上边距："},
        {"ReTakeLeft", "重拍按钮左边距：", "ReTakeTop", "重拍按钮上边距："},
        {"SaveLeft", "保存按钮左边距：", "SaveTop", "保存按钮上边距："},
        {"ResignLeft", "重签按钮左边距：", "ResignTop", "重签按钮上边距："},
        {"RecWidth", "截取区域宽度：", "RecHeight", "截取区域高度："},
        {"RecLeft", "截取区域左边距：", "RecTop", "截取区域上边距："},
    };
    // Rows 0 to 2 are taken by the controls above. The nine pairs fill rows 3 to 11 and leave row
    // at 12, an empty row that takes the stretch after the loop and keeps the others packed at the
    // top.
    int row = 3;
    for (const Pair &p : pairs) {
        grid->addWidget(new QLabel(QString::fromUtf8(p.aCaption), page), row, 0);
        grid->addWidget(numberBox(p.a), row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(p.bCaption), page), row, 2);
        grid->addWidget(numberBox(p.b), row, 3);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(4, 1);
    return page;
}

// Builds all pages at once and not on first view, because fillControls and collect walk every
// registered control whichever tab the user has opened.
void TfrmSysSet::buildUi()
{
    ui_.pages = new QTabWidget(this);
    ui_.pages->addTab(buildSystemPage(), QStringLiteral("系统参数设置"));
    ui_.pages->addTab(buildPrinterPage(), QStringLiteral("打印机设置"));
    ui_.pages->addTab(buildIcCardPage(), QStringLiteral("IC卡功能设置"));
    ui_.pages->addTab(buildImportPage(), QStringLiteral("批量Excel人员导入"));
    ui_.pages->addTab(buildScreenPage(), QStringLiteral("扩展屏显示设置"));
    ui_.pages->addTab(buildCameraPage(), QStringLiteral("签字拍照设置"));

    ui_.save = button(QStringLiteral("保  存"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.save);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(ui_.pages);
    outer->addLayout(buttons);
    resize(760, 600);
}

// --- values --------------------------------------------------------------------------------------------

void TfrmSysSet::showColour(const QString &key)
{
    QPushButton *b = ui_.colours.value(key);
    if (!b) return;
    // The colour is read from the model each time, so this has to run after every setPosition on a
    // colour key; otherwise the button would go on showing the former colour.
    const QColor c = UGlobalvar::toColor(model_.position(key));
    b->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    b->setToolTip(c.name());
}

void TfrmSysSet::showSmsAccount()
{
    ui_.smsAccount->setText(model_.smsAccount);
    // The stored password is never put in the box; the placeholder alone tells that there is one.
    // Clearing also removes what the user typed once onSmsSave has succeeded.
    ui_.smsPassword->clear();
    ui_.smsPassword->setPlaceholderText(model_.smsPasswordStored() ? QString::fromUtf8(PasswordStoredHint) : QString());
}

void TfrmSysSet::fillControls()
{
    for (auto it = ui_.checks.cbegin(); it != ui_.checks.cend(); ++it) it.value()->setChecked(model_.checked(it.key()));
    for (auto it = ui_.edits.cbegin(); it != ui_.edits.cend(); ++it) it.value()->setText(model_.text(it.key()));
    ui_.notice->setPlainText(model_.text(QStringLiteral("Notice")));
    for (auto it = ui_.choices.cbegin(); it != ui_.choices.cend(); ++it) {
        // QButtonGroup::button returns null for an id it does not have. With a stored position of
        // 5 in a group of two, no radio button is checked, and collect then leaves the 5 in the
        // model.
        if (QAbstractButton *b = it.value()->button(model_.position(it.key()))) b->setChecked(true);
    }
    for (auto it = ui_.colours.cbegin(); it != ui_.colours.cend(); ++it) showColour(it.key());

    const QStringList printers = ports_.printers ? ports_.printers() : QStringList();
    const QStringList cameras = ports_.cameras ? ports_.cameras() : QStringList();
    for (auto it = ui_.lists.cbegin(); it != ui_.lists.cend(); ++it) {
        QComboBox *box = it.value();
        const bool camera = it.key() == QLatin1String("WriteCamera");
        // Clearing first keeps the entries from doubling if the controls are filled again.
        box->clear();
        box->addItems(camera ? cameras : printers);
        const int stored = model_.position(it.key());
        // With three entries, a stored 1 selects the second. A stored 5 is out of range: a printer
        // list then shows no selection (-1), a camera list its first entry. An empty list ends at
        // -1 for either kind.
        if (stored >= 0 && stored < box->count())
            box->setCurrentIndex(stored);
        else
            // A stored position the list lacks is kept; a camera list falls back to the first device.
            box->setCurrentIndex(camera && box->count() > 0 ? 0 : -1);
    }

    showSmsAccount();
}

void TfrmSysSet::collect()
{
    // Colours are missing from this method because their buttons have already updated the model.
    // The SMS account and password are missing too: onSmsSave reads them itself, so the main save
    // does not pick up text typed there.
    for (auto it = ui_.checks.cbegin(); it != ui_.checks.cend(); ++it)
        model_.setChecked(it.key(), it.value()->isChecked());
    for (auto it = ui_.edits.cbegin(); it != ui_.edits.cend(); ++it) model_.setText(it.key(), it.value()->text());
    model_.setText(QStringLiteral("Notice"), ui_.notice->toPlainText());
    for (auto it = ui_.choices.cbegin(); it != ui_.choices.cend(); ++it) {
        const int id = it.value()->checkedId();
        // checkedId is -1 while no button of the group is checked; skipping it keeps the position
        // the model already holds.
        if (id >= 0) model_.setPosition(it.key(), id);
    }
    for (auto it = ui_.lists.cbegin(); it != ui_.lists.cend(); ++it)
        model_.setPosition(it.key(), it.value()->currentIndex());
}

// --- commands ------------------------------------------------------------------------------------------

void TfrmSysSet::onSave()
{
    // The controls must be copied first, since save works on the model and would otherwise write
    // the values from before the user's edits.
    collect();
    if (model_.save(ctx_.settings, ctx_.s_DefaultDir)) {
        ctx_.messenger().info(QStringLiteral("参数设置保存完成！"), QStringLiteral("提示"));
        accept();
        return;
    }
    // A failed save comes in two forms. If the model has a message of its own, that text is shown
    // as a warning; if not, the general failure text is shown with lastError. The dialog stays
    // open in both cases with the entries intact, so the user can correct them and save again.
    if (!model_.message().isEmpty()) {
        ctx_.messenger().ask(model_.message(), QString(), MsgIcon::Warning, MsgButton::Ok);
        return;
    }
    ctx_.messenger().error(QStringLiteral("对不起，参数设置保存失败！\n") + model_.lastError(), QStringLiteral("提示"));
}

void TfrmSysSet::onSmsSave()
{
    // Only these two boxes are copied. As stored passwords are never displayed, smsPasswordInput
    // is empty when the user typed none.
    model_.smsAccount = ui_.smsAccount->text();
    model_.smsPasswordInput = ui_.smsPassword->text();
    // On failure the method returns before showSmsAccount, so the typed password stays in its box
    // for another try.
    if (!model_.saveSmsAccount(ctx_.settings, ctx_.s_DefaultDir)) {
        ctx_.messenger().error(QStringLiteral("对不起，参数设置保存失败！\n") + model_.lastError(),
                               QStringLiteral("提示"));
        return;
    }
    showSmsAccount();
    ctx_.messenger().ask(QStringLiteral("保存完成！"), QString(), MsgIcon::Information, MsgButton::Ok);
}

void TfrmSysSet::onBalance()
{
    // The request waits in a local event loop: meanwhile the commands are off and closing is ignored, so
    // neither a second request nor the dialog's end can come in between.
    balanceRunning_ = true;
    setCommandsEnabled(false);
    // A transport failure is turned into a message here, so control still reaches the lines below
    // that release the dialog and its commands.
    try {
        SmsClient client(ctx_);
        client.QuerySmsBalance();
    } catch (const SmsTransportError &e) {
        ctx_.messenger().error(e.text(), QStringLiteral("提示"));
    }
    balanceRunning_ = false;
    setCommandsEnabled(true);
}

void TfrmSysSet::onOpenFile()
{
    // With no operator signed in, the check runs on an empty rights string.
    const QString rights = ctx_.a_Operator ? ctx_.a_Operator->f_Rights() : QString();
    if (!Rights::granted(rights, RightImport)) {
        ctx_.messenger().ask(Rights::deniedText(), QString(), MsgIcon::Warning, MsgButton::Ok);
        return;
    }
    const QString file = ports_.chooseFile ? ports_.chooseFile(this) : QString();
    // Cancelling returns an empty name and keeps the file chosen before.
    if (!file.isEmpty()) ui_.fileName->setText(file);
}

void TfrmSysSet::onImport()
{
    // The rights are not asked for again: the name box is read-only and filled by onOpenFile
    // alone, after its check, so a non-empty name means that check was passed.
    if (ui_.fileName->text().isEmpty()) {
        ctx_.messenger().info(QStringLiteral("请先点击“打开Excel文件”选择文件！"), QStringLiteral("提示"));
        return;
    }
    startJob(JobKind::Import);
}

void TfrmSysSet::onQrBatch()
{
    // Takes away the last preview of an earlier batch, so that a picture in the box belongs to the
    // current run.
    ui_.qrBox->clear();
    ui_.qrBox->setText(QStringLiteral("(二维码图片)"));
    startJob(JobKind::QrBatch);
}

// Builds the work function for the kind, then switches the dialog to its busy state and starts the
// job. The function must not touch widgets, as it runs off the GUI thread; it gets what it needs
// through captures and answers with a QVariantMap that onJobFinished reads.
void TfrmSysSet::startJob(JobKind kind)
{
    // Serves only as the pattern for openLike: each job opens a session of its own and leaves the
    // desk's connection to the GUI thread.
    const DbConnection *main = &ctx_.conn;
    BackgroundJob::Work work;
    if (kind == JobKind::Import) {
        // Read here, on the GUI thread, and captured by value, so the worker never looks at the
        // line edit.
        const QString path = ui_.fileName->text();
        work = [main, path](JobProgress &progress) -> QVariant {
            QVariantMap out;
            // A total of 0 makes onJobProgress show the busy bar, as the number of rows is not
            // known until the file has been read.
            progress.report(0, 0);
            PersonImport import;
            QList<ImportRow> rows;
            QString reason;
            // The steps run from reading to checking to connecting to writing, and each failure
            // ends the job with its own message. Since the session is opened only after the whole
            // plan has passed the check, a faulty spreadsheet is turned down before any database
            // work starts.
            if (!import.read(path, rows, reason)) {
                out.insert(QStringLiteral("message"), PersonImport::readFailureMessage(reason));
                return out;
            }
            const ImportPlan plan = import.check(rows);
            if (!plan.ok()) {
                out.insert(QStringLiteral("message"), PersonImport::errorMessage(plan));
                return out;
            }
            DbConnection session;
            if (!session.openLike(*main)) {
                out.insert(QStringLiteral("message"), PersonImport::readFailureMessage(session.lastError()));
                return out;
            }
            const ImportResult r = import.write(plan, session, &progress);
            out.insert(QStringLiteral("ok"), r.ok);
            out.insert(QStringLiteral("message"), r.ok ? QStringLiteral("Excel表格人员数据导入完成！") : r.message);
            return out;
        };
    } else {
        TfrmSysSet *dlg = this;
        work = [main, dlg](JobProgress &progress) -> QVariant {
            QVariantMap out;
            DbConnection session;
            QrBatchResult r;
            if (!session.openLike(*main)) {
                // Without a session the batch never runs; the result is marked as unread, which
                // makes onJobFinished show the read failure text.
                r.readOk = false;
            } else {
                DBAccessor dba(&session, 30);
                QrBatch batch;
                // Painted on the GUI thread. The dialog outlives the job (its destructor waits for it), and
                // a call still queued when it goes is dropped with it.
                batch.setPreview([dlg](const QString &empNo) {
                    // empNo is captured by value because the queued call runs later, when the
                    // reference passed to this callback may no longer be valid.
                    QMetaObject::invokeMethod(
                        dlg, [dlg, empNo] { dlg->showPreview(empNo); }, Qt::QueuedConnection);
                });
                r = batch.run(dba, &progress);
            }
            out.insert(QStringLiteral("readOk"), r.readOk);
            out.insert(QStringLiteral("message"), r.message());
            return out;
        };
    }
    // The busy state is set before the start, so jobRunning already holds when the first signal
    // arrives and onJobProgress knows which kind it is counting for.
    jobKind_ = kind;
    setCommandsEnabled(false);
    ui_.progress->setRange(0, 0);
    ui_.progress->show();
    // If the job does not start, no finished signal can be relied on to end the busy state, so it
    // is undone here step by step.
    if (!job_->start(std::move(work))) {
        jobKind_ = JobKind::None;
        ui_.progress->hide();
        setCommandsEnabled(true);
    }
}

void TfrmSysSet::onJobProgress(qint64 done, qint64 total)
{
    if (total <= 0) {
        ui_.progress->setRange(0, 0);  // busy: the file is being read
        return;
    }
    // QProgressBar counts in int while the job counts in qint64; larger totals are cut to the int
    // maximum, and done is limited to the same bound below.
    const int max = static_cast<int>(qMin<qint64>(total, std::numeric_limits<int>::max()));
    // The import counts worksheet rows from 2 (row 1 holds the captions); the QR batch counts persons.
    ui_.progress->setRange(jobKind_ == JobKind::Import ? qMin(2, max) : 0, max);
    ui_.progress->setValue(static_cast<int>(qMin<qint64>(done, max)));
}

void TfrmSysSet::onJobFinished(const QVariant &result)
{
    const QVariantMap out = result.toMap();
    // The kind is saved before the reset because the choice of message below still needs it. The
    // reset, the hidden bar and the enabled commands come ahead of the messages, so the dialog is
    // already usable again when they appear.
    const JobKind kind = jobKind_;
    jobKind_ = JobKind::None;
    ui_.progress->hide();
    setCommandsEnabled(true);
    // After a failed read the general text comes first, and the batch's own message follows as it
    // does for every other outcome.
    if (kind == JobKind::QrBatch && !out.value(QStringLiteral("readOk")).toBool())
        ctx_.messenger().info(QrBatch::readFailureText(), QStringLiteral("提示"));
    ctx_.messenger().info(out.value(QStringLiteral("message")).toString(), QStringLiteral("提示"));
}

void TfrmSysSet::showPreview(const QString &empNo)
{
    // Must run on the GUI thread because of the QPixmap below; the batch reaches it through a
    // queued call. A new QImage holds undefined pixels, hence the white fill before painting.
    QImage img(QrBoxSize, QrBoxSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is converted; an image should not be
        // read while a painter is still active on it.
        QPainter p(&img);
        QrPainter::paint(empNo, p, img.rect());
    }
    ui_.qrBox->setPixmap(QPixmap::fromImage(img));
}

void TfrmSysSet::setCommandsEnabled(bool on)
{
    // Covers the buttons that start work, open another window or save. The input fields and colour
    // buttons stay usable during a job, which does not affect it: the import holds its own copy of
    // the path.
    for (QPushButton *b : {ui_.save, ui_.smsSave, ui_.smsBalance, ui_.badgeDesigner, ui_.ticketDesigner, ui_.openFile,
                           ui_.import, ui_.qrBatch})
        b->setEnabled(on);
}

bool TfrmSysSet::jobRunning() const
{
    // Tells the dialog's own state and not the thread's: it stays true until onJobFinished has
    // been delivered, even if the work function has already returned.
    return jobKind_ != JobKind::None;
}

bool TfrmSysSet::waitForJob(int msecs)
{
    // Events have to be processed here, or the finished signal would never be delivered. When
    // onJobFinished runs inside processEvents, the loop tests jobRunning again only after that
    // handler has returned, so its messages have been shown by then. With msecs at 0 the loop is
    // skipped and the present state is returned.
    QDeadlineTimer deadline(msecs);
    while (jobRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !jobRunning();
}

void TfrmSysSet::reject()
{
    // QDialog calls reject for the Escape key without a close event, so the guard in closeEvent
    // alone would not stop it.
    if (jobRunning() || balanceRunning_) return;
    QDialog::reject();
}

void TfrmSysSet::closeEvent(QCloseEvent *e)
{
    // Ignoring the event keeps the window open. The same condition stands in reject, and the two
    // must stay alike so that neither way out ends the dialog during a job or a balance query.
    if (jobRunning() || balanceRunning_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void registerSysSetScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::SysSet, ScreenFactory::modalOf<TfrmSysSet>());
}
