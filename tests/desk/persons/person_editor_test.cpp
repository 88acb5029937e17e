// The person editor offscreen with a recording messenger and fake ports: the own-field tab, the
// continued input, editing a stored person, the card reader and the picture file.

#include "data/dbaccessor.h"
#include "camera/tfrm_touxiang.h"
#include "desk/meetings/meetings_fixture.h"
#include "desk/support/fake_camera.h"
#include "persons/person_editor.h"
#include "qr/qr_painter.h"
#include "signin/signin_ports.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opens the real person dialog without a user: the tests fill its widgets, click its buttons and
// then compare the recorded messages, the dialog's state and the stored Employee row. Everything
// the dialog would ask of the outside, such as card reader, sound, file chooser and camera, goes
// through ports that the fixture fills with fakes. The own-field definitions are handed in as a
// fixed list, so the fixture adds the matching columns itself. A dialog takes its mode and person
// number before it is shown, because showing it is what loads the data.
QByteArray encoded(const char *format)
{
    QImage img(200, 250, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Hands out the answer the test has set and notes whether a photo was asked for. It changes
// nothing in the answer, so blanks and file paths reach the dialog exactly as given.
class FakeCardReader : public IdCardSource {
public:
    IdCardRead read(bool withPhoto) override
    {
        ++reads;
        lastWithPhoto = withPhoto;
        return answer;
    }
    IdCardRead answer;
    int reads = 0;
    bool lastWithPhoto = false;
};

// Swallows sound and speech and counts the beeps, the one kind of feedback these tests check. The
// count runs on until a test resets it.
class CountingFeedback : public Feedback {
public:
    void play(const QString &) override {}
    void speak(const QString &, SpeakMode) override {}
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The texts are converted from UTF-8 because the captions are Chinese; a Latin-1 conversion would
// garble them. The braces fill the members by position, so the order here must follow the struct.
CustomFieldDef def(int id, const char *caption, const char *field, int type, const char *info = "")
{
    return {id, QString::fromUtf8(caption), QString::fromUtf8(field), type, QString::fromUtf8(info)};
}

// The fakes are members of the fixture because the ports hold plain pointers to them. They outlive
// each dialog, which is a local of its test.
class PersonEditor : public meettest::OnBackend {
protected:
    void SetUp() override
    {
        meettest::OnBackend::SetUp();
        // A skip raised in the base's SetUp() leaves only that function, so this one has to stop
        // by itself before it uses a database that may not be there.
        if (IsSkipped()) return;
        for (const char *c : {"C_text", "C_choice", "C_date", "C_text2", "C_choice2", "C_odd"})
            m->exec(QStringLiteral("ALTER TABLE Employee ADD %1 varchar(50)").arg(QLatin1String(c)));
        m->addCategory(QStringLiteral("01"), QStringLiteral("普通"));
        // The code itself contains a hyphen. The combo box shows code and name joined by one,
        // giving "A-1-特邀嘉宾", so the code cannot be recovered by cutting the text at its first
        // hyphen.
        m->addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾"));
        ports.idCard = &reader;
        ports.feedback = &feedback;
        // The chooser reads chosenFile when it is called, so a test can change the answer between
        // clicks. An empty string stands for a cancelled chooser.
        ports.chooseFile = [this](QWidget *) { return chosenFile; };
    }

    // Five definitions of the three kinds and one of a type the editor does not know.
    static PersonFieldDefinitions sixDefinitions(DBAccessor &)
    {
        PersonFieldDefinitions d;
        d.valid = {
            def(1, "地址", "C_text", 0),  def(2, "年份", "C_choice", 1, "2023|2024"),   def(3, "到达", "C_date", 2),
            def(4, "备用", "C_text2", 0), def(5, "组别", "C_choice2", 1, "\"A 组\"|B"), def(6, "其他", "C_odd", 7)};
        d.invalidNames = {QStringLiteral("坏字段")};
        return d;
    }

    // Mode 0 enters a new person and mode 1 edits the one with the given number. Both values must
    // be set before show(): the constructor does not get them, and a load started without them
    // would fetch the wrong thing.
    std::unique_ptr<TfrmAddEmp> open(int mode, const QString &empNo = QString())
    {
        auto d = std::make_unique<TfrmAddEmp>(m->ctx, ports, &PersonEditor::sixDefinitions);
        d->mode = mode;
        d->empno = empNo;
        d->show();
        return d;
    }

    // The file is closed, and its contents written out, when f goes out of scope on return. Only
    // then is the path of use to the dialog. The folder goes away with the fixture.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QString scalar(const char *sql, const QString &empNo) { return m->scalar(QString::fromUtf8(sql), {empNo}); }

    PersonPorts ports;
    FakeCardReader reader;
    CountingFeedback feedback;
    QString chosenFile;
    QTemporaryDir dir;
};

// Each definition is compared with the cell computed for its index, then the contents of every
// kind of input are checked.
TEST_P(PersonEditor, OwnFieldTabLaysOutTwoPerRow)
{
    auto d = open(0);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("学员信息编辑"));
    EXPECT_TRUE(m->msgs.texts().contains(QStringLiteral("自定义字段“坏字段”无效，已忽略！")));
    const auto &custom = d->ui().custom;
    ASSERT_EQ(custom.size(), 6);
    for (int i = 0; i < custom.size(); ++i) {
        const CustomInputCell cell = customInputCell(i);
        const TfrmAddEmp::UserInput &u = custom[i];
        EXPECT_EQ(u.label->geometry(), cell.label) << i;
        EXPECT_EQ(u.label->text(), u.def.fieldName + QStringLiteral("：")) << i;
        // At most one of the three pointers is set, depending on the type. For the unknown type
        // none is, and the last branch then yields a null pointer, which is what the check for
        // index 5 expects.
        QWidget *input = u.text     ? static_cast<QWidget *>(u.text)
                         : u.choice ? static_cast<QWidget *>(u.choice)
                                    : static_cast<QWidget *>(u.date);
        if (i == 5) {
            EXPECT_EQ(input, nullptr);  // the unknown type has its caption only
            continue;
        }
        ASSERT_NE(input, nullptr) << i;
        EXPECT_EQ(input->parentWidget(), d->ui().customTab);
        EXPECT_EQ(input->pos(), cell.input) << i;
    }
    EXPECT_TRUE(custom[0].text && custom[3].text);
    EXPECT_EQ(custom[0].text->width(), 145);
    ASSERT_TRUE(custom[1].choice);
    EXPECT_EQ(custom[1].choice->width(), 145);
    // "2023|2024" is split at the bar into two items, and the first is selected without any
    // action.
    EXPECT_EQ(custom[1].choice->count(), 2);
    EXPECT_EQ(custom[1].choice->currentText(), QStringLiteral("2023"));
    ASSERT_TRUE(custom[4].choice);
    // The quotes around "A 组" only enclose an item that contains a blank; they are not part of the
    // item's text.
    EXPECT_EQ(custom[4].choice->itemText(0), QStringLiteral("A 组"));
    ASSERT_TRUE(custom[2].date);
    EXPECT_EQ(custom[2].date->width(), 145);
    // A new date input starts at the present time. The difference is taken without its sign and
    // may be 5 seconds, which leaves room for a slow build of the dialog.
    EXPECT_LE(std::abs(custom[2].date->dateTime().secsTo(QDateTime::currentDateTime())), 5);
    // The categories in code order, the first selected, each with its code and name.
    ASSERT_EQ(d->ui().cbDep->count(), 2);
    EXPECT_EQ(d->ui().cbDep->currentIndex(), 0);
    EXPECT_EQ(d->ui().cbDep->itemText(1), QStringLiteral("A-1-特邀嘉宾"));
    EXPECT_EQ(d->ui().cbDep->itemData(1, TfrmAddEmp::CodeRole).toString(), QStringLiteral("A-1"));
    EXPECT_EQ(d->ui().cbDep->itemData(1, TfrmAddEmp::NameRole).toString(), QStringLiteral("特邀嘉宾"));
}

// One dialog is used for several saves in a row, so each part starts from what the previous one
// left in the inputs. The order of the parts matters.
TEST_P(PersonEditor, ContinuedInputKeepsCategoryAndOwnValues)
{
    auto d = open(0);
    const auto &ui = d->ui();
    ui.cbDep->setCurrentIndex(1);
    // The single quotes would end a string literal if the value were pasted into the SQL, so
    // getting them back unchanged shows that it is bound.
    ui.custom[0].text->setText(QStringLiteral("北京 'x'"));
    ui.custom[1].choice->setCurrentIndex(1);
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 0, 0));
    ui.custom[2].date->setDateTime(when);
    ui.chkContinue->setChecked(true);
    // The blanks are trimmed on saving; the row is looked up below as "20249999".
    ui.edtEmpNo->setText(QStringLiteral(" 20249999 "));
    ui.edtName->setText(QStringLiteral("新人"));
    ui.edtMobile->setText(QStringLiteral("13911112222"));
    ui.btnSameMobile->click();
    EXPECT_EQ(ui.edtWeiXinId->text(), QStringLiteral("13911112222"));
    // The file must exist and chosenFile must be set before the click, because the button asks the
    // chooser at once. A PNG is used on purpose: the stored photo is checked below for the JPEG
    // start bytes FF D8, so it has to be converted on the way.
    chosenFile = writeFile(QStringLiteral("p.png"), encoded("PNG"));
    ui.btnAddPhoto->click();
    EXPECT_EQ(d->ImageFile, chosenFile);
    ui.btnQrCode->click();
    ui.btnSave->click();

    EXPECT_EQ(m->msgs.last().text, QStringLiteral("添加人员信息成功！"));
    EXPECT_TRUE(d->execute);
    EXPECT_TRUE(d->isVisible());
    // What belongs to one person is emptied: number, name, phone and both pictures. Category and
    // own fields stay, since they tend to be the same for a whole batch.
    EXPECT_TRUE(ui.edtEmpNo->text().isEmpty());
    EXPECT_TRUE(ui.edtName->text().isEmpty());
    EXPECT_TRUE(ui.edtMobile->text().isEmpty());
    EXPECT_TRUE(ui.imgPhoto->pixmap().isNull());
    EXPECT_TRUE(ui.imgQrCode->pixmap().isNull());
    EXPECT_EQ(ui.imgPhoto->text(), QStringLiteral("无照片"));
    EXPECT_EQ(ui.cbDep->currentIndex(), 1);
    EXPECT_EQ(ui.custom[0].text->text(), QStringLiteral("北京 'x'"));
    EXPECT_EQ(ui.custom[1].choice->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(ui.custom[2].date->dateTime(), when);

    const QString first = QStringLiteral("20249999");
    EXPECT_EQ(scalar("SELECT DepId FROM Employee WHERE EmpNo = ?", first), QStringLiteral("A-1"));
    EXPECT_EQ(scalar("SELECT DepName FROM Employee WHERE EmpNo = ?", first), QStringLiteral("特邀嘉宾"));
    EXPECT_EQ(scalar("SELECT WeiXinId FROM Employee WHERE EmpNo = ?", first), QStringLiteral("13911112222"));
    // The column is plain text, so the date is stored in this fixed form, with seconds, and not in
    // the form the widget displays.
    EXPECT_EQ(scalar("SELECT C_date FROM Employee WHERE EmpNo = ?", first), QStringLiteral("2024-03-05 09:00:00"));
    PersonStore store(m->ctx.dba);
    const auto p = store.load(first);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->qrCode, QrPainter::jpeg(first));
    EXPECT_TRUE(p->photo.startsWith(QByteArrayLiteral("\xFF\xD8")));

    // The next person takes the kept values; without a photo or QR image none is stored.
    ui.edtEmpNo->setText(QStringLiteral("20250001"));
    ui.edtName->setText(QStringLiteral("又一人"));
    ui.btnSave->click();
    const auto q = store.load(QStringLiteral("20250001"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->row.depId, QStringLiteral("A-1"));
    EXPECT_EQ(q->userValue(QStringLiteral("C_text")), QStringLiteral("北京 'x'"));
    EXPECT_EQ(q->userValue(QStringLiteral("C_choice")), QStringLiteral("2024"));
    EXPECT_TRUE(q->photo.isEmpty());
    EXPECT_TRUE(q->qrCode.isEmpty());

    // A refused save keeps the inputs and the dialog.
    ui.edtEmpNo->setText(QStringLiteral("20250001"));
    ui.edtName->setText(QStringLiteral("重复"));
    ui.btnSave->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("输入的人员编号重复，请重新输入！"));
    EXPECT_EQ(ui.edtName->text(), QStringLiteral("重复"));
    ui.edtName->setText(QStringLiteral("  "));
    ui.btnSave->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("对不起，编号号和姓名不能为空，请重新填写完整！"));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("操作提示"));

    // Without "连续输入" the dialog closes after a save.
    ui.chkContinue->setChecked(false);
    ui.edtEmpNo->setText(QStringLiteral("20250002"));
    ui.edtName->setText(QStringLiteral("最后"));
    ui.btnSave->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

