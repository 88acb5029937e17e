/*
 * Checks the desk's settings store against a real vtqd.ini and key file in a temporary folder. A
 * typical test writes an ini, reads it with ReadSysSetIni, changes members, saves them and reads
 * the result into a second store, so that what is compared comes from disk. Desk settings, the SMS
 * account, deployment settings and the [system] section each have a write call of their own, but
 * WriteSysSetIni also protects plain passwords that it finds. Passwords are stored as enc1: text
 * that depends on the key file, so the ini and its key have to stay together.
 */
#include "settings/secretbox.h"
#include "settings/uglobalvar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/stat.h>

namespace {

QString dataFile(const QString &name)
{
    return QStringLiteral(TALLYO_TEST_DATA_DIR "/desk-settings/") + name;
}

QByteArray readAll(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &p, const QByteArray &bytes)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class SettingsTest : public ::testing::Test {
protected:
    QString ini() const { return dir.filePath(QStringLiteral("vtqd.ini")); }
    // The folders config and tallyo are not made by the fixture; they have to appear when a key is
    // first needed.
    QString keyFile() const { return dir.filePath(QStringLiteral("config/tallyo/vtqd.key")); }

    // Points the key at the test's own folder before anything is read or written, because reading
    // a protected value and saving one both need it.
    UGlobalvar store() const
    {
        UGlobalvar g;
        g.setKeyFilePath(keyFile());
        return g;
    }

    // Reads through a new store, so values left in the memory of the writing one cannot hide a
    // failed save. It expects the ini to exist, since ReadSysSetIni returns false without one.
    UGlobalvar readBack() const
    {
        UGlobalvar g = store();
        EXPECT_TRUE(g.ReadSysSetIni(dir.path()));
        return g;
    }

    QTemporaryDir dir;
};

using Getter = QVariant (*)(const UGlobalvar &);

struct ReadCase {
    const char *file;  // nullptr: no file; "@name": a fixture file
    Getter get;
    QVariant expected;
};

// The lambda captures nothing and therefore converts to the plain function pointer Getter;
// QVariant lets fields of different types share one table.
#define FIELD(name) [](const UGlobalvar &g) { return QVariant::fromValue(g.name); }

TEST_F(SettingsTest, ReadTable)
{
    const QString smile = QStringLiteral("😀");
    // 126 letters put the emoji at units 127 and 128, across the cap of 127, so the expected text
    // ends after the letters. The array has to outlive the table, which keeps a pointer into it.
    const QByteArray longTemplate =
        "[Sms]\nSmsTemplate=" + QByteArray(126, 'a') + smile.toUtf8() + QByteArray(72, 'b') + "\n";
    // An absent key and an empty one can differ: PlaySound is true when absent but false when
    // empty, since it takes the exact text true to turn it on. AutoPrint works the other way
    // round, where a value other than the exact text false means true. For numbers an empty value
    // takes the default, so PaperWidth= gives 85, while abc gives 0.
    const ReadCase cases[] = {
        // No file: nothing is read, every setting keeps its start value.
        {nullptr, FIELD(SignWay), 0},
        {nullptr, FIELD(PlaySound), false},
        {nullptr, FIELD(IsShowScreen), false},
        {nullptr, FIELD(PaperWidth), 0},
        {nullptr, FIELD(SmsTemplate), QString()},
        {nullptr, FIELD(Notice), QString()},
        {nullptr, FIELD(SmsSerialNumber), QString()},
        // An empty file: the defaults.
        {"", FIELD(AutoPrint), false},
        {"", FIELD(PlaySound), true},
        {"", FIELD(PrintImg), false},
        {"", FIELD(Notice), QStringLiteral("欢迎您的光临！")},
        {"", FIELD(NoticeTop), 30},
        {"", FIELD(printType), 1},
        {"", FIELD(PaperHeight), 100},
        {"", FIELD(SmsSerialNumber), QStringLiteral("smsserial")},
        {"", FIELD(SmsPassword), QString()},
        {"", FIELD(printContact), UGlobalvar::servicePhone()},
        {"", FIELD(EmpNoFontColor), 16777201},
        {"", FIELD(VoinceTemplate), QStringLiteral("尊敬的{Name}您好，活动签到成功")},
        // Flags: not-false and true-only rules, exact and case-sensitive.
        {"[Print]\nAutoPrint=yes\n", FIELD(AutoPrint), true},
        {"[Print]\nAutoPrint=\n", FIELD(AutoPrint), true},
        {"[Print]\nAutoPrint=FALSE\n", FIELD(AutoPrint), true},
        {"[Print]\nAutoPrint=false\n", FIELD(AutoPrint), false},
        {"[Sys]\nPlaySound=yes\n", FIELD(PlaySound), false},
        {"[Sys]\nPlaySound=True\n", FIELD(PlaySound), false},
        {"[Sys]\nPlaySound=\n", FIELD(PlaySound), false},
        {"[Sys]\nPlaySound=true\n", FIELD(PlaySound), true},
        // Names ignore case; an empty text value stays empty; keys live in their own section.
        {"[Print]\nprintTitle=\n", FIELD(PrintTitle), QString()},
        {"[print]\nPRINTTITLE=会议\n", FIELD(PrintTitle), QStringLiteral("会议")},
        {"[sys]\nSignWay=1\n", FIELD(SignWay), 1},
        {"[Sys]\nPrintTitle=wrong section\n", FIELD(PrintTitle), QStringLiteral("Vanto软件")},
        // Integers.
        {"[Print]\nPaperWidth=55zz\n", FIELD(PaperWidth), 55},
        {"[Print]\nPaperWidth=abc\n", FIELD(PaperWidth), 0},
        {"[Print]\nPaperWidth=\n", FIELD(PaperWidth), 85},
        {"[Print]\nPaperWidth=-3\n", FIELD(PaperWidth), -3},
        // Caps: 31 for texts, 127 for the long texts, never splitting a surrogate pair.
        {longTemplate.constData(), FIELD(SmsTemplate), QString(126, QLatin1Char('a'))},
        {"[Sms]\nSmsSerialNumber=0123456789012345678901234567890123456789\n", FIELD(SmsSerialNumber),
         QStringLiteral("0123456789012345678901234567890")},
        // Quotes and blanks.
        {"[Print]\n   PrintTitle  =  \" 会议 \"  \n", FIELD(PrintTitle), QStringLiteral(" 会议 ")},
        {"[Print]\nPrintTitle='x\"\n", FIELD(PrintTitle), QStringLiteral("'x\"")},
        // Notice line breaks.
        {"[Sys]\nNotice=欢迎<#10>光临\n", FIELD(Notice), QStringLiteral("欢迎\r\n光临")},
        // Other encodings.
        {"@utf16le.ini", FIELD(Notice), QStringLiteral("欢迎\r\n光临") + smile},
        {"@utf16le.ini", FIELD(PlaySound), true},
        {"@utf16le.ini", FIELD(PrintTitle), QStringLiteral("会议签到")},
        {"@cp936.ini", FIELD(PrintTitle), QStringLiteral("会议签到")},
        {"@cp936.ini", FIELD(printFootNOte), QStringLiteral("欢迎再次光临！")},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "<no file>");
        // The previous case's file must go first: QFile::copy does not replace an existing file,
        // and the cases with a null pointer need none to be there.
        QFile::remove(ini());
        // An empty string has no '@' and takes the second branch, which creates an empty file;
        // that differs from nullptr, where no file is made.
        if (c.file && c.file[0] == '@') {
            ASSERT_TRUE(QFile::copy(dataFile(QString::fromUtf8(c.file + 1)), ini()));
        } else if (c.file) {
            writeFile(ini(), QByteArray(c.file));
        }
        UGlobalvar g = store();
        EXPECT_EQ(g.ReadSysSetIni(dir.path()), c.file != nullptr);
        EXPECT_EQ(c.get(g), c.expected);
    }
}

