#pragma once
// A search condition: SQL text with `?` placeholders plus the values bound to them, in order.
// Values never go into the text. An empty Cond is refused by every write that needs a condition;
// "every row" must be asked for explicitly with Cond::all().

#include <QString>
#include <QVariant>
#include <QVariantList>

class Cond {
public:
    Cond() = default;  // empty: refused where a condition is required
    explicit Cond(const QString &sql, const QVariantList &binds = {});

    // Selects every row of the table.
    static Cond all();

    bool isEmpty() const { return !all_ && sql_.trimmed().isEmpty(); }
    bool isAll() const { return all_; }
    const QString &sql() const { return sql_; }
    const QVariantList &binds() const { return binds_; }

    // "(a) AND (b)" with both bind lists; all() AND x is x.
    Cond operator&&(const Cond &other) const;

    // " WHERE <sql>" for a real condition, "" for all(); empty for an empty Cond too (callers refuse that first).
    QString whereClause() const;

private:
    QString sql_;
    QVariantList binds_;
    bool all_ = false;
};