// The stored row is full of values the dialog cannot offer itself: a category that is not in the
// list, a choice outside "2023|2024", a date that is no date and a QR picture that does not
// decode. Saving one other field must not replace them by what the widgets would show instead.
TEST_P(PersonEditor, EditKeepsWhatWasNotTouched)
{
    const QByteArray photo = encoded("JPEG");
    m->exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, DepName, Photo, QrCodeImg, C_choice, C_date) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("E1"), QStringLiteral("旧人"), QStringLiteral("09"), QStringLiteral("已删类别"), photo,
             QByteArrayLiteral("not a picture"), QStringLiteral("2019"), QStringLiteral("下周一")});
    auto d = open(1, QStringLiteral("E1"));
    const auto &ui = d->ui();
    EXPECT_FALSE(ui.chkContinue->isEnabled());
    EXPECT_EQ(ui.edtName->text(), QStringLiteral("旧人"));
    // The stored category is added to the choice from the person's own row, although no category
    // has the code 09. Otherwise another one would be selected and saved.
    EXPECT_EQ(ui.cbDep->currentText(), QStringLiteral("09-已删类别"));
    EXPECT_EQ(ui.custom[1].choice->currentText(), QStringLiteral("2019"));
    EXPECT_FALSE(ui.imgPhoto->pixmap().isNull());
    // Keep means that the picture is left out of the save. The bytes are compared below, and
    // decoding and encoding the JPEG again would not be certain to give the same ones.
    EXPECT_EQ(d->photoState(), PersonSaveRequest::Picture::Keep);
    EXPECT_TRUE(ui.imgQrCode->pixmap().isNull());  // stored bytes that do not decode
    EXPECT_EQ(ui.imgQrCode->text(), QStringLiteral("无照片"));

    ui.edtCompany->setText(QStringLiteral("新单位"));
    ui.btnSave->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("修改人员信息成功！"));
    EXPECT_FALSE(d->isVisible());
    PersonStore store(m->ctx.dba);
    const auto p = store.load(QStringLiteral("E1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->row.company, QStringLiteral("新单位"));
    EXPECT_EQ(p->row.depId, QStringLiteral("09"));
    EXPECT_EQ(p->row.depName, QStringLiteral("已删类别"));
    EXPECT_EQ(p->photo, photo);
    EXPECT_EQ(p->qrCode, QByteArrayLiteral("not a picture"));
    EXPECT_EQ(p->userValue(QStringLiteral("C_choice")), QStringLiteral("2019"));
    // The text is no date, so the input cannot display it. It survives because the input was not
    // touched.
    EXPECT_EQ(p->userValue(QStringLiteral("C_date")), QStringLiteral("下周一"));

    // A person gone meanwhile: the read failure text.
    m->msgs.clear();
    auto gone = open(1, QStringLiteral("NOBODY"));
    EXPECT_TRUE(m->msgs.texts().contains(QStringLiteral("对不起，读取人员记录失败，请关闭本窗口稍后再试！")));
}

TEST_P(PersonEditor, CardReaderAndPictureFile)
{
    auto d = open(0);
    const auto &ui = d->ui();

    // No reader plugged in.
    PersonPorts none;
    TfrmAddEmp bare(m->ctx, none, &PersonEditor::sixDefinitions);
    bare.show();
    bare.ui().btnReadCard->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("没有找到身份证阅读器！"));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("错误"));

    const struct {
        IdCardRead::Status status;
        const char *text;  // nullptr: silent
        int beeps;
    } cases[] = {
        {IdCardRead::Status::NoReader, "没有找到身份证阅读器！", 0},
        {IdCardRead::Status::OpenFailed, nullptr, 1},
        {IdCardRead::Status::ReadFailed, "对不起，读取身份证信息错误！", 1},
    };
    for (const auto &c : cases) {
        // Messages and beeps are reset for each case, because the silent one is recognised by an
        // empty list and the counts are not running totals.
        m->msgs.clear();
        feedback.beeps = 0;
        reader.answer = IdCardRead{c.status, {}, {}, {}};
        ui.btnReadCard->click();
        EXPECT_EQ(feedback.beeps, c.beeps);
        if (c.text)
            EXPECT_EQ(m->msgs.last().text, QString::fromUtf8(c.text));
        else
            EXPECT_TRUE(m->msgs.empty());
    }

    const QString bmp = writeFile(QStringLiteral("card.bmp"), encoded("BMP"));
    // Name and number are padded with blanks, which have to be gone from the inputs. The picture
    // is a BMP and must come out as JPEG, as one from a file does.
    reader.answer =
        IdCardRead{IdCardRead::Status::Ok, QStringLiteral(" 张三 "), QStringLiteral(" 11010119900101002X "), bmp};
    ui.btnReadCard->click();
    EXPECT_TRUE(reader.lastWithPhoto);
    EXPECT_EQ(ui.edtName->text(), QStringLiteral("张三"));
    EXPECT_EQ(ui.edtIdNo->text(), QStringLiteral("11010119900101002X"));
    EXPECT_EQ(d->ImageFile, bmp);
    EXPECT_EQ(d->photoState(), PersonSaveRequest::Picture::Set);
    EXPECT_TRUE(d->photoBytes().startsWith(QByteArrayLiteral("\xFF\xD8")));
    // Kept to compare with after the next attempt: a file that cannot be read must not cost the
    // user the photo already taken from the card.
    const QByteArray cardPhoto = d->photoBytes();

    // A text file named .jpg leaves the photo as it was.
    m->msgs.clear();
    chosenFile = writeFile(QStringLiteral("fake.jpg"), "hello");
    ui.btnAddPhoto->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("无法读取该图片文件，请选择JPEG、BMP或PNG图片！"));
    EXPECT_EQ(d->photoBytes(), cardPhoto);
    EXPECT_EQ(d->ImageFile, bmp);
    // A cancelled chooser changes nothing and says nothing.
    m->msgs.clear();
    chosenFile.clear();
    ui.btnAddPhoto->click();
    EXPECT_TRUE(m->msgs.empty());
    ui.btnClearPhoto->click();
    EXPECT_EQ(d->photoState(), PersonSaveRequest::Picture::Clear);
    EXPECT_TRUE(ui.imgPhoto->pixmap().isNull());

    // The QR image needs a number.
    ui.btnQrCode->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("人员编号不能为空，请重新输入！"));
    // One emoji is a number that is not empty but cannot be turned into a QR image, so it gets a
    // message of its own and leaves the QR state at Clear.
    ui.edtEmpNo->setText(QStringLiteral("\U0001F600"));
    ui.btnQrCode->click();
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("该人员编号无法生成二维码！"));
    EXPECT_EQ(d->qrState(), PersonSaveRequest::Picture::Clear);
}

