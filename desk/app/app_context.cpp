/*
 * Fills the connection fields from defaults and settings, and opens or closes the connection they
 * describe. Opening goes through binding the accessor, checking an embedded file, connecting and
 * ensuring the schema; isconnected turns true only after the last step, and a failure leaves its
 * text in connectError_.
 */
#include "app/app_context.h"

#include "data/schema.h"
#include "data/sqlite_file_check.h"

#include <QDir>

AppContext::AppContext()
{
    applyConnectionDefaults();
}

AppContext::~AppContext()
{
    smsMass.reset();
    // The records go before the connection they came from.
    a_Operator.reset();
    a_Domain.reset();
}

void AppContext::applyConnectionDefaults()
{
    s_qbuserid = QString::fromLatin1(DefaultUserId);
    s_qbuserpassword.clear();
    s_NodeAddress = QString::fromLatin1(DefaultNodeAddress);
    s_MsgPort = DefaultMsgPort;
    s_TaskPort = DefaultTaskPort;
    s_NodeId = QString::fromLatin1(DefaultNodeId);
    s_WebPort = DefaultWebPort;
    s_DatabaseId = QString::fromLatin1(DefaultDatabaseId);
    s_ProvinceId = QString::fromLatin1(DefaultProvinceId);
    // Only a non-empty setting replaces a default, so an unset address stays "local".
    if (!settings.NodeAddress.isEmpty()) {
        s_NodeAddress = settings.NodeAddress;
    }
    if (!settings.DbUser.isEmpty()) {
        s_qbuserid = settings.DbUser;
    }
    if (!settings.DbPassword.isEmpty()) {
        s_qbuserpassword = settings.DbPassword;
    }
}

void AppContext::bindAccessor()
{
    dba.setConnection(&conn);
    dba.setTargetNodeId(s_NodeId);
    dba.setTargetDatabaseId(s_DatabaseId);
}

bool AppContext::openConnection()
{
    connectError_.clear();
    if (conn.isOpen()) {
        conn.close();
    }
    isconnected = false;
    bindAccessor();
    const QString file = embeddedDatabaseFile();
    // The mark counts only for the very file the fields name now. It is cleared at once, whatever
    // follows, so one earlier check spares one check and the next opening tests the file again.
    const bool checked = !file.isEmpty() && file == checkedFile_;
    checkedFile_.clear();
    if (!file.isEmpty() && !checked) {
        const SqliteFileCheck check = SqliteFileCheck::run(file);
        // Only a Damaged result stops here; any other goes on to the opening.
        if (check.result == SqliteFileCheck::Result::Damaged) {
            connectError_ = check.error;
            return false;
        }
    }
    const QString ssl = settings.DbSslMode.isEmpty() ? QStringLiteral("prefer") : settings.DbSslMode;
    if (!conn.open(s_NodeAddress, s_DatabaseId, s_DefaultDir, s_qbuserid, s_qbuserpassword, ssl)) {
        connectError_ = conn.lastError();
        return false;
    }
    QString error;
    if (!Schema::ensureSchema(conn, nullptr, &error)) {
        connectError_ = error;
        // Without its schema the connection is of no use, so it is closed again and stays in step
        // with isconnected.
        conn.close();
        return false;
    }
    isconnected = true;
    return true;
}

void AppContext::closeConnection()
{
    if (conn.isOpen()) {
        conn.close();
    }
    isconnected = false;
}

QString AppContext::embeddedDatabaseFile() const
{
    return DbConnection::embeddedFilePath(s_NodeAddress, s_DatabaseId, s_DefaultDir);
}

QString AppContext::programFile(const QString &name) const
{
    return QDir(s_DefaultDir).filePath(name);
}
