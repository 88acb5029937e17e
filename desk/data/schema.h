#pragma once
// The desk's tables. ensureSchema creates the eleven tables, the schema-version table and the built-in
// rows (roles "00".."04", department "00", one Domain row) in one transaction on an empty database.
// A database that already has the full schema keeps its tables and rows; it only gains the sign-in
// indexes it lacks (made when the role may, skipped otherwise). One with only some of the tables is
// refused with an error and nothing is created.

#include <QString>
#include <QStringList>

class DbConnection;

namespace Schema {
inline constexpr int Version = 1;
// The eleven tables, in creation order.
QStringList tableNames();
// Built-in column names of a table (as spelled in the schema), empty for an unknown table.
QStringList columns(const QString &table);
// True when name is a built-in column of any table (case ignored) — user columns must not take one.
bool isBuiltInColumn(const QString &name);
// Width of a text column (0 for non-text or unknown); Employee columns outside the built-in list are the
// user-defined varchar(50) columns.
int textWidth(const QString &table, const QString &column);
// The identity column of a table ("ID" / "Id"), empty when it has none.
QString identityColumn(const QString &table);
// created receives the names of the tables created (empty when the schema was already there).
bool ensureSchema(DbConnection &conn, QStringList *created, QString *error);
}  // namespace Schema
