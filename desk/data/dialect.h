#pragma once
// SQL differences between the embedded SQLite file and a PostgreSQL server.

#include <QString>
#include <QStringList>

enum class Backend { SQLite, PostgreSQL };

class Dialect {
public:
    explicit Dialect(Backend b = Backend::SQLite) : backend_(b) {}
    Backend backend() const { return backend_; }
    bool isSqlite() const { return backend_ == Backend::SQLite; }
    bool isPostgres() const { return backend_ == Backend::PostgreSQL; }

    // Server's local time, second precision, usable as a value for a date-time column
    // (SQLite: text "yyyy-MM-dd HH:mm:ss"; PostgreSQL: localtimestamp(0)).
    QString nowExpr() const;
    // Server's local time as text "yyyy-MM-dd HH:mm:ss" (for SELECTs that show it).
    QString nowText() const;
    // "not yet ended": "<endColumn> > <now>".
    QString notEndedCond(const QString &endColumn = QStringLiteral("EndTime")) const;
    // <column> with every character up to U+0020 removed at both ends, as the desk trims typed text.
    // An expression index made on this text serves the lookups that compare with it.
    QString trimmedExpr(const QString &column) const;

    // Column definition of an identity key "ID ... PRIMARY KEY" (ids never reused).
    QString identityColumn(const QString &name) const;
    QString blobType() const;      // "BLOB" / "bytea"
    QString dateTimeType() const;  // "DATETIME" / "timestamp(0)"
    // " LIMIT ? OFFSET ?" (binds: count, offset).
    QString limitOffset() const { return QStringLiteral(" LIMIT ? OFFSET ?"); }

    // Case-insensitive match of OperatorId with one bound value: "OperatorId = ? COLLATE NOCASE"
    // or "lower(OperatorId) = lower(?)".
    QString operatorIdEquals(const QString &column = QStringLiteral("OperatorId")) const;

    // "<column> holds this text anywhere, ignoring letter case": "<column> LIKE ? ESCAPE '\'" (SQLite's LIKE
    // ignores the case of ASCII letters) or "<column> ILIKE ? ESCAPE '\'", with containsPattern(text) bound.
    QString containsCond(const QString &column) const;
    // "%<text>%" with every "%", "_" and "\" of the text escaped by "\", so they match only themselves.
    static QString containsPattern(const QString &text);

    // [A-Za-z_][A-Za-z0-9_]*, at most 63 characters.
    static bool isValidIdentifier(const QString &name);
    // Quoted identifier; PostgreSQL folds to lower case first (so it matches unquoted DDL names).
    // Empty when the name is not a valid identifier.
    QString quoteIdentifier(const QString &name) const;
    // "ALTER TABLE <table> ADD <quoted column> varchar(50)" and "... DROP COLUMN <quoted column>" for a
    // user column; empty when a name is invalid or the column is one of the table's built-in columns.
    QString addColumnSql(const QString &table, const QString &column) const;
    QString dropColumnSql(const QString &table, const QString &column) const;

private:
    Backend backend_;
};
