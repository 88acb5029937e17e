#pragma once
// The login step of start-up. The program's runner shows the real dialogs; tests use a fake.

class AppContext;

class LoginRunner {
public:
    enum class AdminSetup {
        NotNeeded,  // an operator exists
        Created,    // the ADMIN account was written with the password given
        Cancelled,  // the person cancelled the password prompt; nothing written; start-up ends with 0
        Failed,     // the write failed; the runner has shown its message; start-up ends with 1
    };

    virtual ~LoginRunner() = default;

    // Called once before the login, only when ctx's connection is open: when table Operator has no
    // row, asks for the password of the built-in administrator ADMIN and writes the account.
    virtual AdminSetup ensureAdmin(AppContext &ctx) = 0;
    // Shows the login (which opens the connection when needed). True: logged in, ctx.a_Operator is set.
    // False: cancelled; the runner has set ctx.shutdown and closed the connection.
    virtual bool login(AppContext &ctx) = 0;
};
