/*
 * Runs the modal form for adding or editing one person, from reading the database to handing over
 * one save request. The caller's values are set on the dialog before it is shown, and the first
 * show event then reads the categories, the person in edit mode and the definitions of the own
 * fields, and fills the inputs. While the dialog is open, the widgets hold the texts, and each
 * picture is held as bytes plus a state that says whether a save keeps, sets or clears it. Saving
 * collects all of this into a request for the store, whose outcome decides the message, the
 * caller's result and whether the dialog closes.
 */
#include "persons/person_editor.h"

#include "app/file_dialogs.h"
#include "app/picture_panel.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "camera/tfrm_touxiang.h"
#include "qr/qr_painter.h"
#include "signin/signin_ports.h"
#include "util/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kNotice = QStringLiteral("提示");
// Shared by both picture panels, so a missing QR image shows the same text as a missing photo.
const QString kNoPhoto = QStringLiteral("无照片");

// Turns the public int back into the enum. Anything other than 1 and 3 counts as a plain add, so 0
// and a stray 2 both give Add.
PersonEditorMode modeOf(int mode)
{
    switch (mode) {
    case 1:
        return PersonEditorMode::Edit;
    case 3:
        return PersonEditorMode::AddAtDesk;
    default:
        return PersonEditorMode::Add;
    }
}

// A picture at least 120 px wide fills its panel; a narrower one shows at its natural size. Bytes Qt
// cannot decode show as an empty picture.
void showPicture(QLabel *panel, const QByteArray &jpeg)
{
    // Stays a null pixmap when there are no bytes or decoding fails, and the panel gets it
    // together with the placeholder text.
    QPixmap pm;
    if (!jpeg.isEmpty()) pm.loadFromData(jpeg);
    picturepanel::show(panel, pm, kNoPhoto);
}

QString dateTimeFormat()
{
    return QLatin1String(DateFmt::DateTime);
}

}  // namespace

bool runPersonEditor(AppContext &ctx, QWidget *parent, const PersonEditorRequest &request)
{
    return runPersonEditor(ctx, parent, request, PersonPorts{});
}

// The fields must be set before exec(), because the first show event runs prepare(), which reads
// mode and empno. The result of exec() is ignored on purpose: in a continuous run the operator may
// save three persons and then press cancel, and the caller must still learn that something was
// written.
bool runPersonEditor(AppContext &ctx, QWidget *parent, const PersonEditorRequest &request, const PersonPorts &ports)
{
    // The definitions of the persons' own fields come through this one seam.
    TfrmAddEmp dlg(ctx, ports, readPersonFieldDefinitions, parent);
    dlg.mode = static_cast<int>(request.mode);
    dlg.empno = request.empNo;
    dlg.meetingId = request.meetingId;
    dlg.exec();
    return dlg.execute;
}

// Builds the widgets without reading the database; the reads wait for the first show, when the
// caller has set mode and empno. The ports are kept as a copy, but ctx is held by reference and
// must outlive the dialog.
TfrmAddEmp::TfrmAddEmp(AppContext &ctx, const PersonPorts &ports, PersonFieldDefinitionSource definitions,
                       QWidget *parent)
    : QDialog(parent), ctx_(ctx), ports_(ports), definitions_(std::move(definitions)), store_(ctx.dba)
{
    setWindowTitle(QStringLiteral("学员信息编辑"));
    buildUi();
}

TfrmAddEmp::~TfrmAddEmp() = default;

