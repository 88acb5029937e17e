#pragma once
// The person editor "学员信息编辑": adds (mode 0) and edits (mode 1) one person from the person list, and
// adds a person at a sign-in desk (mode 3), signing them in to the desk's meeting at once. It holds the
// basic texts, the photo (camera, picture file or ID card), the QR image of the person number and the
// values of the persons' own fields. The reads and writes are PersonStore's.
//
// The photo and QR bytes are held in memory from the moment they are taken, chosen, read or made; a
// picture shown from the database is sent back only when it was changed.

#include "persons/person_ports.h"
#include "persons/person_store.h"

#include <QDialog>

class AppContext;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The only way in: runs the editor modally over parent and answers `execute` (true after at least one
// save). Without ports the editor has no card reader, the system camera and a file dialog.
bool runPersonEditor(AppContext &ctx, QWidget *parent, const PersonEditorRequest &request);
bool runPersonEditor(AppContext &ctx, QWidget *parent, const PersonEditorRequest &request, const PersonPorts &ports);

class TfrmAddEmp : public QDialog {
    Q_OBJECT
public:
    // One input of the persons' own fields.
    struct UserInput {
        CustomFieldDef def;
        QLabel *label = nullptr;
        QLineEdit *text = nullptr;      // FieldType 0
        QComboBox *choice = nullptr;    // FieldType 1
        QDateTimeEdit *date = nullptr;  // FieldType 2
        QString storedText;             // a date field's stored text (kept unless the picker is changed)
        bool dateTouched = false;
    };

    struct Ui {
        QTabWidget *tabs = nullptr;
        QComboBox *cbDep = nullptr;  // "人员类别：", entries "code-name" with the code and name as item data
        QLineEdit *edtEmpNo = nullptr;
        QLineEdit *edtName = nullptr;
        QLineEdit *edtMobile = nullptr;
        QLineEdit *edtWeiXinId = nullptr;
        QLineEdit *edtJob = nullptr;
        QLineEdit *edtCompany = nullptr;
        QLineEdit *edtMailBox = nullptr;
        QLineEdit *edtGroupNo = nullptr;
        QLineEdit *edtIdNo = nullptr;
        QPlainTextEdit *memRemark = nullptr;
        QLabel *imgPhoto = nullptr;            // the photo, "无照片" when empty
        QLabel *imgQrCode = nullptr;           // the QR image, "无照片" when empty
        QPushButton *btnCamera = nullptr;      // "拍照"
        QPushButton *btnAddPhoto = nullptr;    // "添加"
        QPushButton *btnClearPhoto = nullptr;  // "清除"
        QPushButton *btnReadCard = nullptr;    // "读取身份证信息"
        QPushButton *btnQrCode = nullptr;      // "生成二维码"
        QPushButton *btnSameMobile = nullptr;  // "同手机号"
        QPushButton *btnSave = nullptr;        // "保 存"
        QPushButton *btnCancel = nullptr;      // "取 消"
        QCheckBox *chkContinue = nullptr;      // "连续输入"
        QWidget *customTab = nullptr;          // "自定义属性"
        QList<UserInput> custom;
    };

    // Item data roles of the category entries.
    static constexpr int CodeRole = Qt::UserRole;
    static constexpr int NameRole = Qt::UserRole + 1;
    // Panel sizes of the two pictures.
    static constexpr int PhotoWidth = 120;
    static constexpr int PhotoHeight = 150;
    static constexpr int QrSize = 120;

    TfrmAddEmp(AppContext &ctx, const PersonPorts &ports = {},
               PersonFieldDefinitionSource definitions = readPersonFieldDefinitions, QWidget *parent = nullptr);
    ~TfrmAddEmp() override;

    // Set by the caller before showing; mode and empno stay for the dialog's life.
    int mode = 0;          // 0 add, 1 edit, 3 add at a desk
    QString empno;         // mode 1: the person to edit
    int meetingId = 0;     // mode 3: the desk's meeting (0: none started)
    bool execute = false;  // true after every successful save
    QString ImageFile;     // the picture file last taken, chosen or read from a card

    const Ui &ui() const { return ui_; }
    // What a save sends for the pictures now.
    PersonSaveRequest::Picture photoState() const { return photoState_; }
    const QByteArray &photoBytes() const { return photo_; }
    PersonSaveRequest::Picture qrState() const { return qrState_; }

    // Takes a JPEG from the camera as the photo (the program's camera path; tests call it directly).
    void takeCameraPhoto(const QByteArray &jpeg);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void prepare();  // what the dialog does when first shown
    void readCategories();
    void clearInputs();
    void loadPerson();
    void buildUserInputs(const PersonLoaded *person);
    void selectCategory(const QString &code, const QString &name);

    void takePhotoFromCamera();
    void choosePhotoFile();
    void clearPhoto();
    void readIdCard();
    void makeQrCode();
    void save();

    void showPhoto(const QByteArray &jpeg);
    void showQr(const QByteArray &jpeg);
    PersonSaveRequest request() const;
    void info(const QString &text, const QString &caption);

    AppContext &ctx_;
    PersonPorts ports_;
    PersonFieldDefinitionSource definitions_;
    PersonStore store_;
    Ui ui_;
    bool prepared_ = false;
    QByteArray photo_;
    PersonSaveRequest::Picture photoState_ = PersonSaveRequest::Picture::Clear;
    QByteArray qr_;
    PersonSaveRequest::Picture qrState_ = PersonSaveRequest::Picture::Clear;
};
