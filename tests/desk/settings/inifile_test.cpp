/*
 * Checks how ini text is read, edited and written back, mostly with real files in a temporary
 * folder. A test writes bytes, load() decides the encoding and whether the file can be taken,
 * value(), readString() and readInt() query it, setValue() changes the text in memory and save()
 * puts it on disk; a second IniFile then reads the result. Names ignore case, the first section of
 * a name wins, and edits keep the file's comments, spelling and line ends. A file that load()
 * refuses stays as it is, because save() then fails too.
 */
#include "settings/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <iterator>

namespace {

QString dataFile(const char *name)
{
    return QStringLiteral(TALLYO_TEST_DATA_DIR "/desk-settings/") + QLatin1String(name);
}

class IniFileTest : public ::testing::Test {
protected:
    QString path(const char *name = "t.ini") const { return dir.filePath(QLatin1String(name)); }

    // Returns the path so that it can go straight into an IniFile. The QFile closes as the
    // function ends, so the bytes are written out before the file is loaded; WriteOnly empties an
    // existing file, which lets table tests reuse one name.
    QString write(const QByteArray &bytes, const char *name = "t.ini") const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    static QByteArray readAll(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

struct LookupCase {
    const char *file;
    const char *section;
    const char *key;
    const char *expected;  // nullptr: the key is not found
};

TEST_F(IniFileTest, LookupRules)
{
    // The first [Sys] decides even without the key, so k in a later [SYS] is not found. The first
    // '=' splits the line, giving a=b for k=a=b. One matching pair of quotes is removed: three
    // quotes leave one, while a lone quote or a mixed pair stays. An empty value counts as found,
    // unlike a key without '='.
    const LookupCase cases[] = {
        {"[Sys]\nPrintTitle=abc\n", "Sys", "PrintTitle", "abc"},
        {"  [ sys ]  \n  printtitle  =  abc  \n", "SYS", "PrintTitle", "abc"},
        {"[Sys]\nk=first\nK=second\n", "Sys", "k", "first"},
        {"[Sys]\na=1\n[SYS]\nk=second section\n", "Sys", "k", nullptr},
        {"[Sys]\nk=a=b\n", "Sys", "k", "a=b"},
        {"[Sys]\nk=\"quoted value\"\n", "Sys", "k", "quoted value"},
        {"[Sys]\nk=' x '\n", "Sys", "k", " x "},
        {"[Sys]\nk=\"mixed'\n", "Sys", "k", "\"mixed'"},
        {"[Sys]\nk=\"\n", "Sys", "k", "\""},
        {"[Sys]\nk=\"\"\"\n", "Sys", "k", "\""},
        {"[Sys]\nk=\n", "Sys", "k", ""},
        {"[Sys]\n;k=commented\n", "Sys", "k", nullptr},
        {"k=outside\n[Sys]\n", "Sys", "k", nullptr},
        {"[Sys]\nk\n", "Sys", "k", nullptr},
        {"[Sys]\r\nk=crlf\r\n", "Sys", "k", "crlf"},
        {"[Sys]\rk=lone cr\r", "Sys", "k", "lone cr"},
        {"[Sys\nk=unclosed\n", "Sys", "k", "unclosed"},
        {"[Other]\nk=x\n", "Sys", "k", nullptr},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.file);
        IniFile ini(write(c.file));
        ASSERT_EQ(ini.load(), IniFile::Status::Loaded);
        const auto v = ini.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key));
        if (c.expected) {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, QString::fromUtf8(c.expected));
        } else {
            EXPECT_FALSE(v.has_value());
            EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("dflt")),
                      QStringLiteral("dflt"));
        }
    }
}