void TfrmAddEmp::buildUi()
{
    auto *root = new QVBoxLayout(this);
    ui_.tabs = new QTabWidget(this);
    root->addWidget(ui_.tabs);

    // --- basic data ---
    auto *basicTab = new QWidget(ui_.tabs);
    auto *basicLayout = new QHBoxLayout(basicTab);
    auto *group = new QGroupBox(QStringLiteral("基本资料"), basicTab);
    auto *grid = new QGridLayout(group);
    basicLayout->addWidget(group, 1);

    // The length limit counts characters and stops longer input while it is typed, so an overlong
    // text does not reach the save from the keyboard.
    const auto line = [group](int maxLength) {
        auto *e = new QLineEdit(group);
        e->setMaxLength(maxLength);
        return e;
    };
    ui_.cbDep = new QComboBox(group);
    ui_.edtEmpNo = line(PersonWidth::EmpNo);
    ui_.edtName = line(PersonWidth::Name);
    ui_.edtMobile = line(PersonWidth::Mobile);
    ui_.edtWeiXinId = line(PersonWidth::WeiXinId);
    ui_.edtJob = line(PersonWidth::Job);
    ui_.edtCompany = line(PersonWidth::Company);
    ui_.edtMailBox = line(PersonWidth::MailBox);
    ui_.edtGroupNo = line(PersonWidth::GroupNo);
    ui_.edtIdNo = line(PersonWidth::IdNo);
    ui_.memRemark = new QPlainTextEdit(group);
    ui_.memRemark->setFixedHeight(60);
    ui_.btnSameMobile = new QPushButton(QStringLiteral("同手机号"), group);

    int row = 0;
    // Adds one row and moves the counter on, so the order of the calls below is the order on
    // screen. Without an extra widget the input spans columns 1 and 2. With one it keeps to column
    // 1: the fifth call has row 4 and puts its line edit in column 1 and its button in column 2.
    const auto add = [&](const char *caption, QWidget *input, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), group), row, 0, Qt::AlignRight);
        grid->addWidget(input, row, 1, 1, extra ? 1 : 2);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    add("人员类别：", ui_.cbDep);
    add("编号：", ui_.edtEmpNo);
    add("姓名：", ui_.edtName);
    add("手机号码：", ui_.edtMobile);
    add("微信号：", ui_.edtWeiXinId, ui_.btnSameMobile);
    add("职务：", ui_.edtJob);
    add("单位：", ui_.edtCompany);
    add("邮箱：", ui_.edtMailBox);
    add("座位号：", ui_.edtGroupNo);
    add("身份证：", ui_.edtIdNo);
    add("备注：", ui_.memRemark);

    auto *pictures = new QVBoxLayout;
    basicLayout->addLayout(pictures);
    // The fixed size keeps the layout still when a picture replaces the placeholder text or is
    // cleared again.
    const auto picture = [basicTab](int w, int h) {
        auto *l = new QLabel(kNoPhoto, basicTab);
        l->setFixedSize(w, h);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Box);
        return l;
    };
    ui_.imgPhoto = picture(PhotoWidth, PhotoHeight);
    ui_.imgQrCode = picture(QrSize, QrSize);
    ui_.btnCamera = new QPushButton(QStringLiteral("拍照"), basicTab);
    ui_.btnAddPhoto = new QPushButton(QStringLiteral("添加"), basicTab);
    ui_.btnClearPhoto = new QPushButton(QStringLiteral("清除"), basicTab);
    ui_.btnReadCard = new QPushButton(QStringLiteral("读取身份证信息"), basicTab);
    ui_.btnQrCode = new QPushButton(QStringLiteral("生成二维码"), basicTab);
    pictures->addWidget(ui_.imgPhoto);
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(ui_.btnCamera);
    photoButtons->addWidget(ui_.btnAddPhoto);
    photoButtons->addWidget(ui_.btnClearPhoto);
    pictures->addLayout(photoButtons);
    pictures->addWidget(ui_.btnReadCard);
    pictures->addWidget(ui_.imgQrCode);
    pictures->addWidget(ui_.btnQrCode);
    pictures->addStretch();
    ui_.tabs->addTab(basicTab, QStringLiteral("基本资料"));

    // --- own fields: placed by position, as customInputCell says ---
    ui_.customTab = new QWidget(ui_.tabs);
    ui_.tabs->addTab(ui_.customTab, QStringLiteral("自定义属性"));

    auto *buttons = new QHBoxLayout;
    ui_.chkContinue = new QCheckBox(QStringLiteral("连续输入"), this);
    ui_.btnSave = new QPushButton(QStringLiteral("保 存"), this);
    ui_.btnCancel = new QPushButton(QStringLiteral("取 消"), this);
    buttons->addWidget(ui_.chkContinue);
    buttons->addStretch();
    buttons->addWidget(ui_.btnSave);
    buttons->addWidget(ui_.btnCancel);
    root->addLayout(buttons);

    connect(ui_.btnCamera, &QPushButton::clicked, this, &TfrmAddEmp::takePhotoFromCamera);
    connect(ui_.btnAddPhoto, &QPushButton::clicked, this, &TfrmAddEmp::choosePhotoFile);
    connect(ui_.btnClearPhoto, &QPushButton::clicked, this, &TfrmAddEmp::clearPhoto);
    connect(ui_.btnReadCard, &QPushButton::clicked, this, &TfrmAddEmp::readIdCard);
    connect(ui_.btnQrCode, &QPushButton::clicked, this, &TfrmAddEmp::makeQrCode);
    // Copies the number once per click; a later change to the mobile number does not follow into
    // this input.
    connect(ui_.btnSameMobile, &QPushButton::clicked, this,
            [this] { ui_.edtWeiXinId->setText(ui_.edtMobile->text()); });
    connect(ui_.btnSave, &QPushButton::clicked, this, &TfrmAddEmp::save);
    connect(ui_.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 480);
}

