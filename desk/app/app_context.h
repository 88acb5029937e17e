#pragma once
// Everything a screen of the desk reaches: the connection, the main accessor, the settings store,
// the connection fields, the logged-in operator and the organisation record, the program folder,
// the messenger and the screen factory. The main window owns one AppContext for the whole run and
// hands it to every screen it opens.

#include "app/screen_factory.h"
#include "data/dbaccessor.h"
#include "data/dbconnection.h"
#include "records/entities.h"
#include "settings/uglobalvar.h"

#include <QObject>
#include <QString>

#include <memory>

class Messenger;

class AppContext {
public:
    // Connection defaults, put into the fields by applyConnectionDefaults().
    static constexpr const char *DefaultUserId = "admin";
    static constexpr const char *DefaultNodeAddress = "local";
    static constexpr int DefaultMsgPort = 5882;
    static constexpr int DefaultTaskPort = 5881;
    static constexpr int DefaultWebPort = 80;
    static constexpr const char *DefaultNodeId = "china";
    static constexpr const char *DefaultDatabaseId = "dizozedoz";
    static constexpr const char *DefaultProvinceId = "33";

    AppContext();
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The connection, and the main accessor bound to it (time-out 30 s).
    DbConnection conn;
    DBAccessor dba{&conn, 30};
    // The settings store ("vtqd.ini" and section Deploy).
    UGlobalvar settings;

    // The program's folder (no trailing separator; use QDir(s_DefaultDir).filePath(name)).
    QString s_DefaultDir;

    // Connection fields. The connection uses node address, database id, user and password;
    // ports, node id and province are kept for the setup dialog.
    QString s_ProvinceId;
    QString s_NodeAddress;
    int s_MsgPort = 0;
    int s_TaskPort = 0;
    int s_WebPort = 0;
    QString s_NodeId;
    QString s_DatabaseId;
    QString s_qbuserid;
    QString s_qbuserpassword;
    bool isconnected = false;

    // The logged-in operator and the organisation record (null before login / before they are read).
    std::unique_ptr<TOperator> a_Operator;
    std::unique_ptr<TDomain> a_Domain;
    // True once the program is ending; mutes the connection-lost handling.
    bool shutdown = false;

    // Screens of the commands.
    ScreenFactory screens;

    // The messenger every screen shows its messages through (not owned; must be set before use).
    void setMessenger(Messenger *m) { messenger_ = m; }
    Messenger &messenger() const { return *messenger_; }
    bool hasMessenger() const { return messenger_ != nullptr; }

    // Puts the defaults into the connection fields, then takes node address, user and password from
    // the settings' section Deploy where they are set there.
    void applyConnectionDefaults();
    // Binds the accessor: its connection, target node id and target database id.
    void bindAccessor();
    // Opens the connection with the current fields (the embedded file "<database id>.db" in the program
    // folder for node address "local" or empty, else PostgreSQL host[:port]) and makes sure the schema
    // is there. An existing embedded file is first checked read-only (see SqliteFileCheck) and a damaged
    // one is not opened, so nothing is written into it. Sets isconnected. False with lastConnectError()
    // on failure.
    bool openConnection();
    // Tells the next openConnection that `file` was just checked and passed, so it is not checked twice.
    void setDatabaseChecked(const QString &file) { checkedFile_ = file; }
    // Closes the connection (when open) and clears isconnected.
    void closeConnection();
    QString lastConnectError() const { return connectError_; }
    // The embedded database file the current fields name; empty when they name a PostgreSQL server.
    QString embeddedDatabaseFile() const;

    // Full path of a file in the program folder.
    QString programFile(const QString &name) const;

private:
    Messenger *messenger_ = nullptr;
    QString connectError_;
    QString checkedFile_;

public:
    // The desk's one mass-sending run, created by the SMS area when first needed; it outlives the screen
    // that started it so a screen docked again finds it. Goes first when the context ends.
    std::unique_ptr<QObject> smsMass;
};
