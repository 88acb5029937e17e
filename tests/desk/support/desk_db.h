#pragma once
// Connects a desk context to a test database opened by testdb::TestDb: on SQLite the context opens
// the same file itself (node "local", the file's base name as database id, in the file's folder); on
// PostgreSQL it opens the test schema and is marked connected.

#include "app/app_context.h"
#include "desk/data/testdb.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace desktest {

inline ::testing::AssertionResult connectContext(AppContext &ctx, const testdb::TestDb &db)
{
    if (db.backend() == Backend::SQLite) {
        const QFileInfo fi(db.sqlitePath());
        ctx.s_DefaultDir = fi.absolutePath();
        ctx.s_NodeAddress = QStringLiteral("local");
        ctx.s_DatabaseId = fi.completeBaseName();
        if (!ctx.openConnection()) return ::testing::AssertionFailure() << ctx.lastConnectError().toStdString();
    } else {
        if (!ctx.conn.openPostgres(db.pgParams()))
            return ::testing::AssertionFailure() << ctx.conn.lastError().toStdString();
        ctx.bindAccessor();
        ctx.isconnected = true;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace desktest