void TfrmAddEmp::info(const QString &text, const QString &caption)
{
    ctx_.messenger().ask(text, caption, MsgIcon::Information, MsgButton::Ok);
}

// A dialog can get more than one show event, for example when it is restored after being
// minimised, and a second prepare() would wipe what was typed. The flag is set before the call so
// that a show event arriving while prepare() is still running cannot start it again.
void TfrmAddEmp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!prepared_) {
        prepared_ = true;
        prepare();
    }
}

// The order matters. readCategories() empties the list, so it must run before selectCategory()
// picks or appends an entry. clearInputs() sets both picture states to Clear, so it must run
// before the person's data is filled in. The own fields come last because they need the loaded
// person for their stored values.
void TfrmAddEmp::prepare()
{
    // A second save in mode 1 would overwrite the same person again: the editor closes after one.
    ui_.chkContinue->setEnabled(modeOf(mode) != PersonEditorMode::Edit);
    if (modeOf(mode) == PersonEditorMode::Edit) ui_.chkContinue->setChecked(false);
    readCategories();
    clearInputs();
    std::optional<PersonLoaded> person;
    if (modeOf(mode) == PersonEditorMode::Edit) {
        person = store_.load(empno);
        if (!person) {
            ctx_.messenger().ask(PersonStore::readFailedText(), QStringLiteral("错误信息"), MsgIcon::Error,
                                 MsgButton::Ok);
        } else {
            const PersonRow &r = person->row;
            selectCategory(r.depId, r.depName);
            ui_.edtEmpNo->setText(r.empNo);
            ui_.edtName->setText(r.name);
            ui_.edtMobile->setText(r.mobile);
            ui_.edtWeiXinId->setText(r.weiXinId);
            ui_.edtJob->setText(r.job);
            ui_.edtCompany->setText(r.company);
            ui_.edtMailBox->setText(r.mailBox);
            ui_.edtGroupNo->setText(r.groupNo);
            ui_.edtIdNo->setText(r.idNo);
            ui_.memRemark->setPlainText(r.remark);
            photo_ = person->photo;
            qr_ = person->qrCode;
            // clearInputs() has just set both states to Clear. Without these two lines, saving an
            // untouched person would ask the store to remove the pictures that are on screen.
            photoState_ = PersonSaveRequest::Picture::Keep;
            qrState_ = PersonSaveRequest::Picture::Keep;
            showPicture(ui_.imgPhoto, photo_);
            showPicture(ui_.imgQrCode, qr_);
        }
    }
    // A null pointer tells buildUserInputs() that there are no stored values, so the inputs start
    // with their defaults.
    buildUserInputs(person ? &*person : nullptr);
    execute = false;
}

// A failed read is reported, while an empty list is not. In both cases the box has no current
// entry, and request() then leaves the category fields unset.
void TfrmAddEmp::readCategories()
{
    ui_.cbDep->clear();
    const auto categories = store_.categories();
    if (!categories) {
        info(QStringLiteral("读取分类信息失败，请稍候再试！"), kNotice);
        return;
    }
    for (const PersonCategory &c : *categories) {
        // The joined text is for display only. Code and name are also stored as item data, because
        // the text cannot be split reliably: code "01" with name "a-b" reads "01-a-b".
        ui_.cbDep->addItem(c.code + QLatin1Char('-') + c.name);
        ui_.cbDep->setItemData(ui_.cbDep->count() - 1, c.code, CodeRole);
        ui_.cbDep->setItemData(ui_.cbDep->count() - 1, c.name, NameRole);
    }
    if (ui_.cbDep->count() > 0) ui_.cbDep->setCurrentIndex(0);
}