TEST(IniFileRules, IntegerRule)
{
    // An optional sign and the leading digits count, and the first other character ends the
    // number: 55zz gives 55, and 0x1F stops at x and gives 0. A full-width digit is not taken as a
    // digit. Values beyond int stop at its limits, so 99999999999 becomes INT_MAX.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"55zz", 55},
        {"abc", 0},
        {"-3", -3},
        {"+7", 7},
        {"-", 0},
        {"  12  ", 12},
        {"1 2", 1},
        {"0x1F", 0},
        {"２", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"-2147483648", INT_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(IniFile::parseInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(IniFileTest, IntegerDefaults)
{
    // The default 7 stands in for a missing key and for an empty value, but not for junk, which is
    // read as 0. Quotes come off before the number is read.
    IniFile ini(write("[S]\nempty=\nzero=0\njunk=abc\nquoted=\"42\"\n"));
    ini.load();
    EXPECT_EQ(ini.readInt("S", "empty", 7), 7);
    EXPECT_EQ(ini.readInt("S", "missing", 7), 7);
    EXPECT_EQ(ini.readInt("S", "zero", 7), 0);
    EXPECT_EQ(ini.readInt("S", "junk", 7), 0);
    EXPECT_EQ(ini.readInt("S", "quoted", 7), 42);
}

TEST(IniFileRules, CapKeepsSurrogatePairsWhole)
{
    const QString smile = QStringLiteral("😀");  // two UTF-16 units
    EXPECT_EQ(IniFile::capUnits(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(IniFile::capUnits(QStringLiteral("ab") + smile, 3), QStringLiteral("ab"));
    EXPECT_EQ(IniFile::capUnits(QStringLiteral("ab") + smile, 4), QStringLiteral("ab") + smile);
    EXPECT_EQ(IniFile::capUnits(smile + QStringLiteral("x"), 1), QString());
    EXPECT_EQ(IniFile::capUnits(QStringLiteral("short"), 31), QStringLiteral("short"));

    // After 30 letters the emoji fills units 31 and 32. A cap of 31 would cut it in half, so it is
    // dropped whole; 32 fits it exactly. No path is needed, as nothing is loaded or saved.
    IniFile ini(QString{});
    ini.setValue("S", "k", QString(30, QLatin1Char('a')) + smile + QStringLiteral("tail"));
    EXPECT_EQ(ini.readString("S", "k", {}, 31), QString(30, QLatin1Char('a')));
    EXPECT_EQ(ini.readString("S", "k", {}, 32), QString(30, QLatin1Char('a')) + smile);
}

TEST_F(IniFileTest, WritesInPlaceKeepingCommentsAndSpelling)
{
    const QString p = write("; desk settings\r\n[sys]\r\n  ButtonWIDTH = 75 ; old\r\nOther=1\r\n\r\n; print part\r\n"
                            "[Print]\r\nPrintTitle=x\r\n");
    IniFile ini(p);
    ASSERT_EQ(ini.load(), IniFile::Status::Loaded);
    // The new value replaces what follows '=', including the old trailing remark, while the
    // indent, the file's spelling and the blank before '=' stay.
    EXPECT_TRUE(ini.setValue("Sys", "ButtonWidth", "90"));
    EXPECT_TRUE(ini.setValue("SYS", "NewKey", "n"));
    // The value is cut at its first line break, otherwise PlaySound=true would become a setting of
    // its own. The missing section is added at the end.
    EXPECT_TRUE(ini.setValue("Sms", "SmsTemplate", "hello\r\nPlaySound=true"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readAll(p), QByteArray("; desk settings\r\n[sys]\r\n  ButtonWIDTH =90\r\nOther=1\r\nNewKey=n\r\n\r\n"
                                     "; print part\r\n[Print]\r\nPrintTitle=x\r\n[Sms]\r\nSmsTemplate=hello\r\n"));

    IniFile again(p);
    again.load();
    EXPECT_EQ(again.readInt("sys", "buttonwidth", 0), 90);
    EXPECT_EQ(again.value("Sms", "SmsTemplate"), QStringLiteral("hello"));
    EXPECT_FALSE(again.contains("Sms", "PlaySound"));
}

TEST_F(IniFileTest, WrittenValuesReadBackExactly)
{
    // Several of these would be changed by the trimming and unquoting on load, such as outer
    // blanks or a full pair of quotes. They have to be written in a form that load() turns back
    // into the same text.
    const char *values[] = {"plain",     " padded ", "\"quoted\"", "'single'", "\"",
                            "a \"b\" c", "\t",       "",           "x=y;z",    "中文 😀"};
    const auto key = [](int i) { return QStringLiteral("k%1").arg(i); };
    IniFile ini(path());
    for (int i = 0; i < int(std::size(values)); ++i)
        ASSERT_TRUE(ini.setValue("S", key(i), QString::fromUtf8(values[i])));
    ASSERT_TRUE(ini.save());
    IniFile again(path());
    again.load();
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(again.value("S", key(i)), QString::fromUtf8(values[i])) << values[i];
    EXPECT_TRUE(readAll(path()).contains("\nk0=plain\n"));
}

TEST_F(IniFileTest, RefusesNamesThatWouldNotReadBack)
{
    IniFile ini(path());
    // Written out, a=b would read back as key a, a line break would split the line, a blank name
    // would trim to nothing, [x would look like a section and S]x would end its header early.
    EXPECT_FALSE(ini.setValue("Sys", "a=b", "1"));
    EXPECT_FALSE(ini.setValue("Sys", "a\nb", "1"));
    EXPECT_FALSE(ini.setValue("Sys", " ", "1"));
    EXPECT_FALSE(ini.setValue("Sys", "[x", "1"));
    EXPECT_FALSE(ini.setValue("S]x", "k", "1"));
    EXPECT_TRUE(ini.text().isEmpty());
}

TEST_F(IniFileTest, MissingFileIsCreatedByTheFirstSave)
{
    IniFile ini(path("new.ini"));
    EXPECT_EQ(ini.load(), IniFile::Status::Missing);
    EXPECT_EQ(ini.readString("Sys", "k", QStringLiteral("d")), QStringLiteral("d"));
    ini.setValue("Sys", "k", QStringLiteral("中文"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readAll(path("new.ini")), QByteArray("[Sys]\nk=中文\n"));
    // Hidden files are listed too, so a leftover helper file from the save would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("new.ini")});
}

TEST_F(IniFileTest, Utf16FileIsReadAndStaysUtf16)
{
    QFile::copy(dataFile("utf16le.ini"), path());
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    IniFile ini(path());
    ASSERT_EQ(ini.load(), IniFile::Status::Loaded);
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf16LE);
    EXPECT_EQ(ini.value("Sys", "Notice"), QStringLiteral("欢迎<#10>光临😀"));
    ini.setValue("Sys", "PlaySound", "false");
    ASSERT_TRUE(ini.save());

    const QByteArray bytes = readAll(path());
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The first two bytes are the UTF-16LE mark; the rest holds two bytes per unit, hence (size -
    // 2) / 2.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("; saved by a Windows editor\r\n[sys]\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("playsound=false\r\n")));
    IniFile again(path());
    again.load();
    EXPECT_EQ(again.value("Print", "PrintTitle"), QStringLiteral("会议签到"));
}

TEST_F(IniFileTest, Cp936FileIsReadAndSavedAsUtf8)
{
    QFile::copy(dataFile("cp936.ini"), path());
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    IniFile ini(path());
    ASSERT_EQ(ini.load(), IniFile::Status::Loaded);
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Cp936);
    EXPECT_EQ(ini.value("Print", "PrintTitle"), QStringLiteral("会议签到"));
    EXPECT_EQ(ini.value("Print", "printFootNOte"), QStringLiteral("欢迎再次光临！"));
    ini.setValue("Sys", "PlaySound", "false");
    ASSERT_TRUE(ini.save());
    // This line was not edited, so finding it in UTF-8 shows that the whole file was converted and
    // not just the changed setting.
    EXPECT_TRUE(readAll(path()).contains("PrintTitle=会议签到\r\n"));
    IniFile again(path());
    again.load();
    EXPECT_EQ(again.encoding(), IniFile::Encoding::Utf8);
}

TEST_F(IniFileTest, Utf8ByteOrderMarkIsNotPartOfTheFirstName)
{
    // If the three mark bytes stayed in the text, the first line would not begin with '[' and k
    // would belong to no section.
    IniFile ini(write("\xEF\xBB\xBF[Sys]\nk=v\n"));
    ini.load();
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf8);
    EXPECT_EQ(ini.value("Sys", "k"), QStringLiteral("v"));
}

TEST_F(IniFileTest, HugeValueWithinTheLimitReads)
{
    QByteArray huge = "[Sys]\nk=";
    // The two ends add 8 bytes each, so the file has MaxFileSize - 64 + 16 = MaxFileSize - 48
    // bytes.
    huge.append(QByteArray(IniFile::MaxFileSize - 64, 'x'));
    huge.append("\nnext=1\n");
    IniFile b(write(huge, "huge.ini"));
    ASSERT_EQ(b.load(), IniFile::Status::Loaded);
    EXPECT_EQ(b.readString("Sys", "k", {}, 127), QString(127, QLatin1Char('x')));
    EXPECT_EQ(b.readInt("Sys", "next", 0), 1);
}

// A damaged file is refused as a whole with what is wrong and where, and no save replaces it; the
// intact look-alikes beside each case still load.
TEST_F(IniFileTest, DamagedFilesAreRefusedWithTheirProblem)
{
    using P = IniFile::Problem;
    QByteArray junk;
    // 131 is odd, so the low byte runs through all 256 values before it repeats: noise that is the
    // same on each run.
    for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 131 + 7) & 0xFF));
    // Lines count from 1, and 0 marks a problem of the file as a whole. Arrays with NUL bytes give
    // their length, since the text would otherwise end at the first NUL.
    const struct {
        const char *label;
        QByteArray bytes;
        P problem;
        int line;
    } cases[] = {
        {"junk before a valid section", junk + "\n[Sys]\nk=after junk\n", P::BadEncoding, 1},
        {"NUL inside a value", QByteArray("[Sys]\nk=a\0b\n", 12), P::NulCharacter, 2},
        {"other control character",
         "[Sys]\nk=a\x01"
         "b\n",
         P::ControlCharacter, 2},
        {"neither UTF-8 nor GBK", "[Sys]\nk=1\n\x80\xFF\n", P::BadEncoding, 3},
        {"UTF-8 cut inside a character", "[Sys]\nNotice=欢迎\xE5\x85", P::TruncatedUtf8, 2},
        {"UTF-16 with an odd byte", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0\x01", 17), P::OddUtf16, 0},
        {"UTF-16 lone surrogate", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8\n\0", 18), P::BadUtf16, 2},
        {"cut inside a section header", "[Sys]\nk=1\n[Pri", P::TruncatedLine, 3},
        {"cut inside a key", "[Sys]\nk=1\nNoticeTo", P::TruncatedLine, 3},
        {"text without any setting", "hello\nworld\n", P::NoSettings, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString p = write(c.bytes, "bad.ini");
        IniFile ini(p);
        EXPECT_EQ(ini.load(), IniFile::Status::Unreadable);
        EXPECT_EQ(ini.problem(), c.problem);
        EXPECT_EQ(ini.problemLine(), c.line);
        EXPECT_TRUE(ini.errorString().contains(p));
        EXPECT_FALSE(ini.contains("Sys", "k"));
        ini.setValue("Sys", "k", "2");
        EXPECT_FALSE(ini.save());
        EXPECT_EQ(readAll(p), c.bytes);
    }

    // The final line end often separates damage from looseness: a word without '=' is a stray line
    // if a line end follows, but counts as cut off when the file stops there. Likewise comments
    // alone are accepted, while other text without a setting is not.
    const struct {
        const char *label;
        QByteArray bytes;
    } intact[] = {
        {"last key without a line end", "[Sys]\nk=1"},
        {"last line a comment without a line end", "[Sys]\nk=1\n; end"},
        {"stray line between keys", "[Sys]\nstray\nk=1\n"},
        {"comments only", "; nothing set yet\n# nor here\n"},
        {"tabs and CRLF", "[Sys]\r\n\tk=1\r\n"},
        {"UTF-16 with a pair", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x3D\xD8\x00\xDE\n\0", 20)},
    };
    for (const auto &c : intact) {
        SCOPED_TRACE(c.label);
        IniFile ini(write(c.bytes, "good.ini"));
        EXPECT_EQ(ini.load(), IniFile::Status::Loaded) << ini.errorString().toStdString();
        EXPECT_EQ(ini.problem(), IniFile::Problem::None);
    }
}

TEST_F(IniFileTest, OversizeFileIsRefusedAndNeverOverwritten)
{
    const QString p = path("big.ini");
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() extends the file with zero bytes, yet the problem is TooLarge and not
        // NulCharacter, so the size is judged before the content.
        ASSERT_TRUE(f.resize(IniFile::MaxFileSize + 1));
    }
    IniFile ini(p);
    EXPECT_EQ(ini.load(), IniFile::Status::Unreadable);
    EXPECT_EQ(ini.problem(), IniFile::Problem::TooLarge);
    EXPECT_EQ(ini.readInt("Sys", "k", 5), 5);
    ini.setValue("Sys", "k", "1");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(QFileInfo(p).size(), IniFile::MaxFileSize + 1);
}

TEST_F(IniFileTest, UnwritableLocationsFailTheSave)
{
    // Tests may run as root, which ignores permission bits; these paths fail for every user.
    write("not a folder", "plainfile");
    // One parent folder is missing and the other is a regular file; save() is expected to fail
    // rather than create the folder.
    const QString paths[] = {path("missing-folder/vtqd.ini"), path("plainfile/vtqd.ini")};
    for (const QString &p : paths) {
        IniFile ini(p);
        ini.load();
        ini.setValue("Sys", "k", "1");
        EXPECT_FALSE(ini.save()) << p.toStdString();
        EXPECT_FALSE(ini.errorString().isEmpty());
    }
    EXPECT_EQ(readAll(path("plainfile")), QByteArray("not a folder"));

    QDir(dir.path()).mkdir("folder.ini");
    IniFile asDir(path("folder.ini"));
    EXPECT_EQ(asDir.load(), IniFile::Status::Unreadable);
    EXPECT_EQ(asDir.problem(), IniFile::Problem::Folder);
    EXPECT_FALSE(asDir.save());
}

}  // namespace
