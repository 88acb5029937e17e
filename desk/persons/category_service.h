#pragma once
// The person categories (table Department), without widgets: the list, and adding, changing and deleting
// one category. Each call returns an outcome that carries the message the screen shows (text, caption
// and icon), so the screens only show it.
//
// A code or name typed by the operator is cleaned before anything else: control characters removed
// (util::withoutControls), then blanks at both ends. A code must then be non-empty and at most 6 CP936
// bytes (the width DepId has in the databases that keep it as ANSI text, so three hanzi fit and four do
// not); a name at most 32 characters. Codes may hold any other character ("A-1"); every value is bound.
//
// A failed read is an error, never "not there": the conflict message ("deleted by another operator")
// shows only when the row is really gone.

#include "app/messenger.h"
#include "records/person_category.h"

#include <QList>
#include <QString>

class DBAccessor;

struct CategoryOutcome {
    enum class Status {
        Done,
        InvalidCode,  // blank, or longer than 6 CP936 bytes: nothing sent
        NameTooLong,  // over 32 characters: nothing sent
        Exists,       // another category has that code
        Conflict,     // the category being changed is no longer there
        Failed,       // a read or write failed; nothing was changed
    };

    Status status = Status::Done;
    QString text;  // the message to show; "" when there is none (a list read, an add or an edit that worked)
    QString caption;
    MsgIcon icon = MsgIcon::NoIcon;
    PersonCategory saved;  // add and edit: the category as stored (cleaned code and name)

    bool ok() const { return status == Status::Done; }
};

struct CategoryList {
    CategoryOutcome outcome;
    QList<PersonCategory> rows;  // as stored, in code order; empty when the read failed
};

class CategoryService {
public:
    static constexpr int CodeMaxBytes = 6;
    static constexpr int NameMaxLength = 32;

    explicit CategoryService(DBAccessor &dba) : dba_(dba) {}

    // Every category in code order.
    CategoryList list();
    // A new category. Refused when the code is taken.
    CategoryOutcome add(const QString &code, const QString &name);
    // Gives the category stored as oldCode the new code and name, and moves its persons to the new code
    // in the same transaction; the persons keep their own copy of the category name. A code left as it
    // was skips the test for a taken code.
    CategoryOutcome edit(const QString &oldCode, const QString &code, const QString &name);
    // Deletes the category stored as code, every person of it and their rows in every meeting, in one
    // transaction. A category already deleted elsewhere still has its persons removed.
    CategoryOutcome remove(const QString &code);

    // The cleaned code and name of typed text; the outcome says whether they may be stored.
    static CategoryOutcome check(const QString &code, const QString &name);

private:
    // The number of categories with that code; -1 when the read fails.
    int countCode(const QString &code);

    DBAccessor &dba_;
};
