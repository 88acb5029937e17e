/*
 * Moves the settings dialog's values between the settings store and a hash keyed by control name.
 * One table gives each key its kind and store member, and loading, input and taking over go by
 * that kind. Load fills the hash, the setters clean what is typed into it, and save runs validate
 * and apply around the file write. The SMS account stays outside the table and has its own save.
 * Before the first load the hash is empty, so validate refuses at its first check.
 */
#include "sysset/sysset_model.h"

#include "settings/inifile.h"
#include "settings/uglobalvar.h"
#include "util/text.h"

namespace {

using G = UGlobalvar;
using K = SysSetModel::Kind;

constexpr const char *NoticeBreak = "<#10>";

// The dialog's controls in page order. The label of a number box is what its failure message names.
const QList<SysSetModel::Field> kFields = {
    // 系统参数设置
    {"SmsNotice", K::Check, "", &G::SmsNotice},
    {"SmsTemplate", K::LongText, "", &G::SmsTemplate},
    {"PrintCard", K::Check, "", &G::PrintCard},
    {"PlaySound", K::Check, "", &G::PlaySound},
    {"PrintTicket", K::Check, "", &G::PrintTicket},
    {"FontSize", K::Number, "字体大小", &G::FontSize},
    {"SignWay", K::Choice, "", &G::SignWay},
    {"deptotal", K::Check, "", &G::deptotal},
    {"gVoiceWay", K::Choice, "", &G::gVoiceWay},
    {"VoinceTemplate", K::LongText, "", &G::VoinceTemplate},
    // 打印机设置
    {"PaperWidth", K::Number, "纸张宽度", &G::PaperWidth},
    {"PaperHeight", K::Number, "纸张高度", &G::PaperHeight},
    {"cardprinter", K::List, "", &G::cardprinter},
    {"PrintImg", K::Check, "", &G::PrintImg},
    {"QRorBarCode", K::Choice, "", &G::QRorBarCode},
    {"AutoPrint", K::Check, "", &G::AutoPrint},
    {"printType", K::List, "", &G::printType},
    {"PrintTitle", K::Text, "", &G::PrintTitle},
    {"printFootNOte", K::Text, "", &G::printFootNOte},
    {"printContact", K::Text, "", &G::printContact},
    {"printNumber", K::Number, "打印份数", &G::printNumber},
    // 扩展屏显示设置
    {"Notice", K::Notice, "", &G::Notice},
    {"ShowNoticeCenter", K::Check, "", &G::ShowNoticeCenter},
    {"NoticeLeft", K::Number, "欢迎词左边距", &G::NoticeLeft},
    {"NoticeTop", K::Number, "欢迎词上边距", &G::NoticeTop},
    {"IsShowScreen", K::Check, "", &G::IsShowScreen},
    {"NoticeFontSize", K::Number, "欢迎词字体大小", &G::NoticeFontSize},
    {"NoticeFontColor", K::Colour, "", &G::NoticeFontColor},
    {"EmpNoFontSize", K::Number, "编号字体大小", &G::EmpNoFontSize},
    {"EmpNoFontColor", K::Colour, "", &G::EmpNoFontColor},
    {"ShowEmpNo", K::Check, "", &G::ShowEmpNo},
    {"EmpNoLeft", K::Number, "显示编号左边距", &G::EmpNoLeft},
    {"EmpNoTop", K::Number, "显示编号上边距", &G::EmpNoTop},
    {"ShowName", K::Check, "", &G::ShowName},
    {"NameLeft", K::Number, "显示姓名左边距", &G::NameLeft},
    {"NameTop", K::Number, "显示姓名上边距", &G::NameTop},
    {"ShowMobile", K::Check, "", &G::ShowMobile},
    {"MobileLeft", K::Number, "显示手机号码左边距", &G::MobileLeft},
    {"MobileTop", K::Number, "显示手机号码上边距", &G::MobileTop},
    {"ShowCompany", K::Check, "", &G::ShowCompany},
    {"CompanyLeft", K::Number, "显示所在单位左边距", &G::CompanyLeft},
    {"CompanyTop", K::Number, "显示所在单位上边距", &G::CompanyTop},
    {"ShowJob", K::Check, "", &G::ShowJob},
    {"JobLeft", K::Number, "显示职务左边距", &G::JobLeft},
    {"JobTop", K::Number, "显示职务上边距", &G::JobTop},
    {"ShowGroupNo", K::Check, "", &G::ShowGroupNo},
    {"GroupNoLeft", K::Number, "显示座位号左边距", &G::GroupNoLeft},
    {"GroupNoTop", K::Number, "显示座位号上边距", &G::GroupNoTop},
    {"ShowIdNo", K::Check, "", &G::ShowIdNo},
    {"IdNoLeft", K::Number, "显示身份证号左边距", &G::IdNoLeft},
    {"IdNoTop", K::Number, "显示身份证号上边距", &G::IdNoTop},
    // 签字拍照设置
    {"IsWriteCamera", K::Check, "", &G::IsWriteCamera},
    {"WriteCamera", K::List, "", &G::WriteCamera},
    {"WriteFontSize", K::Number, "笔画粗细", &G::WriteFontSize},
    {"WriteFontColor", K::Colour, "", &G::WriteFontColor},
    {"VideoWidth", K::Number, "拍照区域宽度", &G::VideoWidth},
    {"VideoHeight", K::Number, "拍照区域高度", &G::VideoHeight},
    {"VideoLeft", K::Number, "拍照区域左边距", &G::VideoLeft},
    {"VideoTop", K::Number, "拍照区域上边距", &G::VideoTop},
    {"ButtonWidth", K::Number, "按钮宽度", &G::ButtonWidth},
    {"ButtonHeight", K::Number, "按钮高度", &G::ButtonHeight},
    {"TakeLeft", K::Number, "拍照按钮左边距", &G::TakeLeft},
    {"TakeTop", K::Number, "拍照按钮上边距", &G::TakeTop},
    {"ReTakeLeft", K::Number, "重拍按钮左边距", &G::ReTakeLeft},
    {"ReTakeTop", K::Number, "重拍按钮上边距", &G::ReTakeTop},
    {"SaveLeft", K::Number, "保存按钮左边距", &G::SaveLeft},
    {"SaveTop", K::Number, "保存按钮上边距", &G::SaveTop},
    {"ResignLeft", K::Number, "重签按钮左边距", &G::ResignLeft},
    {"ResignTop", K::Number, "重签按钮上边距", &G::ResignTop},
    {"RecWidth", K::Number, "截取区域宽度", &G::RecWidth},
    {"RecHeight", K::Number, "截取区域高度", &G::RecHeight},
    {"RecLeft", K::Number, "截取区域左边距", &G::RecLeft},
    {"RecTop", K::Number, "截取区域上边距", &G::RecTop},
};

// The four boxes checked first, in this order, with their own texts.
struct FirstCheck {
    // Must match a row of kFields; an unknown key reads as empty text and would make validate
    // refuse every save.
    const char *key;
    int minimum;
    const char *message;
};
// FontSize comes last here though its table row precedes the paper sizes. The minimum is
// inclusive, so 0 copies pass but a paper width of 0 does not. It also catches a negative number
// loaded from the store, which the later loop over the number boxes lets through.
const FirstCheck kFirstChecks[] = {
    {"printNumber", 0, "对不起，打印份数设置错误，请重新输入！"},
    {"PaperWidth", 1, "对不起，纸张宽度设置错误，请重新输入！"},
    {"PaperHeight", 1, "对不起，纸张高度设置错误，请重新输入！"},
    {"FontSize", 1, "对不起，字体大小设置错误，请重新输入！"},
};

// A one-line value: a line break would end the value in the file, so breaks become blanks (CR goes).
QString oneLine(const QString &s, int cap)
{
    // Control characters and breaks are dealt with first and the limit last, so removed characters
    // use up none of it. CR LF gives one blank, while a lone CR vanishes without one: "a\rb"
    // becomes "ab".
    QString t = util::withoutControls(s);
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return IniFile::capUnits(t, cap);
}

// The welcome text as the box shows it: "\n" for every break.
QString noticeLines(const QString &s)
{
    QString t = util::withoutControls(s);
    // CR LF pairs must be folded before lone CRs; the other way round "a\r\nb" would come out with
    // two breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Keeps ASCII digits only, so a sign, a blank or a full-width digit is dropped: "-12a3" gives
// "123".
QString digitsOnly(const QString &s)
{
    QString d;
    for (const QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
        // Nine digits at most: 999999999 still fits an int, while a tenth digit could leave its
        // range and make toInt fail.
        if (d.size() == 9) break;
    }
    return d;
}

}  // namespace

const QList<SysSetModel::Field> &SysSetModel::fields()
{
    return kFields;
}

const SysSetModel::Field *SysSetModel::field(const QString &key)
{
    for (const Field &f : kFields)
        if (key == QLatin1String(f.key)) return &f;
    return nullptr;
}

QString SysSetModel::noticeStoredForm(const QString &text)
{
    return noticeLines(text).replace(QLatin1Char('\n'), QLatin1String(NoticeBreak));
}

void SysSetModel::load(const UGlobalvar &store)
{
    values_.clear();
    for (const Field &f : kFields) {
        const QString key = QLatin1String(f.key);
        switch (f.kind) {
        case Kind::Check:
            // std::get throws std::bad_variant_access when the member's type does not fit the
            // row's kind, here and in apply. Check rows need a bool member, Text, LongText and
            // Notice rows a QString, the other kinds an int.
            values_.insert(key, store.*std::get<bool G::*>(f.member));
            break;
        case Kind::Text:
        case Kind::LongText:
            values_.insert(key, store.*std::get<QString G::*>(f.member));
            break;
        case Kind::Notice:
            // Apply stores the breaks as CR LF; they are folded to "\n" here so that the box and
            // the length check see one form.
            values_.insert(key, noticeLines(store.*std::get<QString G::*>(f.member)));
            break;
        case Kind::Number:
            // Kept as text so that an emptied box stays distinct from a typed 0, which validate
            // relies on.
            values_.insert(key, QString::number(store.*std::get<int G::*>(f.member)));
            break;
        case Kind::Choice:
        case Kind::Colour:
        case Kind::List:
            values_.insert(key, store.*std::get<int G::*>(f.member));
            break;
        }
    }
    smsAccount = store.SmsSerialNumber;
    smsPasswordInput.clear();
    passwordStored_ = !store.SmsPassword.isEmpty();
    message_.clear();
    lastError_.clear();
}

// Unknown keys and keys of a kind without text are ignored, so a wrong key shows up as a value
// that never changes. The welcome text is not cut here; validate refuses one that is too long.
void SysSetModel::setText(const QString &key, const QString &text)
{
    const Field *f = field(key);
    if (!f) return;
    switch (f->kind) {
    case Kind::Text:
        values_.insert(key, oneLine(text, TextCap));
        break;
    case Kind::LongText:
        values_.insert(key, oneLine(text, LongTextCap));
        break;
    case Kind::Notice:
        values_.insert(key, noticeLines(text));
        break;
    case Kind::Number:
        values_.insert(key, digitsOnly(text));
        break;
    default:
        break;
    }
}

void SysSetModel::setChecked(const QString &key, bool on)
{
    const Field *f = field(key);
    if (f && f->kind == Kind::Check) values_.insert(key, on);
}

void SysSetModel::setPosition(const QString &key, int position)
{
    const Field *f = field(key);
    if (!f) return;
    if (f->kind == Kind::List && position < 0) return;  // no choice keeps the stored one
    if (f->kind == Kind::Choice || f->kind == Kind::Colour || f->kind == Kind::List) values_.insert(key, position);
}

QString SysSetModel::validate() const
{
    for (const FirstCheck &c : kFirstChecks) {
        bool ok = false;
        const int v = text(QLatin1String(c.key)).toInt(&ok);
        if (!ok || v < c.minimum) return QString::fromUtf8(c.message);
    }
    for (const Field &f : kFields) {
        if (f.kind != Kind::Number) continue;
        bool ok = false;
        // Up to nine digits parse without fail, so typed input fails here only when the box is
        // empty, and 0 passes. The row's label fills the message: an empty NoticeLeft is reported
        // as 欢迎词左边距.
        text(QLatin1String(f.key)).toInt(&ok);
        if (!ok) return QStringLiteral("对不起，%1设置错误，请重新输入！").arg(QString::fromUtf8(f.label));
    }
    // Measured in the stored form, where a break takes five units: two lines of 61 make 61 + 5 +
    // 61 = 127 and pass, one unit more is refused.
    if (noticeStoredForm(text(QStringLiteral("Notice"))).size() > LongTextCap)
        return QStringLiteral("对不起，欢迎词显示模板过长，请重新输入！");
    return {};
}

// Does no checking of its own: an empty number box would be stored as 0, since toInt returns 0 on
// failure.
void SysSetModel::apply(UGlobalvar &store) const
{
    for (const Field &f : kFields) {
        const QString key = QLatin1String(f.key);
        switch (f.kind) {
        case Kind::Check:
            store.*std::get<bool G::*>(f.member) = checked(key);
            break;
        case Kind::Text:
        case Kind::LongText:
            // Only the SMS template loses its outer blanks, and only in the store; the model keeps
            // them until the next load. They did count towards the limit in setText.
            store.*std::get<QString G::*>(f.member) =
                key == QLatin1String("SmsTemplate") ? trimmed(text(key)) : text(key);
            break;
        case Kind::Notice:
            store.*std::get<QString G::*>(f.member) = text(key).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            break;
        case Kind::Number:
            store.*std::get<int G::*>(f.member) = text(key).toInt();
            break;
        case Kind::Choice:
        case Kind::Colour:
        case Kind::List:
            store.*std::get<int G::*>(f.member) = position(key);
            break;
        }
    }
}

bool SysSetModel::save(UGlobalvar &store, const QString &dir)
{
    message_ = validate();
    lastError_.clear();
    if (!message_.isEmpty()) return false;
    // The file is written from a copy, so a failed write leaves the store as it was.
    UGlobalvar trial = store;
    apply(trial);
    if (!trial.WriteSysSetIni(dir)) {
        lastError_ = trial.lastError();
        return false;
    }
    // Nothing in the model changed since the trial, so the store gets the same values that were
    // just written.
    apply(store);
    return true;
}

// Works the other way round from save: the store itself is changed first, and the old account and
// password are put back if the write fails.
bool SysSetModel::saveSmsAccount(UGlobalvar &store, const QString &dir)
{
    message_.clear();
    lastError_.clear();
    const QString oldAccount = store.SmsSerialNumber;
    const QString oldPassword = store.SmsPassword;
    store.SmsSerialNumber = oneLine(smsAccount, TextCap);
    const QString typed = oneLine(smsPasswordInput, TextCap);
    // Tested after cleaning, so an input that cleaning leaves empty keeps the stored password too.
    if (!typed.isEmpty()) store.SmsPassword = typed;
    if (!store.WriteSmsAccount(dir)) {
        lastError_ = store.lastError();
        store.SmsSerialNumber = oldAccount;
        store.SmsPassword = oldPassword;
        return false;
    }
    // The model takes over the cleaned and cut account, and the typed password is dropped from it
    // once stored.
    smsAccount = store.SmsSerialNumber;
    smsPasswordInput.clear();
    passwordStored_ = !store.SmsPassword.isEmpty();
    return true;
}
