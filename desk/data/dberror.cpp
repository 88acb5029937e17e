/*
 * Joins code and text into what(), as in "SQL: disk full".
 */
#include "data/dberror.h"

DbError::DbError(const QString &code, const QString &text)
    : std::runtime_error((code + QStringLiteral(": ") + text).toStdString()), code_(code), text_(text)
{}
