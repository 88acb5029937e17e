/*
 * Moves the desk's settings between the ini file and the members of one store object, driven by
 * two tables that pair a key with its default and its member. A read clears the findings of the
 * last one, loads the file and passes its values through readFrom and then readDeploy, with
 * secrets decrypted by a SecretBox on the way. A write loads the file afresh in openForWrite,
 * changes keys in that copy and ends in saveFile, so a return before saveFile leaves the file
 * alone. Reads and writes describe what fails in m_lastError.
 */
#include "settings/uglobalvar.h"

#include "settings/inifile.h"
#include "settings/secretbox.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <variant>

// The shipped default file is compiled in; the static library needs its resources registered by hand.
static void initSettingsResources()
{
    // The macro declares a function with global linkage, so it has to be used outside any
    // namespace. That is why this helper stands before the unnamed namespace instead of in it.
    Q_INIT_RESOURCE(tallyo_settings);
}

namespace {

constexpr const char *ServicePhone = "400-000-0000";
// The two caps apply when values are read; a Secret is held to TextCap after it has been
// decrypted.
constexpr int TextCap = 31;
constexpr int LongTextCap = 127;
// Stands for a line break inside a notice, because a value has to fit on one line of the file.
// readFrom turns it into "\r\n" and WriteSysSetIni turns it back.
constexpr const char *NoticeBreak = "<#10>";

// Chooses the conversion in readFrom and WriteSysSetIni. The two flag kinds part ways on text that
// is neither word: "yes" is true for FlagNotFalse and false for FlagTrueOnly. The comparison is
// case-sensitive, so "False" counts as true for FlagNotFalse. Colour shares the code of Int in
// both directions.
enum class Kind { Text, LongText, Notice, Int, Colour, FlagNotFalse, FlagTrueOnly, Secret };

using Member = std::variant<QString UGlobalvar::*, int UGlobalvar::*, bool UGlobalvar::*>;

// One row ties a key to its member. The kind must agree with the member's type: QString for Text,
// LongText, Notice and Secret, int for Int and Colour, bool for the flags. A row that breaks this
// still compiles, but std::get throws std::bad_variant_access when the row is reached. A new
// setting needs a member and a row here, and no code unless it needs a new kind.
struct Entry {
    const char *section;
    const char *key;
    Kind kind;
    const char *def;  // UTF-8 text as it would stand in the file
    Member member;
};

using G = UGlobalvar;

// Every key of the file, in reading order.
const Entry kEntries[] = {
    {"Sms", "SmsSerialNumber", Kind::Text, "smsserial", &G::SmsSerialNumber},
    {"Sms", "SmsPassword", Kind::Secret, "", &G::SmsPassword},
    {"Sms", "SmsTemplate", Kind::LongText, "您已经签到成功！", &G::SmsTemplate},
    {"Print", "AutoPrint", Kind::FlagNotFalse, "false", &G::AutoPrint},
    {"Print", "printType", Kind::Int, "1", &G::printType},
    {"Print", "cardprinter", Kind::Int, "0", &G::cardprinter},
    {"Sys", "SignWay", Kind::Int, "0", &G::SignWay},
    {"Print", "PrintTitle", Kind::Text, "Vanto软件", &G::PrintTitle},
    {"Print", "printFootNOte", Kind::Text, "欢迎再次光临！", &G::printFootNOte},
    {"Print", "printNumber", Kind::Int, "1", &G::printNumber},
    {"Print", "printContact", Kind::Text, ServicePhone, &G::printContact},
    {"Print", "PaperWidth", Kind::Int, "85", &G::PaperWidth},
    {"Print", "PaperHeight", Kind::Int, "100", &G::PaperHeight},
    {"Sys", "FontSize", Kind::Int, "12", &G::FontSize},
    {"Sys", "PrintCard", Kind::FlagNotFalse, "false", &G::PrintCard},
    {"Sys", "PrintTicket", Kind::FlagNotFalse, "false", &G::PrintTicket},
    {"Sys", "PlaySound", Kind::FlagTrueOnly, "true", &G::PlaySound},
    {"Sys", "PrintImg", Kind::FlagTrueOnly, "false", &G::PrintImg},
    {"Sys", "SmsNotice", Kind::FlagTrueOnly, "true", &G::SmsNotice},
    {"Sys", "deptotal", Kind::FlagTrueOnly, "true", &G::deptotal},
    {"Sys", "IsShowScreen", Kind::FlagTrueOnly, "true", &G::IsShowScreen},
    {"Sys", "Notice", Kind::Notice, "欢迎您的光临！", &G::Notice},
    {"Sys", "NoticeLeft", Kind::Int, "50", &G::NoticeLeft},
    {"Sys", "NoticeTop", Kind::Int, "30", &G::NoticeTop},
    {"Sys", "ShowNoticeCenter", Kind::FlagTrueOnly, "true", &G::ShowNoticeCenter},
    {"Sys", "ShowEmpNo", Kind::FlagTrueOnly, "true", &G::ShowEmpNo},
    {"Sys", "EmpNoLeft", Kind::Int, "50", &G::EmpNoLeft},
    {"Sys", "EmpNoTop", Kind::Int, "50", &G::EmpNoTop},
    {"Sys", "ShowName", Kind::FlagTrueOnly, "true", &G::ShowName},
    {"Sys", "NameLeft", Kind::Int, "50", &G::NameLeft},
    {"Sys", "NameTop", Kind::Int, "50", &G::NameTop},
    {"Sys", "ShowMobile", Kind::FlagTrueOnly, "true", &G::ShowMobile},
    {"Sys", "MobileLeft", Kind::Int, "50", &G::MobileLeft},
    {"Sys", "MobileTop", Kind::Int, "50", &G::MobileTop},
    {"Sys", "ShowCompany", Kind::FlagTrueOnly, "true", &G::ShowCompany},
    {"Sys", "CompanyLeft", Kind::Int, "50", &G::CompanyLeft},
    {"Sys", "CompanyTop", Kind::Int, "50", &G::CompanyTop},
    {"Sys", "ShowJob", Kind::FlagTrueOnly, "true", &G::ShowJob},
    {"Sys", "JobLeft", Kind::Int, "50", &G::JobLeft},
    {"Sys", "JobTop", Kind::Int, "50", &G::JobTop},
    {"Sys", "ShowGroupNo", Kind::FlagTrueOnly, "true", &G::ShowGroupNo},
    {"Sys", "GroupNoLeft", Kind::Int, "50", &G::GroupNoLeft},
    {"Sys", "GroupNoTop", Kind::Int, "50", &G::GroupNoTop},
    {"Sys", "ShowIdNo", Kind::FlagTrueOnly, "true", &G::ShowIdNo},
    {"Sys", "IdNoLeft", Kind::Int, "50", &G::IdNoLeft},
    {"Sys", "IdNoTop", Kind::Int, "50", &G::IdNoTop},
    {"Sys", "NoticeFontSize", Kind::Int, "20", &G::NoticeFontSize},
    {"Sys", "NoticeFontColor", Kind::Colour, "16777201", &G::NoticeFontColor},
    {"Sys", "EmpNoFontSize", Kind::Int, "20", &G::EmpNoFontSize},
    {"Sys", "EmpNoFontColor", Kind::Colour, "16777201", &G::EmpNoFontColor},
    {"Sys", "IsWriteCamera", Kind::FlagTrueOnly, "true", &G::IsWriteCamera},
    {"Sys", "WriteFontSize", Kind::Int, "20", &G::WriteFontSize},
    {"Sys", "WriteFontColor", Kind::Colour, "16777201", &G::WriteFontColor},
    {"Sys", "WriteCamera", Kind::Int, "0", &G::WriteCamera},
    {"Sys", "VideoWidth", Kind::Int, "400", &G::VideoWidth},
    {"Sys", "VideoHeight", Kind::Int, "300", &G::VideoHeight},
    {"Sys", "VideoLeft", Kind::Int, "100", &G::VideoLeft},
    {"Sys", "VideoTop", Kind::Int, "100", &G::VideoTop},
    {"Sys", "ButtonWidth", Kind::Int, "75", &G::ButtonWidth},
    {"Sys", "ButtonHeight", Kind::Int, "55", &G::ButtonHeight},
    {"Sys", "TakeLeft", Kind::Int, "50", &G::TakeLeft},
    {"Sys", "TakeTop", Kind::Int, "100", &G::TakeTop},
    {"Sys", "SaveLeft", Kind::Int, "50", &G::SaveLeft},
    {"Sys", "SaveTop", Kind::Int, "400", &G::SaveTop},
    {"Sys", "ReTakeLeft", Kind::Int, "50", &G::ReTakeLeft},
    {"Sys", "ReTakeTop", Kind::Int, "200", &G::ReTakeTop},
    {"Sys", "ResignLeft", Kind::Int, "50", &G::ResignLeft},
    {"Sys", "ResignTop", Kind::Int, "300", &G::ResignTop},
    {"Sys", "RecWidth", Kind::Int, "800", &G::RecWidth},
    {"Sys", "RecHeight", Kind::Int, "800", &G::RecHeight},
    {"Sys", "RecLeft", Kind::Int, "100", &G::RecLeft},
    {"Sys", "RecTop", Kind::Int, "100", &G::RecTop},
    {"Sys", "QRorBarCode", Kind::Int, "0", &G::QRorBarCode},
    {"Sys", "gVoiceWay", Kind::Int, "0", &G::gVoiceWay},
    {"Sys", "VoinceTemplate", Kind::LongText, "尊敬的{Name}您好，活动签到成功", &G::VoinceTemplate},
};

// A deployment row needs neither section nor kind: the section is fixed and the members are
// strings. Whether a value is kept protected follows from its form when read and from its name
// when written.
struct DeployEntry {
    const char *key;
    const char *def;
    QString UGlobalvar::*member;
};

// Names listed here have a member; other names in the section are still kept, but only in
// m_deploy.
const DeployEntry kDeploy[] = {
    {"NodeAddress", "local", &G::NodeAddress},
    {"DbUser", "admin", &G::DbUser},
    {"DbPassword", "", &G::DbPassword},
    {"DbSslMode", "prefer", &G::DbSslMode},
    {"SmsGatewayHost", "", &G::SmsGatewayHost},
    {"ShortUrlHost", "", &G::ShortUrlHost},
    {"ShortUrlAppKey", "7315960428", &G::ShortUrlAppKey},
    {"CodePageBaseUrl", "", &G::CodePageBaseUrl},
    {"QrUploadServerAddress", "", &G::QrUploadServerAddress},
    {"QrUploadToken", "", &G::QrUploadToken},
    {"PasswordScrambleKey", "qe#&905tgk", &G::PasswordScrambleKey},
    {"TransferKey", "m47p@9r1k^3-6wq50h&=qz", &G::TransferKey},
    {"TetheringPassword", "", &G::TetheringPassword},
    {"IdCardLibrary", "SynIDCardAPI", &G::IdCardLibrary},
};

const QString kDeploySection = QStringLiteral("Deploy");

// Defaults contain Chinese text as UTF-8 bytes, which QLatin1String would turn into one wrong
// character per byte. Section and key names are plain ASCII, so they do go through QLatin1String.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Deployment values whose name ends in "Password" or "Token" are kept in the protected form.
bool isSecretKey(const QString &key)
{
    // Letter case is ignored because the name may come straight from the file, where "dbpassword"
    // means the same setting as "DbPassword".
    return key.endsWith(QLatin1String("Password"), Qt::CaseInsensitive) ||
           key.endsWith(QLatin1String("Token"), Qt::CaseInsensitive);
}

// Looks a name up without regard to case and returns a pointer into the static table, so the
// caller owns nothing. A null result means the name has no member, which is a normal case and not
// an error.
const DeployEntry *deployEntry(const QString &key)
{
    for (const DeployEntry &d : kDeploy)
        if (key.compare(QLatin1String(d.key), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

QString iniPath(const QString &dir)
{
    return QDir(dir).filePath(QLatin1String(UGlobalvar::FileName));
}

// Collects messages one per line: "a" followed by "b" gives "a\nb". Empty messages are dropped so
// that they leave no blank line.
void appendError(QString &errors, const QString &e)
{
    if (e.isEmpty()) return;
    if (!errors.isEmpty()) errors += QLatin1Char('\n');
    errors += e;
}

// The operator's words for a damaged settings file.
QString problemText(const IniFile &file)
{
    const int line = file.problemLine();
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a new Problem is added.
    switch (file.problem()) {
    case IniFile::Problem::None:
        break;
    case IniFile::Problem::Folder:
        return QStringLiteral("这是一个文件夹，不是设置文件");
    case IniFile::Problem::NotRegularFile:
        return QStringLiteral("这不是普通文件");
    case IniFile::Problem::TooLarge:
        return QStringLiteral("文件过大（超过 %1 字节），不是设置文件").arg(IniFile::MaxFileSize);
    case IniFile::Problem::CannotRead:
        return QStringLiteral("文件无法读取（%1）").arg(file.errorString());
    case IniFile::Problem::OddUtf16:
        return QStringLiteral("UTF-16 文件的字节数为奇数，文件不完整");
    case IniFile::Problem::BadUtf16:
        return QStringLiteral("第 %1 行的 UTF-16 编码无效").arg(line);
    case IniFile::Problem::TruncatedUtf8:
        return QStringLiteral("文件在第 %1 行的一个 UTF-8 字符中间结束，文件不完整").arg(line);
    case IniFile::Problem::BadEncoding:
        return QStringLiteral("第 %1 行既不是 UTF-8 也不是 GBK 编码的文字").arg(line);
    case IniFile::Problem::NulCharacter:
        return QStringLiteral("第 %1 行含有 NUL 字符").arg(line);
    case IniFile::Problem::ControlCharacter:
        return QStringLiteral("第 %1 行含有控制字符").arg(line);
    case IniFile::Problem::TruncatedLine:
        return QStringLiteral("最后一行（第 %1 行）不完整，文件可能被截断").arg(line);
    case IniFile::Problem::NoSettings:
        return QStringLiteral("文件中没有任何节或设置项");
    }
    // Reached for Problem::None and for any value without a text above; the file's own message is
    // used then.
    return file.errorString();
}

}  // namespace

QString UGlobalvar::title()
{
    return QStringLiteral("Vanto会议签到管理软件");
}
QString UGlobalvar::developerName()
{
    return QStringLiteral("Vanto软件工作室");
}
QString UGlobalvar::developerAddress()
{
    return QStringLiteral("浙江省杭州市");
}
QString UGlobalvar::developerPhones()
{
    return QStringLiteral("服务热线 %1").arg(u8(ServicePhone));
}
QString UGlobalvar::servicePhone()
{
    return u8(ServicePhone);
}

// Red sits in the lowest byte, the reverse of the usual RRGGBB order. The default 16777201 is
// 0xFFFFF1, which gives red 241, green 255 and blue 255. The cast to unsigned keeps the shifts
// well defined for negative values, and the top byte is ignored.
QColor UGlobalvar::toColor(int winColor)
{
    const auto v = static_cast<quint32>(winColor);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Inverse of toColor for the three colour bytes: 241, 255, 255 becomes 241 + 65280 + 16711680 =
// 16777201. Alpha is not carried over.
int UGlobalvar::fromColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Only the members get their defaults here. m_deploy stays empty until a read or
// WriteDeploySetting fills it, so until then deployString answers with the caller's default for
// names that have no member.
UGlobalvar::UGlobalvar() : m_keyFilePath(SecretBox::defaultKeyPath())
{
    for (const DeployEntry &d : kDeploy) this->*(d.member) = u8(d.def);
}

bool UGlobalvar::ReadSysSetIni(const QString &dir)
{
    // Cleared before the load, so that what an earlier read found does not linger when the file
    // has since gone missing.
    m_lastError.clear();
    m_fileProblem.clear();
    m_unreadableSecrets.clear();
    m_keyFileTooOpen = false;
    IniFile file(iniPath(dir));
    const IniFile::Status st = file.load();
    // The members are left as they are: at their initial values in a new store, or at the values
    // of an earlier read.
    if (st == IniFile::Status::Missing) return false;
    if (st == IniFile::Status::Unreadable) {
        m_lastError = file.errorString();
        m_fileProblem = problemText(file);
        // The installation's settings are lost for this run, not the desk: it runs on the defaults.
        readFrom(IniFile(QString()));
        // False although the members have just been filled. A caller tells this case from a
        // missing file by fileProblem, which is empty for the latter.
        return false;
    }
    readFrom(file);
    return true;
}

// Walks the table once and overwrites the member of each row, then does the same for the
// deployment settings. Nothing from an earlier read survives, because a key missing from ini gets
// its default. An IniFile that was never loaded therefore resets the store, which ReadSysSetIni
// uses for a damaged file.
void UGlobalvar::readFrom(const IniFile &ini)
{
    SecretBox box(m_keyFilePath);
    for (const Entry &e : kEntries) {
        const QString sec = QLatin1String(e.section);
        const QString key = QLatin1String(e.key);
        const QString def = u8(e.def);
        switch (e.kind) {
        case Kind::Text:
            this->*std::get<QString G::*>(e.member) = ini.readString(sec, key, def, TextCap);
            break;
        case Kind::LongText:
            this->*std::get<QString G::*>(e.member) = ini.readString(sec, key, def, LongTextCap);
            break;
        case Kind::Notice:
            // The cap is applied before the markers are replaced, so a break counts as the five
            // characters of "<#10>" and not as the two of "\r\n".
            this->*std::get<QString G::*>(e.member) =
                ini.readString(sec, key, def, LongTextCap).replace(QLatin1String(NoticeBreak), QLatin1String("\r\n"));
            break;
        case Kind::Int:
        case Kind::Colour:
            // Defaults are kept as text, and toInt() gives 0 for anything that is not a decimal
            // number, so these rows need plain digits.
            this->*std::get<int G::*>(e.member) = ini.readInt(sec, key, def.toInt());
            break;
        case Kind::FlagNotFalse:
            this->*std::get<bool G::*>(e.member) = ini.readString(sec, key, def) != QLatin1String("false");
            break;
        case Kind::FlagTrueOnly:
            this->*std::get<bool G::*>(e.member) = ini.readString(sec, key, def) == QLatin1String("true");
            break;
        case Kind::Secret: {
            // The stored form may be longer than the cap; the cap applies to the password itself.
            const std::optional<QString> plain = box.reveal(ini.readString(sec, key, def), key);
            // An undecryptable password does not stop the read: it is recorded, the member becomes
            // empty and the remaining rows are still filled.
            if (!plain) noteUnreadableSecret(box, key);
            this->*std::get<QString G::*>(e.member) = IniFile::capUnits(plain.value_or(QString()), TextCap);
            break;
        }
        }
    }
    readDeploy(ini);
}

// Called from readFrom and readDeploy, each with a SecretBox of its own. The results therefore add
// up: messages are appended, and the key file flag stays set once either box has reported it.
void UGlobalvar::noteUnreadableSecret(const SecretBox &box, const QString &name)
{
    appendError(m_lastError, box.errorString());
    m_unreadableSecrets << name;
    m_keyFileTooOpen = m_keyFileTooOpen || box.keyTooOpen();
}

// Works in two passes. First the section's entries go into m_deploy under lower-case names,
// decrypted where needed, including names without a member. Then each member is set from that map.
void UGlobalvar::readDeploy(const IniFile &ini)
{
    SecretBox box(m_keyFilePath);
    m_deploy.clear();
    for (const auto &kv : ini.entries(kDeploySection)) {
        QString v = kv.second;
        // The form of the value decides here, not its name, so a password typed into the file in
        // plain text is taken as it stands.
        if (SecretBox::isProtected(v)) {
            const std::optional<QString> plain = box.reveal(v, kv.first);
            if (!plain) noteUnreadableSecret(box, kv.first);
            v = plain.value_or(QString());
        }
        // Of two names that differ only in case, the later one replaces the earlier.
        m_deploy.insert(kv.first.toLower(), v);
    }
    for (const DeployEntry &d : kDeploy) {
        const QString v = m_deploy.value(QString::fromLatin1(d.key).toLower());
        // An empty value counts as missing: "DbUser=" gives "admin". A value that could not be
        // decrypted was stored as empty and so takes the default too.
        this->*(d.member) = v.isEmpty() ? u8(d.def) : v;
    }
}

// A name with a member is answered from that member, which already holds its own default, so def
// matters only for other names. With no file, NodeAddress gives "local" whatever def is.
QString UGlobalvar::deployString(const QString &key, const QString &def) const
{
    if (const DeployEntry *d = deployEntry(key)) return this->*(d->member);
    const QString v = m_deploy.value(trimmed(key).toLower());
    return v.isEmpty() ? def : v;
}

// Only an empty text yields def; a stored "0" is returned as 0.
int UGlobalvar::deployInt(const QString &key, int def) const
{
    const QString v = deployString(key);
    return v.isEmpty() ? def : IniFile::parseInt(v);
}

// Common start of the write methods: clears the last error, loads the current file and upgrades
// plain passwords in memory. Only an unreadable file stops the write; a missing one does not. The
// changes reach the disk when the caller gets to saveFile.
bool UGlobalvar::openForWrite(IniFile &ini)
{
    m_lastError.clear();
    if (ini.load() == IniFile::Status::Unreadable) {
        m_lastError = ini.errorString();
        return false;
    }
    // A plain password left by an older file is protected by whichever write comes next, so a file the
    // desk has written never holds one. Without a usable key it stays as it was.
    SecretBox box(m_keyFilePath);
    const auto protectPlain = [&](const QString &sec, const QString &key) {
        const std::optional<QString> v = ini.value(sec, key);
        // Missing and empty values are left alone, and a value already in the protected form must
        // not be protected a second time.
        if (!v || v->isEmpty() || SecretBox::isProtected(*v)) return;
        if (const std::optional<QString> p = box.protect(*v, key)) ini.setValue(sec, key, *p);
    };
    protectPlain(QStringLiteral("Sms"), QStringLiteral("SmsPassword"));
    for (const auto &kv : ini.entries(kDeploySection))
        if (isSecretKey(kv.first)) protectPlain(kDeploySection, kv.first);
    return true;
}

bool UGlobalvar::saveFile(IniFile &ini)
{
    if (ini.save()) return true;
    m_lastError = ini.errorString();
    return false;
}

// Loads the file first and then sets the keys from the members, so the store should have been read
// before; otherwise the initial zeros and empty texts would replace the installation's values.
bool UGlobalvar::WriteSysSetIni(const QString &dir)
{
    IniFile ini(iniPath(dir));
    if (!openForWrite(ini)) return false;
    for (const Entry &e : kEntries) {
        const QString sec = QLatin1String(e.section);
        const QString key = QLatin1String(e.key);
        // The account's number and password belong to WriteSmsAccount; leaving them out keeps an
        // edited but unsaved account from slipping into the file with the other settings.
        if (sec == QLatin1String("Sms") && key != QLatin1String("SmsTemplate")) continue;
        QString text;
        switch (e.kind) {
        case Kind::Text:
        case Kind::LongText:
            text = this->*std::get<QString G::*>(e.member);
            break;
        case Kind::Notice:
            text = this->*std::get<QString G::*>(e.member);
            // The pair has to go first. "a\r\nb" becomes "a<#10>b"; replacing the single
            // characters first would give two markers. A lone "\n" or "\r" is also stored as a
            // marker and comes back as "\r\n".
            text.replace(QLatin1String("\r\n"), QLatin1String(NoticeBreak))
                .replace(QLatin1Char('\n'), QLatin1String(NoticeBreak))
                .replace(QLatin1Char('\r'), QLatin1String(NoticeBreak));
            break;
        case Kind::Int:
        case Kind::Colour:
            text = QString::number(this->*std::get<int G::*>(e.member));
            break;
        case Kind::FlagNotFalse:
        case Kind::FlagTrueOnly:
            text = (this->*std::get<bool G::*>(e.member)) ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case Kind::Secret:
            // Continues the loop over the rows, so setValue is skipped and a secret is not written
            // out as plain text.
            continue;
        }
        ini.setValue(sec, key, text);
    }
    return saveFile(ini);
}

bool UGlobalvar::WriteSmsAccount(const QString &dir)
{
    IniFile ini(iniPath(dir));
    if (!openForWrite(ini)) return false;
    SecretBox box(m_keyFilePath);
    // Protected before anything is set, so without a usable key the save fails as a whole and the
    // file keeps the old number together with the old password.
    const std::optional<QString> stored = box.protect(SmsPassword, QStringLiteral("SmsPassword"));
    if (!stored) {
        m_lastError = box.errorString();
        return false;
    }
    ini.setValue(QStringLiteral("Sms"), QStringLiteral("SmsSerialNumber"), SmsSerialNumber);
    ini.setValue(QStringLiteral("Sms"), QStringLiteral("SmsPassword"), *stored);
    return saveFile(ini);
}

// Writes its arguments straight to the file; no member and no entry of m_deploy changes.
bool UGlobalvar::WriteSystemSection(const QString &dir, const QString &nodeAddress, int msgPort, int taskPort,
                                    int webPort, const QString &nodeId, const QString &databaseId,
                                    const QString &provinceId)
{
    IniFile ini(iniPath(dir));
    if (!openForWrite(ini)) return false;
    const QString sec = QStringLiteral("system");
    ini.setValue(sec, QStringLiteral("Node Server Address"), nodeAddress);
    ini.setValue(sec, QStringLiteral("Message Port"), QString::number(msgPort));
    ini.setValue(sec, QStringLiteral("Task Port"), QString::number(taskPort));
    ini.setValue(sec, QStringLiteral("Web Port"), QString::number(webPort));
    ini.setValue(sec, QStringLiteral("Node Id"), nodeId);
    ini.setValue(sec, QStringLiteral("Database Id"), databaseId);
    ini.setValue(sec, QStringLiteral("Province List"), provinceId);
    return saveFile(ini);
}

// Checks the name, updates the store and then writes the file. A false result can therefore mean
// two things: with a refused name nothing has changed, while after a later failure the new value
// is already in use for this run.
bool UGlobalvar::WriteDeploySetting(const QString &dir, const QString &key, const QString &value)
{
    const QString k = trimmed(key);
    // A throwaway file object that is never saved, used only to ask setValue whether it accepts
    // the name. The braces matter: with QString() in their place the line would declare a
    // function.
    IniFile probe(QString{});
    if (!probe.setValue(kDeploySection, k, QString())) {
        m_lastError = QStringLiteral("invalid setting name");
        return false;
    }
    // The store takes the value first: a failed write leaves the file as it was, the store updated.
    QString single = value;
    // Keeps the text before the first line break, since a value takes one line: "a\r\nb" becomes
    // "a". Cutting it before the store is updated keeps store and file in agreement.
    for (qsizetype i = 0; i < single.size(); ++i) {
        if (single.at(i) == QLatin1Char('\r') || single.at(i) == QLatin1Char('\n')) {
            single.truncate(i);
            break;
        }
    }
    // Follows the rule of readDeploy, where an empty value means the default for the member while
    // the map keeps the empty text. Reading the file back after a successful save gives the same
    // state.
    if (const DeployEntry *d = deployEntry(k)) this->*(d->member) = single.isEmpty() ? u8(d->def) : single;
    m_deploy.insert(k.toLower(), single);

    IniFile ini(iniPath(dir));
    if (!openForWrite(ini)) return false;
    QString stored = single;
    if (isSecretKey(k)) {
        SecretBox box(m_keyFilePath);
        const std::optional<QString> p = box.protect(single, k);
        if (!p) {
            m_lastError = box.errorString();
            return false;
        }
        stored = *p;
    }
    ini.setValue(kDeploySection, k, stored);
    return saveFile(ini);
}

// The resources must be registered before the ":/" path is opened. A failure gives an empty text,
// which InstallDefaultIni takes as a reason to write nothing.
QString UGlobalvar::defaultIniText()
{
    initSettingsResources();
    QFile f(QStringLiteral(":/tallyo/settings/vtqd.ini"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool UGlobalvar::InstallDefaultIni(const QString &dir)
{
    const QString path = iniPath(dir);
    // Anything in the file's place, a dangling link included, is the installation's and stays.
    const QFileInfo there(path);
    if (there.exists() || there.isSymLink()) return true;
    const QByteArray bytes = defaultIniText().toUtf8();
    if (bytes.isEmpty()) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit. After a short write the
    // && skips the commit, so no partial settings file appears.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes) == bytes.size() && f.commit();
}
