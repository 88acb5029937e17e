#pragma once
// The settings dialog's values, without widgets: one table binds each control of "系统设置" to its member of
// the settings store, as the key table of the store binds each key of "vtqd.ini". The dialog fills its
// controls from the model after `load` and hands what the operator typed back before `save`; the model
// makes every decision about the values: cleaning, text limits, validation, and taking them over.
//
// A save is all or nothing: every number box is checked first, then the values are written through a copy
// of the store, and only a written file updates the store. A failed check or write leaves both as they
// were.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <variant>

class UGlobalvar;

class SysSetModel {
public:
    enum class Kind {
        Check,     // a check box: true/false
        Text,      // a one-line text box of 31 characters
        LongText,  // a one-line text box of 127 characters
        Notice,    // the welcome text: several lines, stored with "<#10>" for each break
        Number,    // a digits-only box, kept as typed until the save checks it
        Choice,    // radio buttons: the chosen position from 0
        Colour,    // a Windows colour value 0x00BBGGRR
        List,      // a list of printers or cameras: the chosen position from 0
    };

    using Member = std::variant<QString UGlobalvar::*, int UGlobalvar::*, bool UGlobalvar::*>;

    struct Field {
        const char *key;  // the settings key, also the control's name in the dialog
        Kind kind;
        const char *label;  // group and caption, as the failure message of a number box names it
        Member member;
    };

    static constexpr int TextCap = 31;
    static constexpr int LongTextCap = 127;

    // Every control of the dialog bound to the store, in the dialog's order.
    static const QList<Field> &fields();
    // The field of a key; nullptr for an unknown key.
    static const Field *field(const QString &key);

    // Fills the values from the store (the SMS password box starts empty; see smsPasswordStored).
    void load(const UGlobalvar &store);

    // The value of a control, as the dialog shows it: Check a bool, Choice/Colour/List an int, the others
    // a text (Number as digits, Notice with "\n" line breaks).
    QVariant value(const QString &key) const { return values_.value(key); }
    QString text(const QString &key) const { return values_.value(key).toString(); }
    bool checked(const QString &key) const { return values_.value(key).toBool(); }
    int position(const QString &key) const { return values_.value(key).toInt(); }

    // What the operator entered. Texts are cleaned and capped as they will be stored; number boxes keep
    // their digits only, at most 9. A list position below 0 (empty list, nothing chosen) keeps the stored
    // position.
    void setText(const QString &key, const QString &text);
    void setChecked(const QString &key, bool on);
    void setPosition(const QString &key, int position);

    // The first complaint about the values, empty when they may be saved: the copies, paper width, paper
    // height and draw font size checks in that order, then every other empty number box, then an over-long
    // welcome text.
    QString validate() const;
    // Takes every value into the store; call only after validate() returned empty.
    void apply(UGlobalvar &store) const;
    // validate, then write every key through WriteSysSetIni and take the values into the store. False when
    // a check fails (message() holds its text) or the file cannot be written (message() empty, lastError()
    // the reason); then neither the store nor the file changed.
    bool save(UGlobalvar &store, const QString &dir);

    // The SMS account group, saved by its own button.
    QString smsAccount;
    // What the password box holds; empty keeps the stored password.
    QString smsPasswordInput;
    // True when a password is stored (the box then shows "已保存" as its hint).
    bool smsPasswordStored() const { return passwordStored_; }
    // Takes account and password into the store and writes the two keys (the password protected). On a
    // failed write the store keeps its old account and password, and lastError() says why.
    bool saveSmsAccount(UGlobalvar &store, const QString &dir);

    QString message() const { return message_; }
    QString lastError() const { return lastError_; }

    // The stored form of a welcome text: each line break (CR LF, LF or CR) as "<#10>".
    static QString noticeStoredForm(const QString &text);

private:
    QHash<QString, QVariant> values_;
    bool passwordStored_ = false;
    QString message_;
    QString lastError_;
};
