/*
 * Checks, loads and writes one Employee row, and holds the conversions that the editor's inputs
 * need for pictures, choice lists and dates. A save first cleans and measures the texts, then goes
 * to an update for Edit or to an insert for the other modes; both build their column list from the
 * same helpers and bind the values in the same order. Each way out of a save is an outcome that
 * carries the text, caption and icon to show. Pictures are stored as JPEG bytes: the photo comes
 * from the request as given, while the QR image is made here from the cleaned number.
 */
#include "persons/person_store.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "persons/custom_field_service.h"
#include "qr/qr_painter.h"
#include "util/text.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

namespace {

const QString kNotice = QStringLiteral("提示");

QString tooLongText(const QString &caption)
{
    return QStringLiteral("“%1”的内容过长，请重新输入！").arg(caption);
}

PersonSaveOutcome outcome(PersonSaveOutcome::Kind kind, const QString &text, const QString &caption,
                          MsgIcon icon = MsgIcon::Information)
{
    return {kind, text, caption, icon};
}

// Stands for failed statements and also for a user column that userColumns() refuses, so the
// operator sees the same text for both.
PersonSaveOutcome failed()
{
    return outcome(PersonSaveOutcome::Kind::Failed, PersonStore::failedText(), QStringLiteral("操作提示"),
                   MsgIcon::Error);
}

// A JPEG ends with its end-of-image marker; one cut short still decodes (the rest grey), so it is
// refused by looking for the marker near the end. A little trailing data after it is tolerated.
bool jpegComplete(const QByteArray &bytes)
{
    // The last marker counts, because an embedded thumbnail can bring an end marker of its own
    // earlier in the file.
    const qsizetype eoi = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xD9"));
    // With no marker the index is -1 and the test fails. In 5000 bytes, a marker at 4998 leaves
    // nothing after it and passes; one at 3000 leaves 1998 bytes, over the 1024 allowed, and is
    // refused.
    return eoi > 2 && bytes.size() - (eoi + 2) <= 1024;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Pure helpers

PersonRowCheck checkPersonRow(const PersonRow &in)
{
    PersonRowCheck out;
    // An alias of the result's row: the pointers in the table below lead into it, so cleaning
    // happens in place and the caller's row is not changed.
    PersonRow &r = out.row;
    r = in;
    struct Text {
        QString *value;
        const char *caption;
        int width;
    };
    // The order here decides which caption is reported when several values are too long, since the
    // first one found ends the check.
    const Text texts[] = {
        {&r.depId, "人员类别", PersonWidth::DepId},   {&r.depName, "人员类别", PersonWidth::DepName},
        {&r.empNo, "编号", PersonWidth::EmpNo},       {&r.name, "姓名", PersonWidth::Name},
        {&r.mobile, "手机号码", PersonWidth::Mobile}, {&r.weiXinId, "微信号", PersonWidth::WeiXinId},
        {&r.job, "职务", PersonWidth::Job},           {&r.company, "单位", PersonWidth::Company},
        {&r.mailBox, "邮箱", PersonWidth::MailBox},   {&r.remark, "备注", PersonWidth::Remark},
        {&r.groupNo, "座位号", PersonWidth::GroupNo}, {&r.idNo, "身份证", PersonWidth::IdNo},
    };
    // Cleaning and trimming come before measuring, so removed characters do not count against the
    // width.
    for (const Text &t : texts) *t.value = util::withoutControls(*t.value);
    r.empNo = trimmed(r.empNo);
    for (PersonUserValue &u : r.userValues) u.value = util::withoutControls(u.value);

    for (const Text &t : texts) {
        // The size is in UTF-16 units, so a character outside the basic plane counts as two. A
        // value of exactly the width passes: 6 units fit DepId, 7 do not.
        if (t.value->size() > t.width) {
            out.refusal = tooLongText(QString::fromUtf8(t.caption));
            return out;
        }
    }
    for (const PersonUserValue &u : r.userValues) {
        if (u.value.size() > PersonWidth::UserField) {
            out.refusal = tooLongText(u.caption);
            return out;
        }
    }
    return out;
}

// Walks the text once, taking one entry per round. For example A|B C,"D ""x""", gives five
// entries: A, B, C, D "x" and an empty one for the closing comma.
QStringList splitChoices(const QString &info)
{
    QString text = info;
    // Done before quotes are looked at, so a bar inside quotes turns into a comma too: "a|b" gives
    // the single entry a,b.
    text.replace(QLatin1Char('|'), QLatin1Char(','));
    const QChar comma = QLatin1Char(','), quote = QLatin1Char('"');
    // Codes 1 to 32 separate, tabs and line breaks included. A full-width space is not among them
    // and stays part of its entry.
    const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; };
    QStringList out;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n && blank(text.at(p))) ++p;
    // At the top of each round p stands on a non-blank character. A comma right there yields an
    // empty entry, so a,,b gives a, an empty entry and b.
    while (p < n) {
        QString item;
        if (text.at(p) == quote) {
            // Quoted: up to the closing quote, a doubled quote standing for one.
            ++p;
            // Without a closing quote the entry runs to the end of the text.
            while (p < n) {
                if (text.at(p) == quote) {
                    if (p + 1 < n && text.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            // A quote groups only at the start of an entry; inside an unquoted one it is an
            // ordinary character, so a"b stays whole.
            const qsizetype start = p;
            while (p < n && !blank(text.at(p)) && text.at(p) != comma) ++p;
            item = text.mid(start, p - start);
        }
        out << item;
        while (p < n && blank(text.at(p))) ++p;
        if (p < n && text.at(p) == comma) {
            // A comma as the very last character still opens an entry, which the loop would not
            // reach: "a," gives a and an empty one. With a blank after that comma, no empty entry
            // is added.
            if (p + 1 == n) out << QString();
            ++p;
            while (p < n && blank(text.at(p))) ++p;
        }
    }
    return out;
}

// Rows are 24 pixels apart, and the input sits 5 pixels higher than its label. For i = 3 that is
// row 1 on the right, the label at (300, 34) and the input at (400, 29).
CustomInputCell customInputCell(int i)
{
    CustomInputCell c;
    c.row = i / 2;
    c.right = i % 2 != 0;
    c.label = QRect(c.right ? 300 : 20, 24 * c.row + 10, 100, 20);
    c.input = QPoint(c.right ? 400 : 120, 24 * c.row + 5);
    c.inputWidth = 145;
    return c;
}

QString pictureFileRefusedText()
{
    return QStringLiteral("无法读取该图片文件，请选择JPEG、BMP或PNG图片！");
}

// Accepts a picture only after decoding it, so bytes that merely look like a JPEG are refused.
std::optional<QByteArray> photoFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > PhotoFileMaxBytes) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Asked before read(), because QImageReader can report an empty format once the image has been
    // read.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (format == "jpeg" || format == "jpg") {
        // Decoding alone does not reveal a JPEG that was cut short. A complete one is returned
        // byte for byte, which spares it a second lossy compression.
        if (!jpegComplete(bytes)) return std::nullopt;
        return bytes;
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPEG", 90) || jpeg.isEmpty()) return std::nullopt;
    return jpeg;
}

std::optional<QByteArray> photoFromFile(const QString &path)
{
    const QFileInfo fi(path);
    // The size is looked at before reading, so an oversized file is never read into memory.
    if (path.isEmpty() || !fi.isFile() || fi.size() <= 0 || fi.size() > PhotoFileMaxBytes) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most one byte over the limit: a file that grew after the size test arrives too long
    // and photoFromBytes() refuses it.
    const QByteArray bytes = f.read(PhotoFileMaxBytes + 1);
    return photoFromBytes(bytes);
}

QDateTime personDateFromText(const QString &text)
{
    const QString t = trimmed(text);
    if (t.isEmpty()) return {};
    QDateTime dt = DateFmt::parseDateTime(t);
    if (dt.isValid()) return dt;
    const QDate d = QDate::fromString(t, QLatin1String(DateFmt::Date));
    // A text with only a date becomes the start of that day, so 2024-05-01 is read as 2024-05-01
    // 00:00:00.
    if (d.isValid()) return d.startOfDay();
    return {};
}

QString personDateText(const QDateTime &dt)
{
    return DateFmt::dateTime(dt);
}

PersonFieldDefinitions readPersonFieldDefinitions(DBAccessor &dba)
{
    const CustomFieldDefinitions defs = CustomFieldService(dba).editorDefinitions();
    PersonFieldDefinitions out;
    out.readOk = defs.ok;
    out.valid = defs.valid;
    for (const CustomFieldDef &d : defs.invalid) out.invalidNames << d.fieldName;
    return out;
}

// ---------------------------------------------------------------------------------------------------
// PersonStore

QString PersonStore::readFailedText()
{
    return QStringLiteral("对不起，读取人员记录失败，请关闭本窗口稍后再试！");
}

QString PersonStore::requiredText()
{
    return QStringLiteral("对不起，编号号和姓名不能为空，请重新填写完整！");
}

QString PersonStore::duplicateText()
{
    return QStringLiteral("输入的人员编号重复，请重新输入！");
}

QString PersonStore::failedText()
{
    return QStringLiteral("对不起，更新到数据库失败，请稍候再试！");
}

QString PersonStore::participantFailedText()
{
    return QStringLiteral("对不起，添加参会人员列表失败，请手工添加！");
}

QString PersonStore::qrRefusedText()
{
    return QStringLiteral("该人员编号无法生成二维码！");
}

// Selects all columns because the persons' own fields are columns whose names are known only at
// run time.
std::optional<PersonLoaded> PersonStore::load(const QString &empNo)
{
    Dataset ds;
    // A failed read and an unknown number give the same empty result, so the caller cannot tell
    // them apart.
    if (!dba_.ReadDataset(QStringLiteral("SELECT * FROM Employee WHERE EmpNo = ?"), {empNo}, ds) || ds.isEmpty())
        return std::nullopt;
    ds.first();
    PersonLoaded p;
    PersonRow &r = p.row;
    const auto text = [&ds](const char *column) { return ds.asString(QLatin1String(column)); };
    r.depId = text("DepId");
    // This is the copy kept in Employee itself, not the name in Department.
    r.depName = text("DepName");
    r.empNo = text("EmpNo");
    r.name = text("Name");
    r.mobile = text("Mobile");
    r.weiXinId = text("WeiXinId");
    r.job = text("Job");
    r.company = text("Company");
    r.mailBox = text("MailBox");
    r.remark = text("Remark");
    r.groupNo = text("GroupNo");
    r.idNo = text("IdNo");
    p.photo = ds.asBytes(QStringLiteral("Photo"));
    p.qrCode = ds.asBytes(QStringLiteral("QrCodeImg"));
    // Whatever is not a built-in column is taken as an own field. Keys are lower case because
    // userValue() looks them up that way, whatever case the database reports.
    for (const FieldDef &f : ds.fieldDefs()) {
        if (CustomFieldService::isBuiltInColumn(f.name)) continue;
        p.user.insert(f.name.toLower(), ds.asString(f.name));
    }
    return p;
}

// An empty list means there are no categories; only a failed read gives nullopt.
std::optional<QList<PersonCategory>> PersonStore::categories()
{
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), ds))
        return std::nullopt;
    QList<PersonCategory> out;
    for (ds.first(); !ds.eof(); ds.next())
        out.append({ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName"))});
    return out;
}

PersonSaveOutcome PersonStore::save(const PersonSaveRequest &request)
{
    const PersonRowCheck check = checkPersonRow(request.row);
    // Tested before the width refusal, so a missing number or name is reported first. A name of
    // blanks only counts as missing, though a name is otherwise stored with its outer blanks.
    if (trimmed(check.row.empNo).isEmpty() || trimmed(check.row.name).isEmpty())
        return outcome(PersonSaveOutcome::Kind::Invalid, requiredText(), QStringLiteral("操作提示"));
    if (!check.ok()) return outcome(PersonSaveOutcome::Kind::Invalid, check.refusal, kNotice);
    // Tried before any SQL, so a number without a symbol is refused while nothing has been
    // written. insert() and update() then make the image again.
    if (request.qrCode == PersonSaveRequest::Picture::Set && QrPainter::jpeg(check.row.empNo).isEmpty())
        return outcome(PersonSaveOutcome::Kind::Invalid, qrRefusedText(), kNotice);
    if (request.mode == PersonEditorMode::Edit) return update(request, check.row);
    return insert(request, check.row);
}

// Writes the outcome only when it returns false. The count and the later write are separate
// statements, so a number taken in between ends in the general failure text instead of the
// duplicate one.
bool PersonStore::numberFree(const QString &empNo, PersonSaveOutcome &out)
{
    QString n;
    if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = ?"), {empNo}, n)) {
        out = failed();
        return false;
    }
    if (n.toInt() != 0) {
        out = outcome(PersonSaveOutcome::Kind::Duplicate, duplicateText(), kNotice);
        return false;
    }
    return true;
}

