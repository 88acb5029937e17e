#pragma once
// The desk's settings store: every key of "vtqd.ini" (sections Sms, Print, Sys), the deployment
// settings of section Deploy, and the run-time values CurrentMeetingId and PhotoCameraIndex.
//
// Members carry the names of their keys. Every desk setting starts as 0, empty or false; `ReadSysSetIni`
// fills them from the file, where a missing key takes its default. With no file nothing is read.
// Deployment settings hold their defaults from construction on, file or no file.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

class IniFile;
class SecretBox;

class UGlobalvar {
public:
    // Name of the settings file in the program's folder.
    static constexpr const char *FileName = "vtqd.ini";
    static QString title();  // "Vanto会议签到管理软件"
    static QString developerName();
    static QString developerAddress();
    static QString developerPhones();
    static QString servicePhone();  // default of printContact

    // Windows colour value 0x00BBGGRR to and from a colour.
    static QColor toColor(int winColor);
    static int fromColor(const QColor &c);

    UGlobalvar();

    // Where the key of the protected passwords lives; defaults to the user's config folder.
    void setKeyFilePath(const QString &path) { m_keyFilePath = path; }
    const QString &keyFilePath() const { return m_keyFilePath; }

    // Reads "<dir>/vtqd.ini" into the store. Returns false when there is no file (nothing read) or it
    // cannot be read. A file that exists but is damaged (see IniFile) is not used: the store takes the
    // defaults an empty file gives, `fileProblem` says what is wrong, and every later write refuses it,
    // so the desk never replaces a file it could not read. A protected value that cannot be decrypted
    // reads as empty, sets `lastError` and is listed in `unreadableSecrets`.
    bool ReadSysSetIni(const QString &dir);
    // What is wrong with the settings file the last read found damaged, in words for the operator
    // (Chinese); empty when it was read or missing.
    QString fileProblem() const { return m_fileProblem; }
    // Names of the protected values the last read could not decrypt.
    QStringList unreadableSecrets() const { return m_unreadableSecrets; }
    // True when the last read refused the key file because others may read it.
    bool keyFileTooOpen() const { return m_keyFileTooOpen; }
    // The settings dialog's main save: every key of Print and Sys, and SmsTemplate.
    bool WriteSysSetIni(const QString &dir);
    // The SMS account save: SmsSerialNumber and SmsPassword (protected).
    bool WriteSmsAccount(const QString &dir);
    // The connection setup's section "system" (kept for reference; start-up does not read it).
    bool WriteSystemSection(const QString &dir, const QString &nodeAddress, int msgPort, int taskPort, int webPort,
                            const QString &nodeId, const QString &databaseId, const QString &provinceId);
    // Sets a deployment setting in the store and in section Deploy of the file. Settings whose name
    // ends in "Password" or "Token" (DbPassword, TetheringPassword, QrUploadToken) are written in the
    // protected form.
    bool WriteDeploySetting(const QString &dir, const QString &key, const QString &value);
    // Writes the shipped default file as "<dir>/vtqd.ini" when there is none. True when a file is there.
    static bool InstallDefaultIni(const QString &dir);
    // The shipped default file's text.
    static QString defaultIniText();

    // Any deployment setting by name (also those without a member below): the file's value, or `def`
    // when the key is missing or empty.
    QString deployString(const QString &key, const QString &def = QString()) const;
    int deployInt(const QString &key, int def) const;

    // Description of the last failure (file or secret); never holds a secret.
    QString lastError() const { return m_lastError; }

    // Sms
    QString SmsSerialNumber;
    QString SmsPassword;
    QString SmsTemplate;
    // Print
    bool AutoPrint = false;
    int printType = 0;
    int cardprinter = 0;
    QString PrintTitle;
    QString printFootNOte;
    int printNumber = 0;
    QString printContact;
    int PaperWidth = 0;
    int PaperHeight = 0;
    // Sys
    int SignWay = 0;
    int FontSize = 0;
    bool PrintCard = false;
    bool PrintTicket = false;
    bool PlaySound = false;
    bool PrintImg = false;
    bool SmsNotice = false;
    bool deptotal = false;
    bool IsShowScreen = false;
    QString Notice;  // line breaks as "\r\n"
    int NoticeLeft = 0;
    int NoticeTop = 0;
    bool ShowNoticeCenter = false;
    bool ShowEmpNo = false;
    int EmpNoLeft = 0;
    int EmpNoTop = 0;
    bool ShowName = false;
    int NameLeft = 0;
    int NameTop = 0;
    bool ShowMobile = false;
    int MobileLeft = 0;
    int MobileTop = 0;
    bool ShowCompany = false;
    int CompanyLeft = 0;
    int CompanyTop = 0;
    bool ShowJob = false;
    int JobLeft = 0;
    int JobTop = 0;
    bool ShowGroupNo = false;
    int GroupNoLeft = 0;
    int GroupNoTop = 0;
    bool ShowIdNo = false;
    int IdNoLeft = 0;
    int IdNoTop = 0;
    int NoticeFontSize = 0;
    int NoticeFontColor = 0;
    int EmpNoFontSize = 0;
    int EmpNoFontColor = 0;
    bool IsWriteCamera = false;
    int WriteFontSize = 0;
    int WriteFontColor = 0;
    int WriteCamera = 0;
    int VideoWidth = 0;
    int VideoHeight = 0;
    int VideoLeft = 0;
    int VideoTop = 0;
    int ButtonWidth = 0;
    int ButtonHeight = 0;
    int TakeLeft = 0;
    int TakeTop = 0;
    int SaveLeft = 0;
    int SaveTop = 0;
    int ReTakeLeft = 0;
    int ReTakeTop = 0;
    int ResignLeft = 0;
    int ResignTop = 0;
    int RecWidth = 0;
    int RecHeight = 0;
    int RecLeft = 0;
    int RecTop = 0;
    int QRorBarCode = 0;
    int gVoiceWay = 0;
    QString VoinceTemplate;

    // Run-time values, not kept in the file.
    int CurrentMeetingId = 0;
    int PhotoCameraIndex = 0;

    // Deploy ("local" or empty NodeAddress: the embedded database file beside the program).
    QString NodeAddress;
    QString DbUser;
    QString DbPassword;
    QString DbSslMode;
    QString SmsGatewayHost;
    QString ShortUrlHost;
    QString ShortUrlAppKey;
    QString CodePageBaseUrl;
    QString QrUploadServerAddress;
    QString QrUploadToken;  // bearer token of the upload server; secret: never logged or shown
    QString PasswordScrambleKey;
    QString TransferKey;
    QString TetheringPassword;
    QString IdCardLibrary;  // the ID-card reader's library: a bare name ("lib<name>.so") or a path

private:
    void readFrom(const IniFile &ini);
    void readDeploy(const IniFile &ini);
    void noteUnreadableSecret(const SecretBox &box, const QString &name);
    bool openForWrite(IniFile &ini);
    bool saveFile(IniFile &ini);

    QString m_keyFilePath;
    QString m_lastError;
    QString m_fileProblem;
    QStringList m_unreadableSecrets;
    bool m_keyFileTooOpen = false;
    QHash<QString, QString> m_deploy;  // lower-case key -> value as read (protected values still protected)
};