// Both code and name must match. If a person was stored with "01" and "Guest" and the list now has
// "01" and "Visitor", the loop finds nothing, and "01-Guest" is appended and selected.
void TfrmAddEmp::selectCategory(const QString &code, const QString &name)
{
    for (int i = 0; i < ui_.cbDep->count(); ++i) {
        if (ui_.cbDep->itemData(i, CodeRole).toString() == code &&
            ui_.cbDep->itemData(i, NameRole).toString() == name) {
            ui_.cbDep->setCurrentIndex(i);
            return;
        }
    }
    // The person's category as stored with them (renamed or deleted since): offered, so a save keeps it.
    ui_.cbDep->addItem(code + QLatin1Char('-') + name);
    ui_.cbDep->setItemData(ui_.cbDep->count() - 1, code, CodeRole);
    ui_.cbDep->setItemData(ui_.cbDep->count() - 1, name, NameRole);
    ui_.cbDep->setCurrentIndex(ui_.cbDep->count() - 1);
}

// Used before the first fill and again after each successful save. Resetting the bytes and states
// together keeps one person's pictures from being saved with the next person in a continuous run.
void TfrmAddEmp::clearInputs()
{
    for (QLineEdit *e : {ui_.edtEmpNo, ui_.edtName, ui_.edtMobile, ui_.edtWeiXinId, ui_.edtJob, ui_.edtCompany,
                         ui_.edtMailBox, ui_.edtGroupNo, ui_.edtIdNo})
        e->clear();
    ui_.memRemark->clear();
    photo_.clear();
    photoState_ = PersonSaveRequest::Picture::Clear;
    showPicture(ui_.imgPhoto, {});
    qr_.clear();
    qrState_ = PersonSaveRequest::Picture::Clear;
    showPicture(ui_.imgQrCode, {});
}

// Replaces the inputs of the own fields with a fresh set. An invalid definition costs one message
// and no input; the valid ones are still built. When the definitions cannot be read, the list
// stays empty and a save sends no own-field values.
void TfrmAddEmp::buildUserInputs(const PersonLoaded *person)
{
    // An entry has at most one of the three input pointers set, and deleting a null pointer does
    // nothing. The widgets must go before the list is cleared, because the list holds the pointers
    // to them.
    for (UserInput &u : ui_.custom) {
        delete u.label;
        delete u.text;
        delete u.choice;
        delete u.date;
    }
    ui_.custom.clear();

    const PersonFieldDefinitions defs = definitions_ ? definitions_(ctx_.dba) : PersonFieldDefinitions{};
    if (!defs.readOk) {
        info(QStringLiteral("对不起，读取自定义字段记录失败，请稍后再试！"), kNotice);
        return;
    }
    for (const QString &name : defs.invalidNames)
        info(QStringLiteral("自定义字段“%1”无效，已忽略！").arg(name), kNotice);

    QWidget *tab = ui_.customTab;
    for (int i = 0; i < defs.valid.size(); ++i) {
        const CustomFieldDef &d = defs.valid.at(i);
        // The index counts valid definitions only, so an ignored one leaves no gap on the page.
        const CustomInputCell cell = customInputCell(i);
        const QString stored = person ? person->userValue(d.field) : QString();
        UserInput u;
        u.def = d;
        u.label = new QLabel(d.fieldName + QStringLiteral("："), tab);
        u.label->setGeometry(cell.label);
        // Qt does not show a child by itself when it is added to a parent that is already visible,
        // hence the explicit show() here and for each input.
        u.label->show();
        switch (d.fieldType) {
        case CustomFieldDef::Text:
            u.text = new QLineEdit(tab);
            u.text->setMaxLength(PersonWidth::UserField);
            u.text->move(cell.input);
            u.text->resize(cell.inputWidth, u.text->sizeHint().height());
            u.text->setText(stored);
            u.text->show();
            break;
        case CustomFieldDef::Choice: {
            u.choice = new QComboBox(tab);
            u.choice->move(cell.input);
            u.choice->resize(cell.inputWidth, u.choice->sizeHint().height());
            u.choice->addItems(splitChoices(d.info));
            if (person) {
                // findText() compares the whole text and respects letter case. With the choices
                // "A" and "B" and the stored value "a" it returns -1, so "a" is appended and
                // selected at index 2. An empty stored value that is not among the choices
                // likewise becomes a blank entry.
                int at = u.choice->findText(stored);
                // A stored value the list no longer offers is kept selectable, so an untouched save keeps it.
                if (at < 0) {
                    u.choice->addItem(stored);
                    at = u.choice->count() - 1;
                }
                u.choice->setCurrentIndex(at);
            } else if (u.choice->count() > 0) {
                u.choice->setCurrentIndex(0);
            }
            u.choice->show();
            break;
        }
        case CustomFieldDef::Date: {
            u.date = new QDateTimeEdit(tab);
            u.date->setDisplayFormat(dateTimeFormat());
            u.date->setCalendarPopup(true);
            u.date->move(cell.input);
            u.date->resize(cell.inputWidth, u.date->sizeHint().height());
            const QDateTime dt = personDateFromText(stored);
            u.date->setDateTime(dt.isValid() ? dt : QDateTime::currentDateTime());
            u.storedText = stored;
            u.date->show();
            break;
        }
        default:
            // A type this editor does not know gets its caption only.
            break;
        }
        ui_.custom.append(u);
        if (u.date) {
            const qsizetype at = ui_.custom.size() - 1;
            // Connected only after the initial setDateTime() above, which would otherwise count as
            // a change by the operator. The lambda keeps the index and not a pointer to the entry,
            // because appending further entries may move the list's storage.
            connect(u.date, &QDateTimeEdit::dateTimeChanged, this, [this, at] {
                if (at < ui_.custom.size()) ui_.custom[at].dateTouched = true;
            });
        }
    }
}

