// The person store on SQLite and PostgreSQL: saves in the three modes, the pictures, the checks of the
// texts, and the pure helpers the editor and the import share.

#include "data/dbaccessor.h"
#include "desk/meetings/meetings_fixture.h"
#include "persons/custom_field_service.h"
#include "persons/person_store.h"
#include "qr/qr_painter.h"
#include "util/text.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using meettest::MeetDb;
using Kind = PersonSaveOutcome::Kind;
using Picture = PersonSaveRequest::Picture;

namespace {

// Encodes an image in memory. The default quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage &img, const char *format, int quality = -1)
{
    QByteArray bytes;
    // The buffer writes into bytes through a pointer, so bytes has to be declared first and
    // outlive it.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return bytes;
}

// Draws the same image at every call: a plain colour with a patterned line in each seventh row, so
// the encoders get more than one flat area.
QImage picture(int w = 160, int h = 200)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    return img;
}

// Checks the two bytes every JPEG starts with and then decodes the whole, since the start alone
// would also accept a damaged file.
bool isJpeg(const QByteArray &b)
{
    return b.startsWith(QByteArrayLiteral("\xFF\xD8")) && !QImage::fromData(b, "JPEG").isNull();
}

// Holds test files in a temporary folder that is removed with the object, so the paths are valid
// only while it lives.
class PictureFiles {
public:
    // The file is closed when f goes out of scope at the return, so the bytes are written out
    // before the caller opens the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------------------
// Pure helpers

TEST(PersonPhotoFile, KeepsJpegReencodesOthersAndRefusesTheRest)
{
    PictureFiles files;
    // Encoded at a fixed quality. Decoding and encoding it again would normally alter the bytes,
    // which the comparison below would show.
    const QByteArray jpg = encoded(picture(), "JPEG", 80);
    const QString jpgPath = files.write(QStringLiteral("a.jpg"), jpg);
    const QString bmpPath = files.write(QStringLiteral("card.bmp"), encoded(picture(), "BMP"));
    const QString pngPath = files.write(QStringLiteral("b.png"), encoded(picture(), "PNG"));

    const auto fromJpg = photoFromFile(jpgPath);
    ASSERT_TRUE(fromJpg);
    EXPECT_EQ(*fromJpg, jpg);  // byte-identical
    // Other formats come back as JPEG with the picture's size unchanged.
    for (const QString &path : {bmpPath, pngPath}) {
        const auto p = photoFromFile(path);
        ASSERT_TRUE(p) << path.toStdString();
        EXPECT_TRUE(isJpeg(*p)) << path.toStdString();
        EXPECT_EQ(QImage::fromData(*p).size(), QSize(160, 200));
    }

    // An oversized file is refused by its size (a sparse file: nothing is written or read).
    const QString big = files.dir.filePath(QStringLiteral("big.jpg"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be refused.
        ASSERT_TRUE(f.resize(PhotoFileMaxBytes + 1));
    }
    // The content decides and not the file name: plain text called .jpg is refused. The cut JPEG
    // keeps its first two thirds, header included, so a look at the first bytes would not be
    // enough.
    const struct {
        const char *what;
        QString path;
    } refused[] = {
        {"text named .jpg", files.write(QStringLiteral("t.jpg"), "not a picture at all")},
        {"empty", files.write(QStringLiteral("e.jpg"), QByteArray())},
        {"truncated jpeg", files.write(QStringLiteral("cut.jpg"), jpg.left(jpg.size() * 2 / 3))},
        {"folder", files.dir.path()},
        {"missing", files.dir.filePath(QStringLiteral("none.png"))},
        {"oversized", big},
        {"no path", QString()},
    };
    // A refusal is an empty optional in every case, a missing file or an empty path included.
    for (const auto &r : refused) EXPECT_FALSE(photoFromFile(r.path)) << r.what;
}

TEST(PersonChoices, SplitLikeCommaText)
{
    // Both "|" and a blank separate entries, and double quotes keep blanks inside one entry. A
    // doubled quote within quotes stands for one, so "say ""hi""" becomes say "hi". Two bars in a
    // row, or one at the end, give an empty entry, while blank text gives none at all.
    const struct {
        QString info;
        QStringList entries;
    } cases[] = {
        {QStringLiteral("a|b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("北京 海淀|上海"), {QStringLiteral("北京"), QStringLiteral("海淀"), QStringLiteral("上海")}},
        {QStringLiteral("\"a b\"|c"), {QStringLiteral("a b"), QStringLiteral("c")}},
        {QStringLiteral("2023|2024"), {QStringLiteral("2023"), QStringLiteral("2024")}},
        {QStringLiteral("a||b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a|"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\"say \"\"hi\"\"\"|x"), {QStringLiteral("say \"hi\""), QStringLiteral("x")}},
        {QStringLiteral("  "), {}},
        {QString(), {}},
    };
    for (const auto &c : cases) EXPECT_EQ(splitChoices(c.info), c.entries) << c.info.toStdString();
}

TEST(PersonInputCells, TwoPerRow)
{
    // Cells fill row by row, two to a row, 280 pixels apart across and 24 down. For i = 5 the row
    // is 5 / 2 = 2 and the column 5 % 2 = 1: the label is at x = 20 + 280 = 300, y = 10 + 2 * 24 =
    // 58. The input starts 100 to the right of the label and 5 higher.
    const struct {
        int i;
        QRect label;
        QPoint input;
    } cases[] = {
        {0, QRect(20, 10, 100, 20), QPoint(120, 5)},
        {1, QRect(300, 10, 100, 20), QPoint(400, 5)},
        {2, QRect(20, 34, 100, 20), QPoint(120, 29)},
        {5, QRect(300, 58, 100, 20), QPoint(400, 53)},
    };
    for (const auto &c : cases) {
        const CustomInputCell cell = customInputCell(c.i);
        EXPECT_EQ(cell.label, c.label) << c.i;
        EXPECT_EQ(cell.input, c.input) << c.i;
        EXPECT_EQ(cell.inputWidth, 145);
    }
}

TEST(PersonDates, TextRoundTrips)
{
    // Single-digit month, day and hour show whether the text is padded with zeros.
    const QDateTime at(QDate(2024, 3, 5), QTime(8, 9, 10));
    EXPECT_EQ(personDateText(at), QStringLiteral("2024-03-05 08:09:10"));
    EXPECT_EQ(personDateFromText(QStringLiteral("2024-03-05 08:09:10")), at);
    EXPECT_EQ(personDateFromText(QStringLiteral("2024-03-05T08:09:10")), at);
    // A day without a time is read as its midnight.
    EXPECT_EQ(personDateFromText(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Text that is no date gives an invalid QDateTime, which callers have to test for with
    // isValid().
    for (const char *bad : {"", "  ", "明天", "2024-13-40", "05/03/2024"})
        EXPECT_FALSE(personDateFromText(QString::fromUtf8(bad)).isValid()) << bad;
}

TEST(PersonRowCheck, CleansAndRefusesOverlongTexts)
{
    PersonRow row;
    // The number is trimmed of tabs as well as blanks.
    row.empNo = QStringLiteral(" \t123 ");
    // Control characters inside a text are removed and the text around them is joined.
    row.name = QStringLiteral("张\x01三\x7f");
    row.remark = QStringLiteral("第一行\r\n第二行");
    row.userValues = {{QStringLiteral("C_a"), QStringLiteral("地址"), QStringLiteral("x\x1by")}};
    const PersonRowCheck c = checkPersonRow(row);
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(c.row.empNo, QStringLiteral("123"));
    EXPECT_EQ(c.row.name, QStringLiteral("张三"));
    // Line breaks are control characters too, but the remark may have several lines, so they are
    // kept.
    EXPECT_EQ(c.row.remark, row.remark);
    EXPECT_EQ(c.row.userValues[0].value, QStringLiteral("xy"));
    EXPECT_TRUE(checkPersonRow(PersonRow{}).ok());  // no required name here

    // One over the width is refused under the input's caption; the width itself fits.
    const struct {
        // A pointer to member lets one loop fill a different field of the row in each case.
        QString PersonRow::*field;
        int width;
        const char *caption;
    } widths[] = {
        {&PersonRow::empNo, 50, "编号"},      {&PersonRow::name, 50, "姓名"},    {&PersonRow::mobile, 32, "手机号码"},
        {&PersonRow::weiXinId, 64, "微信号"}, {&PersonRow::job, 100, "职务"},    {&PersonRow::company, 200, "单位"},
        {&PersonRow::mailBox, 100, "邮箱"},   {&PersonRow::remark, 500, "备注"}, {&PersonRow::groupNo, 50, "座位号"},
        {&PersonRow::idNo, 32, "身份证"},
    };
    for (const auto &w : widths) {
        PersonRow r;
        // Filled with a character outside ASCII, because the width counts characters: 50 of them
        // fit a width of 50 although they take 150 bytes in UTF-8.
        r.*w.field = QString(w.width, QChar(0x4E2D));
        EXPECT_TRUE(checkPersonRow(r).ok()) << w.caption;
        // One more character takes the text just over the width.
        r.*w.field += QLatin1Char('x');
        EXPECT_EQ(checkPersonRow(r).refusal,
                  QStringLiteral("“%1”的内容过长，请重新输入！").arg(QString::fromUtf8(w.caption)))
            << w.caption;
    }
    PersonRow r;
    // User values have a width of 50, and a refusal names the caption that came with the value,
    // not its column.
    r.userValues = {{QStringLiteral("C_a"), QStringLiteral("地址"), QString(50, QLatin1Char('a'))}};
    EXPECT_TRUE(checkPersonRow(r).ok());
    r.userValues[0].value += QLatin1Char('a');
    EXPECT_EQ(checkPersonRow(r).refusal, QStringLiteral("“地址”的内容过长，请重新输入！"));
    // A 10 kB paste with a NUL in it.
    r = PersonRow{};
    // Removing the NUL leaves 10241 characters, still far above the 200 allowed for the company.
    r.company = QString(10240, QLatin1Char('p')) + QChar(0) + QStringLiteral("x");
    EXPECT_EQ(checkPersonRow(r).refusal, QStringLiteral("“单位”的内容过长，请重新输入！"));
}

TEST(PersonFieldNames, AsciiOnly)
{
    // A name starts with an ASCII letter and goes on with letters, digits or underscores, up to 20
    // characters; the last text here has exactly 20.
    for (const char *ok : {"C_dizhi", "a", "abcdefghij0123456789"})
        EXPECT_TRUE(CustomFieldService::checkColumnName(QString::fromUtf8(ok))) << ok;
    // Column names cannot be bound as values, so quotes, brackets and blanks have to be refused by
    // this check. The text of 21 characters is one too long, and a letter outside ASCII is refused
    // even at the start.
    for (const char *bad : {"", "1abc", "_x", "C dizhi", "C'x", "C]x", "C_地址", "abcdefghij0123456789x", "Ä_x"})
        EXPECT_FALSE(CustomFieldService::checkColumnName(QString::fromUtf8(bad))) << bad;
}

// ---------------------------------------------------------------------------------------------------
// Saves on both backends

class PersonSave : public meettest::OnBackend {
protected:
    // Each call makes a new store on the fixture's accessor, so a load after a save reads the
    // database and not what an earlier store object kept.
    PersonStore store() { return PersonStore(m->ctx.dba); }

    QByteArray bytes(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m->ctx.conn.database());
        q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        if (!q.exec() || !q.next()) return QByteArrayLiteral("<none>");
        return q.isNull(0) ? QByteArray() : q.value(0).toByteArray();
    }
    QByteArray photoOf(const QString &empNo)
    {
        return bytes(QStringLiteral("SELECT Photo FROM Employee WHERE EmpNo = ?"), {empNo});
    }
    QByteArray qrOf(const QString &empNo)
    {
        return bytes(QStringLiteral("SELECT QrCodeImg FROM Employee WHERE EmpNo = ?"), {empNo});
    }
    int persons() { return m->count(QStringLiteral("SELECT count(*) FROM Employee")); }

    // Builds a request with just the fields a new person needs; tests set the mode, pictures or
    // meeting on the result.
    static PersonSaveRequest add(const QString &empNo, const QString &name = QStringLiteral("张三"))
    {
        PersonSaveRequest r;
        r.mode = PersonEditorMode::Add;
        r.row.empNo = empNo;
        r.row.name = name;
        return r;
    }
    // empNo is the number the person is stored under and row.empNo the one to store. They are
    // equal here, and a test that changes row.empNo asks for a rename.
    static PersonSaveRequest edit(const QString &oldNo, const PersonLoaded &p)
    {
        PersonSaveRequest r;
        r.mode = PersonEditorMode::Edit;
        r.empNo = oldNo;
        r.row = p.row;
        return r;
    }

    // Every UPDATE of Participants fails inside the database.
    void refuseParticipantUpdates()
    {
        // SQLite takes the trigger's body inline, while PostgreSQL needs a function to call.
        if (GetParam() == Backend::SQLite) {
            m->exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON Participants "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            return;
        }
        // The function needs no RETURN, as it raises an error on every call.
        m->exec(QStringLiteral("CREATE FUNCTION refuse_update() RETURNS trigger AS $f$ BEGIN "
                               "RAISE EXCEPTION 'refused'; END $f$ LANGUAGE plpgsql"));
        m->exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON Participants "
                               "FOR EACH ROW EXECUTE FUNCTION refuse_update()"));
    }
};

TEST_P(PersonSave, AddStoresTrimmedNumberCategoryQrAndTextsVerbatim)
{
    // The blanks have to go before the number is stored and before the QR image is drawn from it.
    PersonSaveRequest r = add(QStringLiteral(" 123 "));
    r.row.depId = QStringLiteral("A-1");
    r.row.depName = QStringLiteral("特邀嘉宾");
    r.row.company = QStringLiteral("' OR '1'='1");
    r.row.remark = QStringLiteral("\"; DROP TABLE Employee;--");
    r.row.job = QStringLiteral("O'Brien \"Q\"");
    // The request asks for a QR image without supplying one; the store draws it from the number.
    r.qrCode = Picture::Set;
    const PersonSaveOutcome out = store().save(r);
    ASSERT_EQ(out.kind, Kind::Saved) << out.text.toStdString();
    EXPECT_EQ(out.text, QStringLiteral("添加人员信息成功！"));
    EXPECT_EQ(out.caption, QStringLiteral("提示"));

    const auto p = store().load(QStringLiteral("123"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->row.empNo, QStringLiteral("123"));
    EXPECT_EQ(p->row.depId, QStringLiteral("A-1"));
    EXPECT_EQ(p->row.depName, QStringLiteral("特邀嘉宾"));
    // Quotes and SQL fragments must come back character for character, which shows they were bound
    // and not spliced into the statement.
    EXPECT_EQ(p->row.company, r.row.company);
    EXPECT_EQ(p->row.remark, r.row.remark);
    EXPECT_EQ(p->row.job, r.row.job);
    // Compared byte for byte with an image of the trimmed "123", so an image drawn from " 123 "
    // would fail.
    EXPECT_EQ(p->qrCode, QrPainter::jpeg(QStringLiteral("123")));
    EXPECT_TRUE(p->photo.isEmpty());
    EXPECT_EQ(persons(), 1);
    // load takes the number as given and does not trim it, so callers have to pass the stored
    // form.
    EXPECT_FALSE(store().load(QStringLiteral(" 123 ")));
}

TEST_P(PersonSave, RefusalsSendNothing)
{
    const struct {
        const char *what;
        PersonSaveRequest request;
        QString text;
    } cases[] = {
        {"blank number", add(QStringLiteral("   ")), PersonStore::requiredText()},
        {"blank name", add(QStringLiteral("9"), QStringLiteral(" \t")), PersonStore::requiredText()},
        {"long name", add(QStringLiteral("9"), QString(51, QLatin1Char('n'))),
         QStringLiteral("“姓名”的内容过长，请重新输入！")},
        {"no symbol",
         [] {
             // This number passes the checks for blank and overlong text, and is refused because
             // no QR symbol can be made of it.
             auto r = add(QStringLiteral("号\u00A0码\U0001F600"));
             r.qrCode = Picture::Set;
             return r;
         }(),
         PersonStore::qrRefusedText()},
    };
    for (const auto &c : cases) {
        const PersonSaveOutcome out = store().save(c.request);
        // All four are refused as Invalid, so the caller learns that the input is at fault and not
        // the database.
        EXPECT_EQ(out.kind, Kind::Invalid) << c.what;
        EXPECT_EQ(out.text, c.text) << c.what;
    }
    // The refusals came before anything was stored, the QR case included.
    EXPECT_EQ(persons(), 0);
}

TEST_P(PersonSave, PhotoSetClearedOrKept)
{
    PictureFiles files;
    const auto card = photoFromFile(files.write(QStringLiteral("card.bmp"), encoded(picture(), "BMP")));
    ASSERT_TRUE(card);
    PersonSaveRequest r = add(QStringLiteral("P1"));
    r.photo = Picture::Set;
    r.photoJpeg = *card;
    ASSERT_TRUE(store().save(r).saved());
    EXPECT_EQ(photoOf(QStringLiteral("P1")), *card);

    // Untouched: the stored photo stays.
    auto p = store().load(QStringLiteral("P1"));
    ASSERT_TRUE(p);
    PersonSaveRequest e = edit(QStringLiteral("P1"), *p);
    // Another field changes, so a row is really updated and the photo is not kept merely because
    // nothing was written.
    e.row.mobile = QStringLiteral("13900000000");
    // Keep leaves the stored photo alone; the request need not carry its bytes.
    e.photo = Picture::Keep;
    const PersonSaveOutcome out = store().save(e);
    ASSERT_TRUE(out.saved());
    EXPECT_EQ(out.text, QStringLiteral("修改人员信息成功！"));
    EXPECT_EQ(photoOf(QStringLiteral("P1")), *card);

    // "清除": NULL.
    e.photo = Picture::Clear;
    ASSERT_TRUE(store().save(e).saved());
    EXPECT_TRUE(photoOf(QStringLiteral("P1")).isEmpty());
    // An empty array could be an empty value as well as NULL, so the column itself is asked.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee WHERE Photo IS NULL")), 1);
}

TEST_P(PersonSave, RenameMovesParticipationsAndRedrawsQr)
{
    // OLD has a QR image and NOQR has none: a rename redraws an image that exists but does not
    // create one.
    m->addPerson(QStringLiteral("OLD"), QStringLiteral("老王"), QStringLiteral("01"), QString(),
                 QrPainter::jpeg(QStringLiteral("OLD")));
    m->addPerson(QStringLiteral("NOQR"), QStringLiteral("小李"), QStringLiteral("01"), QString());
    const int m1 = m->addMeeting(QStringLiteral("一")), m2 = m->addMeeting(QStringLiteral("二"));
    m->addParticipant(m1, QStringLiteral("OLD"), true);
    m->addParticipant(m2, QStringLiteral("OLD"));
    m->addParticipant(m1, QStringLiteral("NOQR"));

    auto p = store().load(QStringLiteral("OLD"));
    ASSERT_TRUE(p);
    PersonSaveRequest e = edit(QStringLiteral("OLD"), *p);
    // The new number is trimmed like that of an added person.
    e.row.empNo = QStringLiteral(" NEW ");
    ASSERT_EQ(store().save(e).kind, Kind::Saved);
    // The image encodes the number, so the one drawn for OLD would no longer lead to this person.
    EXPECT_EQ(qrOf(QStringLiteral("NEW")), QrPainter::jpeg(QStringLiteral("NEW")));
    // Both meetings follow the rename, and the check of NOQR below shows that other persons' rows
    // are left alone.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = 'NEW'")), 2);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = 'OLD'")), 0);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = 'NOQR'")), 1);

    // A person without a QR image gets none by the rename.
    p = store().load(QStringLiteral("NOQR"));
    ASSERT_TRUE(p);
    e = edit(QStringLiteral("NOQR"), *p);
    e.row.empNo = QStringLiteral("NOQR2");
    ASSERT_EQ(store().save(e).kind, Kind::Saved);
    EXPECT_TRUE(qrOf(QStringLiteral("NOQR2")).isEmpty());

    // To a taken number: the duplicate text, nothing changes.
    e = edit(QStringLiteral("NOQR2"), *p);
    // p was loaded before the rename and still holds NOQR. The request addresses the person by the
    // present number NOQR2, and this line replaces the old number in the row.
    e.row.empNo = QStringLiteral("NEW");
    const PersonSaveOutcome dup = store().save(e);
    EXPECT_EQ(dup.kind, Kind::Duplicate);
    EXPECT_EQ(dup.text, PersonStore::duplicateText());
    // Both persons are still stored, so the refused rename neither merged nor removed one.
    EXPECT_EQ(persons(), 2);
}

TEST_P(PersonSave, FailedRenameOrVanishedPersonChangesNothing)
{
    const QByteArray qr = QrPainter::jpeg(QStringLiteral("OLD"));
    m->addPerson(QStringLiteral("OLD"), QStringLiteral("老王"), QStringLiteral("01"), QStringLiteral("甲"), qr);
    const int m1 = m->addMeeting(QStringLiteral("一"));
    m->addParticipant(m1, QStringLiteral("OLD"));
    // The trigger stops the move of the participations, so the save fails in the middle of the
    // rename.
    refuseParticipantUpdates();

    auto p = store().load(QStringLiteral("OLD"));
    ASSERT_TRUE(p);
    PersonSaveRequest e = edit(QStringLiteral("OLD"), *p);
    e.row.empNo = QStringLiteral("NEW");
    // A second change in the person's own row shows whether that row is rolled back along with the
    // failed participations.
    e.row.company = QStringLiteral("乙");
    const PersonSaveOutcome out = store().save(e);
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_EQ(out.text, PersonStore::failedText());
    EXPECT_EQ(out.caption, QStringLiteral("操作提示"));
    EXPECT_EQ(out.icon, MsgIcon::Error);
    // Finding the old company under the old number proves that both changes to the row were
    // undone.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT Company FROM Employee WHERE EmpNo = 'OLD'")), QStringLiteral("甲"));
    EXPECT_EQ(qrOf(QStringLiteral("OLD")), qr);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = 'OLD'")), 1);

    // Deleted at another desk meanwhile: no row changes, which is a failure.
    e = edit(QStringLiteral("GONE"), *p);
    // The number stays the same, so this is a plain edit of a missing row. An UPDATE that matches
    // no row is no error to the database, so the store has to notice it by itself.
    e.row.empNo = QStringLiteral("GONE");
    EXPECT_EQ(store().save(e).kind, Kind::Failed);
    EXPECT_EQ(persons(), 1);
}

TEST_P(PersonSave, DuplicatesInAddAndAtTheDesk)
{
    m->addPerson(QStringLiteral("D1"), QStringLiteral("先到"), QStringLiteral("01"), QString());
    const int meeting = m->addMeeting(QStringLiteral("会"));

    // In plain Add mode a taken number has an outcome of its own, with a text that asks for
    // another number.
    const PersonSaveOutcome add0 = store().save(add(QStringLiteral("D1")));
    EXPECT_EQ(add0.kind, Kind::Duplicate);
    EXPECT_EQ(add0.text, QStringLiteral("输入的人员编号重复，请重新输入！"));

    PersonSaveRequest r = add(QStringLiteral("D1"), QStringLiteral("后到"));
    // The same clash at the desk is reported as a general failure and not as Duplicate.
    r.mode = PersonEditorMode::AddAtDesk;
    r.meetingId = meeting;
    const PersonSaveOutcome add3 = store().save(r);
    EXPECT_EQ(add3.kind, Kind::Failed);
    EXPECT_EQ(add3.text, QStringLiteral("对不起，更新到数据库失败，请稍候再试！"));
    // D1 exists, but the failed add must not enter that person in the meeting.
    EXPECT_EQ(m->participantCount(meeting), 0);
    // The person stored first keeps the name, so the add did not overwrite the row.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT Name FROM Employee WHERE EmpNo = 'D1'")), QStringLiteral("先到"));
}

TEST_P(PersonSave, AtTheDeskWithoutMeetingOrWithFailedParticipant)
{
    PersonSaveRequest r = add(QStringLiteral("N0"));
    r.mode = PersonEditorMode::AddAtDesk;
    // With meeting 0 there is nothing to take part in. The person is stored all the same, and the
    // outcome asks the operator to add the participant by hand.
    r.meetingId = 0;
    PersonSaveOutcome out = store().save(r);
    EXPECT_EQ(out.kind, Kind::ParticipantFailed);
    EXPECT_EQ(out.text, QStringLiteral("对不起，添加参会人员列表失败，请手工添加！"));
    EXPECT_TRUE(out.caption.isEmpty());
    EXPECT_TRUE(store().load(QStringLiteral("N0")));
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants")), 0);

    const int meeting = m->addMeeting(QStringLiteral("会"));
    // Makes the participant's insert fail for N1 while the person's own insert succeeds. The two
    // steps do not stand or fall together, unlike a rename.
    m->refuseParticipant(QStringLiteral("N1"));
    r = add(QStringLiteral("N1"));
    r.mode = PersonEditorMode::AddAtDesk;
    r.meetingId = meeting;
    out = store().save(r);
    EXPECT_EQ(out.kind, Kind::ParticipantFailed);
    EXPECT_TRUE(store().load(QStringLiteral("N1")));  // the person stays added
    EXPECT_EQ(m->participantCount(meeting), 0);
}

TEST_P(PersonSave, UserValuesRoundTripAndAVanishedColumnFails)
{
    // User columns are ordinary columns of Employee, added here directly without a CustomField
    // definition.
    m->exec(QStringLiteral("ALTER TABLE Employee ADD C_dizhi varchar(50)"));
    m->exec(QStringLiteral("ALTER TABLE Employee ADD C_riqi varchar(50)"));
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 0));
    PersonSaveRequest r = add(QStringLiteral("U1"));
    r.row.userValues = {{QStringLiteral("C_dizhi"), QStringLiteral("地址"), QStringLiteral("北京 'x'")},
                        {QStringLiteral("C_riqi"), QStringLiteral("日期"), personDateText(when)}};
    ASSERT_EQ(store().save(r).kind, Kind::Saved);
    const auto p = store().load(QStringLiteral("U1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->userValue(QStringLiteral("C_dizhi")), QStringLiteral("北京 'x'"));
    // User values are looked up without regard to letter case. PostgreSQL folds unquoted column
    // names to lower case, so this column is called c_riqi there and C_riqi on SQLite.
    EXPECT_EQ(personDateFromText(p->userValue(QStringLiteral("c_RIQI"))), when);
    // The user values hold only the added columns; built-in ones such as Name are left out.
    EXPECT_FALSE(p->user.contains(QStringLiteral("name")));

    // A built-in column or a bad name never becomes a user column.
    r = add(QStringLiteral("U2"));
    // "Name" is well formed, so the name rule alone would let it through and the built-in column
    // would be written a second time.
    r.row.userValues = {{QStringLiteral("Name"), QStringLiteral("姓名"), QStringLiteral("x")}};
    EXPECT_EQ(store().save(r).kind, Kind::Failed);
    // The quote breaks the name rule, and such a name must not reach the statement text.
    r.row.userValues = {{QStringLiteral("C\"x"), QStringLiteral("坏"), QStringLiteral("x")}};
    EXPECT_EQ(store().save(r).kind, Kind::Failed);
    // A field deleted while the editor was open.
    r.row.userValues = {{QStringLiteral("C_gone"), QStringLiteral("没了"), QStringLiteral("x")}};
    // C_gone is a valid name, but the table has no such column, so the save fails as a whole.
    EXPECT_EQ(store().save(r).kind, Kind::Failed);
    // Only U1 is stored: none of the three failed saves left U2 behind without its user values.
    EXPECT_EQ(persons(), 1);
}

TEST_P(PersonSave, DefinitionsSkipBadNames)
{
    m->exec(QStringLiteral("ALTER TABLE Employee ADD C_dizhi varchar(50)"));
    m->exec(QStringLiteral("ALTER TABLE Employee ADD C_riqi varchar(50)"));
    // Writes a definition row directly with bound values, which allows field names such as C'x
    // that the name check would refuse.
    const auto def = [this](const char *caption, const char *field, int type, const char *info = "") {
        m->exec(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info) VALUES (?, ?, ?, ?)"),
                {QString::fromUtf8(caption), QString::fromUtf8(field), type, QString::fromUtf8(info)});
    };
    def("地址", "C_dizhi", 0);
    def("姓名", "Name", 0);
    def("引号", "C'x", 0);
    def("缺列", "C_missing", 0);
    def("日期", "C_riqi", 2);
    const PersonFieldDefinitions d = readPersonFieldDefinitions(m->ctx.dba);
    ASSERT_TRUE(d.readOk);
    // Two of the five remain: a definition needs a well-formed name, must not be a built-in
    // column, and must have its column in Employee.
    ASSERT_EQ(d.valid.size(), 2);
    EXPECT_EQ(d.valid[0].field, QStringLiteral("C_dizhi"));
    // The 2 stored as FieldType above reads back as Date.
    EXPECT_EQ(d.valid[1].fieldType, CustomFieldDef::Date);
    // The skipped fields are reported by caption and in the order of their definitions. Name is
    // built in, C'x is malformed, and C_missing has no column.
    EXPECT_EQ(d.invalidNames, (QStringList{QStringLiteral("姓名"), QStringLiteral("引号"), QStringLiteral("缺列")}));
}

// Sign-in times are the server's local time: with the desk in Shanghai, they read as Shanghai time.
TEST(PersonAtDesk, SignsInWithTheServersLocalTime)
{
    // qgetenv gives a null array for a variable that is not set, which the restore at the end
    // relies on.
    const QByteArray oldTz = qgetenv("TZ"), oldPgTz = qgetenv("PGTZ");
    // TZ sets the zone of this process. PGTZ gives the zone of a PostgreSQL session and is read
    // when the connection is made, so both must be set before MeetDb opens.
    qputenv("TZ", "Asia/Shanghai");
    qputenv("PGTZ", "Asia/Shanghai");
    // Makes the C library read the changed TZ.
    tzset();
    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) {
        SCOPED_TRACE(testdb::backendName(b));
        MeetDb db(b);
        // Goes on to the next backend instead of skipping the test, so the SQLite result counts
        // without a PostgreSQL server.
        if (db.unavailable()) continue;
        ASSERT_TRUE(db.open());
        const int meeting = db.addMeeting(QStringLiteral("会"));
        PersonSaveRequest r;
        r.mode = PersonEditorMode::AddAtDesk;
        r.meetingId = meeting;
        r.row.empNo = QStringLiteral("S1");
        r.row.name = QStringLiteral("现场");
        PersonStore store(db.ctx.dba);
        ASSERT_EQ(store.save(r).kind, Kind::Saved);
        // A person added at the desk is signed in by the same save.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsSign FROM Participants WHERE MeetingId = ? AND EmpNo = 'S1'"),
                            {meeting}),
                  QStringLiteral("1"));
        // SQLite returns the time as the text that was stored. PostgreSQL has a timestamp, which
        // to_char puts into the same form, so the checks below serve both.
        const QString text =
            db.scalar(QStringLiteral("SELECT %1 FROM Participants WHERE EmpNo = 'S1'")
                          .arg(b == Backend::SQLite ? QStringLiteral("SignTime")
                                                    : QStringLiteral("to_char(SignTime, 'YYYY-MM-DD HH24:MI:SS')")));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch())
            << text.toStdString();
        // The text has no zone and is read as local time, now Shanghai. A time stored in UTC would
        // be 8 hours or 28800 seconds off.
        const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(at.isValid()) << text.toStdString();
        // Two seconds allow for the time between the save and this check.
        EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 2) << text.toStdString();
    }
    // A variable that was not set is removed again, because setting it to an empty text is not the
    // same as leaving it unset.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    if (oldPgTz.isNull())
        qunsetenv("PGTZ");
    else
        qputenv("PGTZ", oldPgTz);
    // Puts the C library back to the former zone for the tests that follow in this process.
    tzset();
}

// Covers only the PersonSave tests. The plain TESTs above run once without a database, and
// PersonAtDesk goes through the backends in its own loop.
MEET_ON_BACKENDS(PersonSave);

}  // namespace
