#pragma once
// What the login, connection-setup, password-change and first-start dialogs do when their OK button
// is pressed, without any widget. Each shows its messages through the context's messenger.
//
// All texts typed into these dialogs are taken trimmed (characters up to U+0020 removed at both ends).

#include <QString>

class AppContext;
class PasswordStore;

// The login check of the login dialog.
class LoginCheck {
public:
    LoginCheck(AppContext &ctx, const PasswordStore &store);

    // One press of "登录". Opens the connection when it is not open, reads the operator whose id equals
    // the trimmed id ignoring case, checks the trimmed password. True: ctx.a_Operator holds the operator.
    // A stored password of an old form is then rewritten as a hash (only that column); a failed rewrite
    // keeps the old value and does not stop the login.
    bool tryLogin(const QString &idText, const QString &passwordText);
    // "取消": the program is ending; the connection is closed when open.
    void cancel();

    // The trimmed id of the last attempt that had one.
    const QString &UserId() const { return userId_; }
    // True only after a successful login.
    bool executed() const { return executed_; }

private:
    void upgradeStoredPassword(const QString &password);

    AppContext &ctx_;
    const PasswordStore &store_;
    QString userId_;
    bool executed_ = false;
};

// The boxes of the connection-setup dialog, as texts.
struct SetupValues {
    QString nodeAddress;
    QString webPort;
    QString msgPort;
    QString taskPort;
    QString nodeId;
    QString databaseId;
    QString provinceId;
};

// The checks and the apply step of the connection-setup dialog.
class SetupCheck {
public:
    explicit SetupCheck(AppContext &ctx);

    // The context's connection fields as box texts.
    SetupValues current() const;
    // "确定(&Y)": true when the values were accepted and applied. Applying sets the connection fields,
    // writes section "system" of the settings file, closes an open connection (clearing isconnected)
    // and binds the accessor to the new values, so the next login opens the new database.
    bool accept(const SetupValues &values);

    // A box converted as a port: the number, or -1 when it is not a decimal integer.
    static int portValue(const QString &text);
    // The database id names a file and a database: [A-Za-z0-9_]{1,63}.
    static bool validDatabaseId(const QString &id);

private:
    AppContext &ctx_;
};

// The password change of the logged-in operator.
class PasswordChange {
public:
    PasswordChange(AppContext &ctx, const PasswordStore &store);

    enum class Outcome {
        Refused,  // a message was shown, the dialog stays open, nothing changed
        Saved,    // the new password is stored; the dialog closes
        Failed,   // the save failed, the old value is back in memory; the dialog closes
    };
    // "确定(&Y)". Only column OperatorPassword of the operator's row is written.
    Outcome accept(const QString &oldText, const QString &newText, const QString &repeatText);

private:
    AppContext &ctx_;
    const PasswordStore &store_;
};

// The first start: the password of the built-in administrator ADMIN.
class AdminSetupCheck {
public:
    AdminSetupCheck(AppContext &ctx, const PasswordStore &store);

    static constexpr const char *AdminId = "ADMIN";

    // True when table Operator has no row. False also when it cannot be read (the login reports that).
    static bool needed(AppContext &ctx);

    enum class Outcome {
        Refused,  // empty or differing passwords; a message was shown, the dialog stays open
        Created,  // ADMIN was written, or another desk wrote it meanwhile
        Failed,   // the write failed; the message was shown
    };
    // "确定(&Y)": writes ADMIN in one insert with the role "00" name and rights, department "00" and
    // the hashed password.
    Outcome accept(const QString &passwordText, const QString &repeatText);

private:
    AppContext &ctx_;
    const PasswordStore &store_;
};
