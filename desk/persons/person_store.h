#pragma once
// One person of Employee as the person editor reads and writes it, without widgets: the basic columns,
// the photo and QR image, and the values of the persons' own fields (user columns of Employee).
//
// Texts are stored as typed, without control characters (util::withoutControls); only the person number
// is trimmed. Every value is bound; a user column enters SQL only quoted, after its name passed the
// field-name rule. The pure helpers below are shared with the spreadsheet import.

#include "app/messenger.h"
#include "persons/custom_field_def.h"
#include "persons/person_ports.h"
#include "records/person_category.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DBAccessor;

// The value of one of the persons' own fields.
struct PersonUserValue {
    QString field;    // the Employee column (CustomField.Field)
    QString caption;  // the attribute's caption (CustomField.FieldName), for the refusal texts
    QString value;    // as stored: text, the chosen entry, or a date as "yyyy-MM-dd HH:mm:ss"
};

// The texts of one person as they are written to Employee.
struct PersonRow {
    QString depId;
    QString depName;
    QString empNo;
    QString name;
    QString mobile;
    QString weiXinId;
    QString job;
    QString company;
    QString mailBox;
    QString remark;
    QString groupNo;
    QString idNo;
    QList<PersonUserValue> userValues;
};

// The row cleaned for storing, or the refusal of a value too long for its column.
struct PersonRowCheck {
    PersonRow row;    // EmpNo trimmed, control characters removed from every text
    QString refusal;  // empty when the row fits: "“<caption>”的内容过长，请重新输入！"
    bool ok() const { return refusal.isEmpty(); }
};
PersonRowCheck checkPersonRow(const PersonRow &row);

// The widths of the person's text columns (the user columns are varchar(50)).
namespace PersonWidth {
inline constexpr int EmpNo = 50;
inline constexpr int DepId = 6;
inline constexpr int DepName = 32;
inline constexpr int Name = 50;
inline constexpr int Mobile = 32;
inline constexpr int WeiXinId = 64;
inline constexpr int Job = 100;
inline constexpr int Company = 200;
inline constexpr int MailBox = 100;
inline constexpr int Remark = 500;
inline constexpr int GroupNo = 50;
inline constexpr int IdNo = 32;
inline constexpr int UserField = 50;
}  // namespace PersonWidth

// The entries of a choice field: "|" separates like ",", and the text is then read as comma-separated
// text in which a blank also separates and double quotes group ("" inside quotes is one quote).
QStringList splitChoices(const QString &info);

// Where the input of the i-th own field goes on the editor's tab: two per row, even i on the left.
struct CustomInputCell {
    int row = 0;
    bool right = false;
    QRect label;       // the caption, 100 × 20
    QPoint input;      // top-left corner of the input
    int inputWidth{};  // text box and date picker width
};
CustomInputCell customInputCell(int i);

// A picture file read as the stored photo: a JPEG that Qt decodes whole is taken unchanged, any other
// picture Qt decodes is re-encoded as JPEG at quality 90. Nothing for a missing, empty, oversized
// (over 10 MiB) or undecodable file, a truncated JPEG included.
inline constexpr qint64 PhotoFileMaxBytes = 10 * 1024 * 1024;
std::optional<QByteArray> photoFromFile(const QString &path);
std::optional<QByteArray> photoFromBytes(const QByteArray &bytes);
QString pictureFileRefusedText();  // "无法读取该图片文件，请选择JPEG、BMP或PNG图片！"

// A date field's stored text and the picker's date-time. Read: "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" or
// the ISO form with "T"; an invalid QDateTime for anything else (blank included).
QDateTime personDateFromText(const QString &text);
QString personDateText(const QDateTime &dt);

// The definitions of the persons' own fields that the editor gives inputs, and the captions of those it
// ignores because their column name fails the rule or is not a column of Employee.
struct PersonFieldDefinitions {
    bool readOk = true;
    QList<CustomFieldDef> valid;
    QStringList invalidNames;
};
using PersonFieldDefinitionSource = std::function<PersonFieldDefinitions(DBAccessor &)>;
// The definitions the editor builds inputs for, as CustomFieldService::editorDefinitions() checks them
// (every column name read back is checked again), with the captions of those it ignores.
PersonFieldDefinitions readPersonFieldDefinitions(DBAccessor &dba);

// One person as stored.
struct PersonLoaded {
    PersonRow row;  // without userValues: those are in `user`
    QByteArray photo;
    QByteArray qrCode;
    QHash<QString, QString> user;  // user column (lower case) -> stored text
    QString userValue(const QString &field) const { return user.value(field.toLower()); }
};

struct PersonSaveRequest {
    enum class Picture {
        Keep,   // the stored bytes stay (nothing is sent)
        Clear,  // the column becomes NULL
        Set,    // photo: `photo`; QR image: made anew from the trimmed number
    };
    PersonEditorMode mode = PersonEditorMode::Add;
    QString empNo;      // Edit: the number of the row to update, as stored
    int meetingId = 0;  // AddAtDesk: the meeting the new person is signed in to (0: none)
    PersonRow row;
    Picture photo = Picture::Keep;
    QByteArray photoJpeg;  // photo == Set
    Picture qrCode = Picture::Keep;
};

struct PersonSaveOutcome {
    enum class Kind { Saved, Invalid, Duplicate, Failed, ParticipantFailed };
    Kind kind = Kind::Failed;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Information;
    bool saved() const { return kind == Kind::Saved; }
    // True when the person row was written (also when only the participant row failed).
    bool personWritten() const { return kind == Kind::Saved || kind == Kind::ParticipantFailed; }
};

class PersonStore {
public:
    explicit PersonStore(DBAccessor &dba) : dba_(dba) {}

    // The person with that number; nothing when the read fails or there is no such person.
    std::optional<PersonLoaded> load(const QString &empNo);
    // The categories ordered by code; nothing when the read fails.
    std::optional<QList<PersonCategory>> categories();

    // Add (mode 0), Edit (mode 1) or AddAtDesk (mode 3) with the texts to show.
    PersonSaveOutcome save(const PersonSaveRequest &request);

    static QString readFailedText();  // "对不起，读取人员记录失败，请关闭本窗口稍后再试！"
    static QString requiredText();    // "对不起，编号号和姓名不能为空，请重新填写完整！"
    static QString duplicateText();   // "输入的人员编号重复，请重新输入！"
    static QString failedText();      // "对不起，更新到数据库失败，请稍候再试！"
    static QString participantFailedText();  // "对不起，添加参会人员列表失败，请手工添加！"
    static QString qrRefusedText();          // "该人员编号无法生成二维码！"

private:
    PersonSaveOutcome insert(const PersonSaveRequest &r, const PersonRow &row);
    PersonSaveOutcome update(const PersonSaveRequest &r, const PersonRow &row);
    // False, with the outcome, when the number is taken or the lookup fails.
    bool numberFree(const QString &empNo, PersonSaveOutcome &out);
    // Quoted user columns and their values; false when a column name is not usable.
    bool userColumns(const PersonRow &row, QStringList &columns, QVariantList &values);

    DBAccessor &dba_;
};