// "拍照" takes the portrait dialog's photo when it closes with OK, and only then.
TEST_P(PersonEditor, CameraPhotoOnAccept)
{
    testing_support::FakeCameraSource camera;
    ports.camera = &camera;
    // The snapshot is written as video.jpg into this directory; the temporary folder keeps it out
    // of real data.
    m->ctx.s_DefaultDir = dir.path();
    auto d = open(0);
    // Works the portrait dialog once its preview runs (it starts the camera after it is shown).
    const auto operate = [&](bool confirm) {
        auto *poll = new QTimer(d.get());
        // The count is shared and not captured by value, because the lambda's own copies are
        // constant and could not be increased.
        auto ticks = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [&, poll, confirm, ticks] {
            auto *portrait = d->findChild<Tfrm_Touxiang *>();
            // A preview that never starts fails the test instead of leaving the dialog open for ever.
            if (++*ticks > 500) {
                ADD_FAILURE() << "the portrait dialog's preview did not start";
                poll->deleteLater();
                if (portrait) portrait->reject();
                return;
            }
            if (!portrait || !portrait->isVisible() || !camera.isActive()) return;
            // The timer is deleted later and not at once, since its own signal is still being
            // handled here.
            poll->deleteLater();
            EXPECT_EQ(portrait->source(), &camera);
            // The fake camera delivers a frame only when told to, and the snapshot needs one to
            // take.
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
    // The rejected run comes first, while the photo state is still Clear and no file is set, so a
    // snapshot that got through would show.
    operate(false);
    EXPECT_EQ(d->photoState(), PersonSaveRequest::Picture::Clear);
    EXPECT_TRUE(d->ImageFile.isEmpty());
    operate(true);
    EXPECT_EQ(d->photoState(), PersonSaveRequest::Picture::Set);
    EXPECT_TRUE(d->photoBytes().startsWith(QByteArrayLiteral("\xFF\xD8")));
    EXPECT_FALSE(d->ui().imgPhoto->pixmap().isNull());
    EXPECT_EQ(d->ImageFile, QDir(dir.path()).filePath(QStringLiteral("video.jpg")));
}

// Mode 3 adds a person at the sign-in desk: one save must write the person and also a participant
// of the meeting who is already signed in.
TEST_P(PersonEditor, AtTheDeskSignsTheNewPersonIn)
{
    const int meeting = m->addMeeting(QStringLiteral("会"));
    // Removes the two categories SetUp() made, so that the choice is empty and nothing can be
    // selected.
    m->exec(QStringLiteral("DELETE FROM Department"));
    // Built by hand and not through open(), because the meeting has to be set before the dialog is
    // shown.
    auto d = std::make_unique<TfrmAddEmp>(m->ctx, ports, &PersonEditor::sixDefinitions);
    d->mode = 3;
    d->meetingId = meeting;
    d->show();
    d->ui().edtEmpNo->setText(QStringLiteral("S9"));
    d->ui().edtName->setText(QStringLiteral("现场"));
    d->ui().btnSave->click();
    EXPECT_TRUE(d->execute);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND EmpNo = 'S9' "
                                      "AND IsSign = 1"),
                       {meeting}),
              1);
    // Without categories the person is stored without one.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = 'S9' AND "
                                      "coalesce(DepId, '') = '' AND coalesce(DepName, '') = ''")),
              1);
}

MEET_ON_BACKENDS(PersonEditor);

}  // namespace
