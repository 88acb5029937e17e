/*
 * Joins conditions by wrapping both texts in parentheses and adding the bind lists left to right,
 * so that each value still meets its own placeholder.
 */
#include "data/cond.h"

Cond::Cond(const QString &sql, const QVariantList &binds) : sql_(sql), binds_(binds) {}

Cond Cond::all()
{
    Cond c;
    c.all_ = true;
    return c;
}

Cond Cond::operator&&(const Cond &other) const
{
    if (all_ || isEmpty()) return other;
    if (other.all_ || other.isEmpty()) return *this;
    Cond c(QStringLiteral("(%1) AND (%2)").arg(sql_, other.sql_), binds_ + other.binds_);
    return c;
}

QString Cond::whereClause() const
{
    if (all_ || isEmpty()) return {};
    return QStringLiteral(" WHERE ") + sql_;
}
