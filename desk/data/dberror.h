#pragma once
// Error raised by collected writes (CommitTrans / CommitMergeTasks / enqueueing a bad write inside a
// batch). Outside a batch the accessor reports failures as False plus GetLastError instead.

#include <QString>

#include <stdexcept>

class DbError : public std::runtime_error {
public:
    DbError(const QString &code, const QString &text);
    const QString &code() const { return code_; }
    const QString &text() const { return text_; }

private:
    QString code_;
    QString text_;
};

// Error codes the data layer itself produces (the database's own codes pass through as they are).
namespace DbErrc {
inline constexpr const char *NotConnected = "NOT_CONNECTED";      // no open connection, or it was lost
inline constexpr const char *BadIdentifier = "BAD_IDENTIFIER";    // table/column name fails [A-Za-z_][A-Za-z0-9_]*
inline constexpr const char *UnknownColumn = "UNKNOWN_COLUMN";    // not a column of the table
inline constexpr const char *TooLong = "VALUE_TOO_LONG";          // value wider than its field definition
inline constexpr const char *EmptyCondition = "EMPTY_CONDITION";  // Cond() where a condition is required
inline constexpr const char *MultipleStatements = "MULTIPLE_STATEMENTS";
inline constexpr const char *BadArgument = "BAD_ARGUMENT";
inline constexpr const char *Sql = "SQL";                  // the database refused the statement
inline constexpr const char *Schema = "SCHEMA";            // partial or foreign schema
inline constexpr const char *NoId = "NO_FREE_ID";          // GenerateId ran out of ids
inline constexpr const char *Transaction = "TRANSACTION";  // RunInTransaction refused, or its transaction failed
}  // namespace DbErrc