// The camera, file and ID card paths all end here, after their bytes passed photoFromBytes() or
// photoFromFile(). Bytes and state change together, so Set goes with the picture on the panel.
void TfrmAddEmp::showPhoto(const QByteArray &jpeg)
{
    photo_ = jpeg;
    photoState_ = PersonSaveRequest::Picture::Set;
    showPicture(ui_.imgPhoto, photo_);
}

void TfrmAddEmp::showQr(const QByteArray &jpeg)
{
    qr_ = jpeg;
    qrState_ = PersonSaveRequest::Picture::Set;
    showPicture(ui_.imgQrCode, qr_);
}

// A refused picture returns before anything is changed, so the previous photo, its state and
// ImageFile stay as they were.
void TfrmAddEmp::takeCameraPhoto(const QByteArray &jpeg)
{
    const auto photo = photoFromBytes(jpeg);
    if (!photo) {
        info(pictureFileRefusedText(), kNotice);
        return;
    }
    showPhoto(*photo);
    // Only the path is recorded here; a save sends the bytes in photo_ and does not read this
    // file.
    ImageFile = QDir(ctx_.s_DefaultDir).filePath(Tfrm_Touxiang::photoFileName());
}

void TfrmAddEmp::takePhotoFromCamera()
{
    Tfrm_Touxiang camera(ctx_, ports_.camera, this);
    // The photo is replaced only when the camera dialog was accepted and also returned bytes;
    // otherwise the current one stays.
    if (camera.exec() == QDialog::Accepted && !camera.photoJpeg().isEmpty()) takeCameraPhoto(camera.photoJpeg());
}

void TfrmAddEmp::choosePhotoFile()
{
    const QString path =
        ports_.chooseFile
            ? ports_.chooseFile(this)
            : filedialogs::openFileName(this, QString(), QString(),
                                        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png);;所有文件 (*)"));
    // An empty path means nothing was chosen. The filter also offers all files, so photoFromFile()
    // below decides what is accepted as a picture.
    if (path.isEmpty()) return;
    const auto photo = photoFromFile(path);
    if (!photo) {
        info(pictureFileRefusedText(), kNotice);
        return;
    }
    showPhoto(*photo);
    ImageFile = path;
}

// Clear differs from Keep: when an existing person is edited, the save then asks for the stored
// photo to be removed instead of left alone.
void TfrmAddEmp::clearPhoto()
{
    photo_.clear();
    photoState_ = PersonSaveRequest::Picture::Clear;
    showPicture(ui_.imgPhoto, {});
}