// Appends to both lists in step, so each column keeps its value at the same position. On false
// they may already hold earlier fields, and the callers then drop the whole statement.
bool PersonStore::userColumns(const PersonRow &row, QStringList &columns, QVariantList &values)
{
    const Dialect d = dba_.dialect();
    for (const PersonUserValue &u : row.userValues) {
        const QString quoted = d.quoteIdentifier(u.field);
        // The name becomes SQL text, so it must pass the rule and be quotable. A built-in name is
        // refused because that column is already in the statement.
        if (!CustomFieldService::checkColumnName(u.field) || CustomFieldService::isBuiltInColumn(u.field) ||
            quoted.isEmpty())
            return false;
        columns << quoted;
        values << u.value;
    }
    return true;
}

namespace {

// Must match basicValues() position by position; a new column has to be added to both at the same
// place, or values land in the wrong columns.
QStringList basicColumns()
{
    return {QStringLiteral("DepId"),   QStringLiteral("DepName"),  QStringLiteral("EmpNo"),   QStringLiteral("Name"),
            QStringLiteral("Mobile"),  QStringLiteral("WeiXinId"), QStringLiteral("Job"),     QStringLiteral("Company"),
            QStringLiteral("MailBox"), QStringLiteral("Remark"),   QStringLiteral("GroupNo"), QStringLiteral("IdNo")};
}

QVariantList basicValues(const PersonRow &r)
{
    return {r.depId, r.depName, r.empNo,   r.name,   r.mobile,  r.weiXinId,
            r.job,   r.company, r.mailBox, r.remark, r.groupNo, r.idNo};
}

}  // namespace