TEST(SettingsColour, WindowsColourValue)
{
    // Red sits in the lowest byte: 16777201 is 0xFFFFF1, so red is 0xF1 = 241 and green and blue
    // are 255.
    EXPECT_EQ(UGlobalvar::toColor(16777201), QColor(241, 255, 255));
    EXPECT_EQ(UGlobalvar::toColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(UGlobalvar::toColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(UGlobalvar::fromColor(QColor(241, 255, 255)), 16777201);
}

TEST_F(SettingsTest, NoticeRoundTrip)
{
    writeFile(ini(), "[Sys]\nNotice=欢迎<#10>光临\n");
    UGlobalvar g = readBack();
    ASSERT_EQ(g.Notice, QStringLiteral("欢迎\r\n光临"));
    ASSERT_TRUE(g.WriteSysSetIni(dir.path()));
    EXPECT_TRUE(readAll(ini()).contains("Notice=欢迎<#10>光临\n"));

    // A lone LF, a lone CR and a CRLF pair each become one mark; a pair taken as two breaks would
    // put two marks between c and d. Reading turns marks into CRLF, so the text comes back with
    // uniform breaks rather than its original ones.
    g.Notice = QStringLiteral("a\nb\rc\r\nd");
    ASSERT_TRUE(g.WriteSysSetIni(dir.path()));
    EXPECT_TRUE(readAll(ini()).contains("Notice=a<#10>b<#10>c<#10>d\n"));
    EXPECT_EQ(readBack().Notice, QStringLiteral("a\r\nb\r\nc\r\nd"));
}

TEST_F(SettingsTest, LineBreakInATextInjectsNoKey)
{
    writeFile(ini(), "");
    UGlobalvar g = readBack();
    g.PlaySound = false;
    // These three texts have no mark for a line break, unlike Notice, so they are cut at the first
    // one. PlaySound was set to false above, so an injected line would show as true after reading
    // back.
    g.SmsTemplate = QStringLiteral("a\nPlaySound=true");
    g.VoinceTemplate = QStringLiteral("v\r\n[Sms]");
    g.PrintTitle = QStringLiteral("t\rSignWay=1");
    ASSERT_TRUE(g.WriteSysSetIni(dir.path()));

    const UGlobalvar r = readBack();
    EXPECT_EQ(r.SmsTemplate, QStringLiteral("a"));
    EXPECT_EQ(r.VoinceTemplate, QStringLiteral("v"));
    EXPECT_EQ(r.PrintTitle, QStringLiteral("t"));
    EXPECT_FALSE(r.PlaySound);
    EXPECT_EQ(r.SignWay, 0);
}

TEST_F(SettingsTest, SaveKeepsCommentsSpellingAndUnrelatedSections)
{
    // The file spells ShowGroupNO and printTitle in its own way and holds a [system] section
    // beside [sys]; a save has to match names without regard to case and yet keep the two sections
    // apart.
    writeFile(ini(), "; set up by the installer\n[sys]\nShowGroupNO=false\nButtonWidth=75\n\n"
                     "[Print]\nprintTitle=old\n\n[system]\nNode Id=china\n[Deploy]\nNodeAddress=db1\n");
    UGlobalvar g = readBack();
    g.ButtonWidth = 90;
    g.ShowGroupNo = true;
    g.PrintTitle = QStringLiteral("新标题");
    ASSERT_TRUE(g.WriteSysSetIni(dir.path()));

    const QByteArray text = readAll(ini());
    EXPECT_TRUE(text.startsWith("; set up by the installer\n[sys]\nShowGroupNO=true\nButtonWidth=90\n"));
    EXPECT_TRUE(text.contains("\n[Print]\nprintTitle=新标题\n"));
    EXPECT_TRUE(text.contains("\n[system]\nNode Id=china\n[Deploy]\nNodeAddress=db1\n"));
    // A second ButtonWidth or a second [Sys] would mean that the save added instead of replacing;
    // a reader that takes the first match would then keep the old value.
    EXPECT_EQ(text.count("ButtonWidth"), 1);
    EXPECT_EQ(text.count("[Sys]") + text.count("[sys]"), 1);

    const UGlobalvar r = readBack();
    EXPECT_EQ(r.ButtonWidth, 90);
    EXPECT_TRUE(r.ShowGroupNo);
    EXPECT_EQ(r.PrintTitle, QStringLiteral("新标题"));
    EXPECT_EQ(r.NodeAddress, QStringLiteral("db1"));
}

TEST_F(SettingsTest, EveryWrittenKeyReadsBack)
{
    writeFile(ini(), "");
    UGlobalvar g = readBack();
    // Several values are chosen away from the defaults, such as PlaySound false where an empty
    // file gives true; a setting that was not written would otherwise come back right by chance.
    g.AutoPrint = true;
    g.PrintImg = true;
    g.PlaySound = false;
    g.SignWay = 1;
    g.NoticeFontColor = 255;
    g.RecTop = -20;
    g.QRorBarCode = 1;
    g.printFootNOte = QStringLiteral("再见");
    ASSERT_TRUE(g.WriteSysSetIni(dir.path()));
    const UGlobalvar r = readBack();
    EXPECT_TRUE(r.AutoPrint);
    EXPECT_TRUE(r.PrintImg);
    EXPECT_FALSE(r.PlaySound);
    EXPECT_EQ(r.SignWay, 1);
    EXPECT_EQ(r.NoticeFontColor, 255);
    EXPECT_EQ(r.RecTop, -20);
    EXPECT_EQ(r.QRorBarCode, 1);
    EXPECT_EQ(r.printFootNOte, QStringLiteral("再见"));

    // The main save leaves the SMS account alone.
    EXPECT_FALSE(readAll(ini()).contains("SmsSerialNumber"));
    EXPECT_FALSE(readAll(ini()).contains("SmsPassword"));
}

TEST_F(SettingsTest, ShippedFileHoldsTheDefaults)
{
    QTemporaryDir a, b, shipped;
    writeFile(QDir(a.path()).filePath("vtqd.ini"), "");
    ASSERT_TRUE(UGlobalvar::InstallDefaultIni(shipped.path()));
    const QString shippedIni = QDir(shipped.path()).filePath("vtqd.ini");
    EXPECT_EQ(readAll(shippedIni), readAll(QStringLiteral(TALLYO_TEST_DATA_DIR "/../../desk/resources/vtqd.ini")));

    UGlobalvar fromEmpty = store(), fromShipped = store();
    ASSERT_TRUE(fromEmpty.ReadSysSetIni(a.path()));
    ASSERT_TRUE(fromShipped.ReadSysSetIni(shipped.path()));
    EXPECT_EQ(fromShipped.SmsSerialNumber, fromEmpty.SmsSerialNumber);
    EXPECT_EQ(fromShipped.NodeAddress, QStringLiteral("local"));
    // Writing both stores from scratch compares every key of Print and Sys and the SMS template.
    QFile::remove(QDir(a.path()).filePath("vtqd.ini"));
    ASSERT_TRUE(fromEmpty.WriteSysSetIni(a.path()));
    // The two stores come from an empty file and from the shipped one, so equal output means that
    // the shipped values are the built-in defaults for what this call writes.
    ASSERT_TRUE(fromShipped.WriteSysSetIni(b.path()));
    EXPECT_EQ(readAll(QDir(a.path()).filePath("vtqd.ini")), readAll(QDir(b.path()).filePath("vtqd.ini")));

    // An existing file is never replaced.
    writeFile(shippedIni, "[Sys]\nSignWay=1\n");
    ASSERT_TRUE(UGlobalvar::InstallDefaultIni(shipped.path()));
    EXPECT_EQ(readAll(shippedIni), QByteArray("[Sys]\nSignWay=1\n"));
}

TEST_F(SettingsTest, SmsPasswordIsStoredProtected)
{
    // This is 31 UTF-16 units, exactly the cap, but 35 bytes in UTF-8, since the two Chinese
    // characters take three bytes each; a cap counted in bytes would cut it.
    const QString pw31 = QStringLiteral("Pw-密码-0123456789abcdefghijklmno");
    ASSERT_EQ(pw31.size(), 31);
    UGlobalvar g = store();
    g.SmsSerialNumber = QStringLiteral("acct");
    g.SmsPassword = pw31;
    ASSERT_TRUE(g.WriteSmsAccount(dir.path())) << g.lastError().toStdString();

    const QByteArray text = readAll(ini());
    EXPECT_TRUE(text.contains("SmsSerialNumber=acct\n"));
    EXPECT_TRUE(text.contains("SmsPassword=enc1:"));
    EXPECT_FALSE(text.contains("Pw-"));
    EXPECT_FALSE(text.contains(pw31.toUtf8().toBase64()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UGlobalvar r = readBack();
    EXPECT_EQ(r.SmsPassword, pw31);
    EXPECT_TRUE(r.lastError().isEmpty());

    // Two saves of the same password differ (fresh nonce), and both read back.
    const QByteArray first = text;
    ASSERT_TRUE(g.WriteSmsAccount(dir.path()));
    EXPECT_NE(readAll(ini()), first);
    EXPECT_EQ(readBack().SmsPassword, pw31);

    // The cap applies to the password itself.
    g.SmsPassword = QString(40, QLatin1Char('p'));
    // The cap cuts 40 letters to 31 before they are encrypted. The stored text is longer than that
    // and must be read whole, or it could not be decrypted.
    ASSERT_TRUE(g.WriteSmsAccount(dir.path()));
    EXPECT_EQ(readBack().SmsPassword, QString(31, QLatin1Char('p')));

    // An empty password needs no key and stays empty.
    g.SmsPassword.clear();
    ASSERT_TRUE(g.WriteSmsAccount(dir.path()));
    EXPECT_TRUE(readAll(ini()).contains("SmsPassword=\n"));
}

TEST_F(SettingsTest, LegacyPlainPasswordIsRead)
{
    // Text without the enc1: mark is taken as the password itself. Reading it makes no key, as the
    // last check shows.
    writeFile(ini(), "[Sms]\nSmsPassword=oldplain\n");
    UGlobalvar g = readBack();
    EXPECT_EQ(g.SmsPassword, QStringLiteral("oldplain"));
    EXPECT_TRUE(g.lastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
}

TEST_F(SettingsTest, AnyWriteProtectsLegacyPlainPasswords)
{
    // The three plain passwords share the ending -plain, so a single search after the save covers
    // them. The save used here is the one for desk settings, which does not add an SMS account to
    // a file without one.
    writeFile(ini(), "; kept\n[Sms]\nSmsPassword=sms-plain\n[Deploy]\ndbpassword=db-plain\n"
                     "TetheringPassword=pair-plain\nDbUser=u1\n");
    UGlobalvar g = readBack();
    ASSERT_TRUE(g.WriteSysSetIni(dir.path())) << g.lastError().toStdString();
    const QByteArray text = readAll(ini());
    EXPECT_FALSE(text.contains("-plain")) << text.constData();
    EXPECT_TRUE(text.startsWith("; kept\n[Sms]\nSmsPassword=enc1:"));
    EXPECT_TRUE(text.contains("dbpassword=enc1:"));
    EXPECT_TRUE(text.contains("DbUser=u1\n"));
    const UGlobalvar r = readBack();
    EXPECT_EQ(r.SmsPassword, QStringLiteral("sms-plain"));
    EXPECT_EQ(r.DbPassword, QStringLiteral("db-plain"));
    EXPECT_EQ(r.TetheringPassword, QStringLiteral("pair-plain"));
    EXPECT_TRUE(r.lastError().isEmpty()) << r.lastError().toStdString();
}

TEST_F(SettingsTest, UnreadableSecretGivesEmptyAndAnError)
{
    const QString secret = QStringLiteral("TopSecret42");
    UGlobalvar g = store();
    g.SmsSerialNumber = QStringLiteral("acct");
    g.SmsPassword = secret;
    ASSERT_TRUE(g.WriteSmsAccount(dir.path()));
    ASSERT_TRUE(g.WriteDeploySetting(dir.path(), "DbPassword", secret));
    // Kept so that the right key can be put back after the loop has tried wrong ones.
    const QByteArray goodKey = readAll(keyFile());

    const struct {
        const char *label;
        QByteArray key;  // empty: no key file
    } keys[] = {
        {"missing key file", {}},
        {"foreign key", QByteArray(SecretBox::KeySize, '\x5A')},
        {"not a key", QByteArray("short")},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.label);
        QFile::remove(keyFile());
        if (!k.key.isEmpty()) writeFile(keyFile(), k.key);
        UGlobalvar r = store();
        // A password that cannot be decrypted does not fail the load: the account name is still
        // read, the password stays empty and lastError() names the setting without its content.
        EXPECT_TRUE(r.ReadSysSetIni(dir.path()));
        EXPECT_TRUE(r.SmsPassword.isEmpty());
        EXPECT_TRUE(r.DbPassword.isEmpty());
        EXPECT_TRUE(r.lastError().contains(QStringLiteral("SmsPassword")));
        EXPECT_TRUE(r.lastError().contains(QStringLiteral("DbPassword")));
        EXPECT_FALSE(r.lastError().contains(secret));
        EXPECT_EQ(r.SmsSerialNumber, QStringLiteral("acct"));
    }

    // A damaged value, or a protected value moved to another key, does not decrypt either.
    QFile::remove(keyFile());
    writeFile(keyFile(), goodKey);
    {
        QByteArray text = readAll(ini());
        // SmsPassword=enc1: has 17 characters, so + 20 is the fourth character of the protected
        // text. The swap yields a letter different from the one found, so the text changes but
        // keeps its form.
        const qsizetype at = text.indexOf("SmsPassword=enc1:") + 20;
        text[at] = text[at] == 'A' ? 'B' : 'A';
        writeFile(ini(), text);
        UGlobalvar r = store();
        r.ReadSysSetIni(dir.path());
        EXPECT_TRUE(r.SmsPassword.isEmpty());
        EXPECT_FALSE(r.lastError().isEmpty());
        // The damage stays with one setting; the other password is protected on its own.
        EXPECT_EQ(r.DbPassword, secret);
    }
    {
        QByteArray text = readAll(ini());
        const qsizetype db = text.indexOf("DbPassword=") + 11;
        // Takes the protected text between '=' and the line end; DbPassword= has 11 characters.
        // Under TetheringPassword the same text must fail even with the same key, so a protected
        // value belongs to its setting's name.
        const QByteArray dbValue = text.mid(db, text.indexOf('\n', db) - db);
        writeFile(ini(), "[Deploy]\nTetheringPassword=" + dbValue + "\n[Sms]\nSmsPassword=enc1:!!notbase64\n");
        UGlobalvar r = store();
        r.ReadSysSetIni(dir.path());
        EXPECT_TRUE(r.TetheringPassword.isEmpty());
        EXPECT_TRUE(r.SmsPassword.isEmpty());
        EXPECT_TRUE(r.lastError().contains(QStringLiteral("TetheringPassword")));
    }
}

TEST_F(SettingsTest, DeploymentSettings)
{
    // Defaults hold with no file at all, while the desk settings stay zero.
    UGlobalvar none = store();
    EXPECT_FALSE(none.ReadSysSetIni(dir.path()));
    EXPECT_EQ(none.NodeAddress, QStringLiteral("local"));
    EXPECT_EQ(none.DbUser, QStringLiteral("admin"));
    EXPECT_EQ(none.DbPassword, QString());
    EXPECT_EQ(none.DbSslMode, QStringLiteral("prefer"));
    EXPECT_EQ(none.ShortUrlAppKey, QStringLiteral("7315960428"));
    EXPECT_EQ(none.PasswordScrambleKey, QStringLiteral("qe#&905tgk"));
    EXPECT_EQ(none.TransferKey, QStringLiteral("m47p@9r1k^3-6wq50h&=qz"));
    EXPECT_EQ(none.SmsGatewayHost, QString());
    EXPECT_EQ(none.IdCardLibrary, QStringLiteral("SynIDCardAPI"));
    EXPECT_EQ(none.deployInt("PairPort", 27350), 27350);
    EXPECT_EQ(none.FontSize, 0);

    // An empty TransferKey or IdCardLibrary gives its default, whereas an empty desk text such as
    // PrintTitle stays empty. PairPort=0 is a value and is not replaced by the default.
    writeFile(ini(), "[deploy]\nnodeaddress = db.example:5433\nDbUser=tallyo\nTransferKey=\n"
                     "SmsGatewayHost=sms.example\nPairPort=0\nQrExportFolder=\"/srv/qr\"\nIdCardLibrary=\n");
    const UGlobalvar g = readBack();
    EXPECT_EQ(g.NodeAddress, QStringLiteral("db.example:5433"));
    EXPECT_EQ(g.DbUser, QStringLiteral("tallyo"));
    EXPECT_EQ(g.TransferKey, QStringLiteral("m47p@9r1k^3-6wq50h&=qz"));
    EXPECT_EQ(g.SmsGatewayHost, QStringLiteral("sms.example"));
    EXPECT_EQ(g.IdCardLibrary, QStringLiteral("SynIDCardAPI"));  // empty means the default
    EXPECT_EQ(g.deployInt("pairport", 27350), 0);
    EXPECT_EQ(g.deployString("QrExportFolder", "wximage"), QStringLiteral("/srv/qr"));
    EXPECT_EQ(g.deployString("Missing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(g.deployString("DBUSER"), QStringLiteral("tallyo"));
    // The file exists, so the desk settings take their defaults.
    EXPECT_EQ(g.FontSize, 12);
}

TEST_F(SettingsTest, DeploymentPasswordsAreStoredProtected)
{
    // The file's own spelling of a key is kept; the protected value must still read back.
    writeFile(ini(), "[deploy]\ndbpassword=legacy\n");
    EXPECT_EQ(readBack().DbPassword, QStringLiteral("legacy"));
    UGlobalvar g = store();
    // The name decides whether a value is protected: both passwords are encrypted, while
    // NodeAddress is written as it is.
    ASSERT_TRUE(g.WriteDeploySetting(dir.path(), "DbPassword", "db-pass-1"));
    ASSERT_TRUE(g.WriteDeploySetting(dir.path(), "TetheringPassword", "pair-pass-2"));
    ASSERT_TRUE(g.WriteDeploySetting(dir.path(), "NodeAddress", "10.0.0.5"));
    // The call also updates the store's own member, so no new read is needed.
    EXPECT_EQ(g.DbPassword, QStringLiteral("db-pass-1"));

    const QByteArray text = readAll(ini());
    EXPECT_FALSE(text.contains("db-pass"));
    EXPECT_FALSE(text.contains("pair-pass"));
    EXPECT_TRUE(text.contains("NodeAddress=10.0.0.5\n"));
    EXPECT_TRUE(text.contains("dbpassword=enc1:"));
    const UGlobalvar r = readBack();
    EXPECT_EQ(r.DbPassword, QStringLiteral("db-pass-1"));
    EXPECT_EQ(r.TetheringPassword, QStringLiteral("pair-pass-2"));
    EXPECT_EQ(r.NodeAddress, QStringLiteral("10.0.0.5"));

    EXPECT_FALSE(g.WriteDeploySetting(dir.path(), "bad=name", "x"));
}

TEST_F(SettingsTest, FailedWritesReturnFalseAndKeepTheStore)
{
    writeFile(dir.filePath("plainfile"), "x");
    const QString unwritable[] = {dir.filePath("no-such-folder"), dir.filePath("plainfile")};
    for (const QString &d : unwritable) {
        SCOPED_TRACE(d.toStdString());
        UGlobalvar g = store();
        g.ButtonWidth = 90;
        g.SmsPassword = QStringLiteral("pw");
        EXPECT_FALSE(g.WriteSysSetIni(d));
        EXPECT_FALSE(g.lastError().isEmpty());
        EXPECT_EQ(g.ButtonWidth, 90);
        EXPECT_FALSE(g.WriteSmsAccount(d));
        EXPECT_FALSE(g.WriteSystemSection(d, "n", 5882, 5881, 80, "china", "dizozedoz", "33"));
        EXPECT_FALSE(g.WriteDeploySetting(d, "NodeAddress", "h"));
        // The store takes the new value even though the file could not be written.
        EXPECT_EQ(g.NodeAddress, QStringLiteral("h"));
        EXPECT_FALSE(UGlobalvar::InstallDefaultIni(d));
    }

    // With no place for the key, the SMS account is not written at all, so no plain password lands.
    writeFile(ini(), "[Sms]\nSmsSerialNumber=old\n");
    UGlobalvar g;
    // The key would lie below a regular file, so it cannot be created, while the ini's folder is
    // writable; the failure therefore comes from the key. The old SmsSerialNumber must stay as
    // well: the account is written as a whole or not at all.
    g.setKeyFilePath(dir.filePath("plainfile/vtqd.key"));
    g.SmsSerialNumber = QStringLiteral("new");
    g.SmsPassword = QStringLiteral("pw-never-plain");
    EXPECT_FALSE(g.WriteSmsAccount(dir.path()));
    EXPECT_EQ(readAll(ini()), QByteArray("[Sms]\nSmsSerialNumber=old\n"));
}

TEST_F(SettingsTest, SystemSectionIsWrittenInOrder)
{
    UGlobalvar g = store();
    // The call passes the message port before the task port, 5882 then 5881. The comparison covers
    // the whole file, so the order and spelling of the keys are fixed too.
    ASSERT_TRUE(g.WriteSystemSection(dir.path(), "192.168.1.9", 5882, 5881, 80, "china", "dizozedoz", "33"));
    EXPECT_EQ(readAll(ini()),
              QByteArray("[system]\nNode Server Address=192.168.1.9\nMessage Port=5882\nTask Port=5881\n"
                         "Web Port=80\nNode Id=china\nDatabase Id=dizozedoz\nProvince List=33\n"));
    // Start-up does not take the connection from this section.
    EXPECT_EQ(readBack().NodeAddress, QStringLiteral("local"));
}

}  // namespace