// Fills name, number and photo from a card. A missing port and a port that finds no reader give
// the same message, and both return before the beep. The inputs are touched only when the status
// is Ok, so a failed read leaves what was typed.
void TfrmAddEmp::readIdCard()
{
    if (!ports_.idCard) {
        info(QStringLiteral("没有找到身份证阅读器！"), QStringLiteral("错误"));
        return;
    }
    const IdCardRead card = ports_.idCard->read(true);
    if (card.status == IdCardRead::Status::NoReader) {
        info(QStringLiteral("没有找到身份证阅读器！"), QStringLiteral("错误"));
        return;
    }
    // The reader is there: the beep tells the operator the card is being read.
    if (ports_.feedback) ports_.feedback->beep();
    switch (card.status) {
    case IdCardRead::Status::NoReader:
    case IdCardRead::Status::OpenFailed:
        return;
    case IdCardRead::Status::ReadFailed:
        ctx_.messenger().ask(QStringLiteral("对不起，读取身份证信息错误！"), QString(), MsgIcon::NoIcon, MsgButton::Ok);
        return;
    case IdCardRead::Status::Ok:
        break;
    }
    // The texts are set before the picture is checked, so a card without a usable photo still
    // fills in name and number.
    ui_.edtName->setText(trimmed(card.name));
    ui_.edtIdNo->setText(trimmed(card.number));
    if (card.photoPath.isEmpty()) return;
    const auto photo = photoFromFile(card.photoPath);
    if (!photo) {
        info(pictureFileRefusedText(), kNotice);
        return;
    }
    showPhoto(*photo);
    ImageFile = card.photoPath;
}

void TfrmAddEmp::makeQrCode()
{
    // The code is made from the number as it stands in the input, without surrounding blanks, so
    // it also works for a new person who has not been saved yet.
    const QString number = trimmed(ui_.edtEmpNo->text());
    if (number.isEmpty()) {
        info(QStringLiteral("人员编号不能为空，请重新输入！"), kNotice);
        return;
    }
    const QByteArray jpeg = QrPainter::jpeg(number);
    if (jpeg.isEmpty()) {
        info(PersonStore::qrRefusedText(), kNotice);
        return;
    }
    showQr(jpeg);
}

// Collects the inputs as they are now; the basic texts go out untrimmed. It changes nothing in the
// dialog, so a save that fails can simply be tried again.
PersonSaveRequest TfrmAddEmp::request() const
{
    PersonSaveRequest r;
    r.mode = modeOf(mode);
    // This is the number the person was opened with, while row.empNo below is the one in the
    // input. The two differ when the operator edits the number, so the store needs both.
    r.empNo = empno;
    r.meetingId = meetingId;
    PersonRow &row = r.row;
    if (ui_.cbDep->currentIndex() >= 0) {
        row.depId = ui_.cbDep->currentData(CodeRole).toString();
        row.depName = ui_.cbDep->currentData(NameRole).toString();
    }
    row.empNo = ui_.edtEmpNo->text();
    row.name = ui_.edtName->text();
    row.mobile = ui_.edtMobile->text();
    row.weiXinId = ui_.edtWeiXinId->text();
    row.job = ui_.edtJob->text();
    row.company = ui_.edtCompany->text();
    row.mailBox = ui_.edtMailBox->text();
    row.remark = ui_.memRemark->toPlainText();
    row.groupNo = ui_.edtGroupNo->text();
    row.idNo = ui_.edtIdNo->text();
    for (const UserInput &u : ui_.custom) {
        PersonUserValue v{u.def.field, u.def.fieldName, {}};
        if (u.text) {
            v.value = u.text->text();
        } else if (u.choice) {
            v.value = u.choice->currentText();
        } else if (u.date) {
            // Stored text the picker cannot show stays as it is until the operator picks a date.
            const bool keepStored =
                !u.dateTouched && !trimmed(u.storedText).isEmpty() && !personDateFromText(u.storedText).isValid();
            v.value = keepStored ? u.storedText : personDateText(u.date->dateTime());
        } else {
            // A definition of an unknown type has a caption but no input, so no value is sent for
            // its column; an empty one would look like a deliberate entry.
            continue;
        }
        row.userValues.append(v);
    }
    r.photo = photoState_;
    r.photoJpeg = photo_;
    // For the QR image only the state goes into the request, not the bytes in qr_.
    r.qrCode = qrState_;
    return r;
}

// Shows the outcome's message in every case, then returns early if the save did not succeed, with
// the inputs left as they are for another try. After a success the dialog closes, unless a person
// was added with the continuous box checked; it then stays open with cleared inputs.
void TfrmAddEmp::save()
{
    const PersonSaveOutcome out = store_.save(request());
    // Depends on personWritten() and not on saved(), so the caller can be told of a written person
    // even if the outcome does not count as saved. A later failed save does not set it back.
    if (out.personWritten()) execute = true;
    ctx_.messenger().ask(out.text, out.caption, out.icon, MsgButton::Ok);
    if (!out.saved()) return;
    // The category and the own fields keep their values for the next person.
    clearInputs();
    if (modeOf(mode) == PersonEditorMode::Edit || !ui_.chkContinue->isChecked()) accept();
}