PersonSaveOutcome PersonStore::insert(const PersonSaveRequest &r, const PersonRow &row)
{
    PersonSaveOutcome out;
    // A desk adds without looking the number up: the key refuses a taken one.
    if (r.mode == PersonEditorMode::Add && !numberFree(row.empNo, out)) return out;

    QStringList columns = basicColumns();
    QVariantList values = basicValues(row);
    if (!userColumns(row, columns, values)) return failed();
    // Keep and Clear come to the same here: the column is left out of the INSERT.
    if (r.photo == PersonSaveRequest::Picture::Set) {
        columns << QStringLiteral("Photo");
        values << r.photoJpeg;
    }
    if (r.qrCode == PersonSaveRequest::Picture::Set) {
        columns << QStringLiteral("QrCodeImg");
        values << QrPainter::jpeg(row.empNo);
    }
    // One mark per column, counted after the optional ones were added.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO Employee (%1) VALUES (%2)")
                            .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!dba_.ExecuteCommand(sql, values)) return failed();

    if (r.mode == PersonEditorMode::AddAtDesk) {
        // The person stays added when the participant row cannot be written: the operator adds them to
        // the meeting by hand. A desk that never started a meeting has none to sign them in to.
        const auto participantFailed =
            outcome(PersonSaveOutcome::Kind::ParticipantFailed, participantFailedText(), QString(), MsgIcon::NoIcon);
        if (r.meetingId <= 0) return participantFailed;
        const QString signIn = QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime) "
                                              "VALUES (?, ?, 1, %1)")
                                   .arg(dba_.dialect().nowExpr());
        // Runs after the person was inserted, as a statement of its own. Its failure therefore
        // gives ParticipantFailed, for which personWritten() is still true.
        if (!dba_.ExecuteCommand(signIn, {r.meetingId, row.empNo})) return participantFailed;
    }
    return outcome(PersonSaveOutcome::Kind::Saved, QStringLiteral("添加人员信息成功！"), kNotice);
}

PersonSaveOutcome PersonStore::update(const PersonSaveRequest &r, const PersonRow &row)
{
    PersonSaveOutcome out;
    // Compares the cleaned new number with the number as stored. A stored number with outer blanks
    // thus counts as renamed even if nobody edited it.
    const bool renamed = row.empNo != r.empNo;
    if (renamed && !numberFree(row.empNo, out)) return out;

    QStringList columns = basicColumns();
    QVariantList values = basicValues(row);
    if (!userColumns(row, columns, values)) return failed();
    QStringList sets;
    // From here on, each new "?" in the sets needs its value appended in the same step, because
    // binding goes by position.
    for (const QString &c : columns) sets << c + QStringLiteral(" = ?");
    switch (r.photo) {
    case PersonSaveRequest::Picture::Keep:
        break;
    case PersonSaveRequest::Picture::Clear:
        sets << QStringLiteral("Photo = NULL");
        break;
    case PersonSaveRequest::Picture::Set:
        sets << QStringLiteral("Photo = ?");
        values << r.photoJpeg;
        break;
    }
    switch (r.qrCode) {
    case PersonSaveRequest::Picture::Keep:
        // A stored symbol of the old number would lead a scan to nobody: a person who had one gets
        // the new number's (none when the new number has no symbol).
        if (renamed) {
            const QByteArray qr = QrPainter::jpeg(row.empNo);
            if (qr.isEmpty()) {
                sets << QStringLiteral("QrCodeImg = NULL");
            } else {
                // The CASE decides in the database, so the person's present image need not be
                // loaded: a NULL stays NULL and only an existing image is replaced.
                sets << QStringLiteral("QrCodeImg = CASE WHEN QrCodeImg IS NULL THEN QrCodeImg ELSE ? END");
                values << qr;
            }
        }
        break;
    case PersonSaveRequest::Picture::Clear:
        sets << QStringLiteral("QrCodeImg = NULL");
        break;
    case PersonSaveRequest::Picture::Set:
        sets << QStringLiteral("QrCodeImg = ?");
        values << QrPainter::jpeg(row.empNo);
        break;
    }
    // Appended last because the WHERE mark is the last one. It is the stored number, since the new
    // one may be among the values set.
    values << r.empNo;
    const QString sql = QStringLiteral("UPDATE Employee SET %1 WHERE EmpNo = ?").arg(sets.join(QStringLiteral(", ")));

    // One transaction holds both updates, so that a person's number and the participations under
    // it change together.
    const bool ok = dba_.RunInTransaction([&] {
        int rows = 0;
        // No row changed: the person was deleted (or renamed) at another desk meanwhile.
        if (!dba_.ExecuteCommand(sql, values, &rows) || rows != 1) return false;
        if (!renamed) return true;
        // Reached only after exactly one Employee row was changed, so participations are not moved
        // to a number that no person took over.
        return dba_.ExecuteCommand(QStringLiteral("UPDATE Participants SET EmpNo = ? WHERE EmpNo = ?"),
                                   {row.empNo, r.empNo});
    });
    if (!ok) return failed();
    return outcome(PersonSaveOutcome::Kind::Saved, QStringLiteral("修改人员信息成功！"), kNotice);
}
