#pragma once
// The person list's reads and its delete, without widgets: the categories of the tree, one page of
// persons under a filter, and deleting persons with their participations.
//
// The list reads Employee LEFT JOIN Department, so a person whose category row is missing is listed with
// an empty category. Rows are ordered by EmpNo; a page has the rows FetchDataPage gives over that
// statement. Every filter value is bound; column expressions come from the fixed search items only.

#include "data/cond.h"
#include "records/person_category.h"
#include "util/paging.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DBAccessor;
class Dialect;

// One row of the person list, its twelve columns.
struct PersonListRow {
    QString empNo;
    QString category;  // Department.DepName; empty when the category row is missing
    QString name;
    QString mobile;
    QString groupNo;
    QString weiXinId;
    QString idNo;
    QString job;
    QString company;
    QString mailBox;
    QString remark;
    QString createTime;  // "yyyy-MM-dd HH:mm:ss"; empty when not set
};

// The search items of "查询项目：", in the list's order.
enum class PersonSearchItem {
    EmpNo,       // "编号"
    Category,    // "所属类别": the category's name
    Name,        // "学员姓名"
    Mobile,      // "手机号码"
    CreateTime,  // "加入时间": the day the person was added
};

struct PersonFilter {
    enum class Kind { All, Category, Contains, Day, IdCard };

    Kind kind = Kind::All;
    PersonSearchItem item = PersonSearchItem::EmpNo;  // Contains
    QString text;  // Category: the code; Contains: the text; IdCard: the trimmed number
    QDate day;     // Day

    static PersonFilter all() { return {}; }
    static PersonFilter category(const QString &code) { return {Kind::Category, {}, code, {}}; }
    static PersonFilter contains(PersonSearchItem item, const QString &text)
    {
        return {Kind::Contains, item, text, {}};
    }
    static PersonFilter onDay(const QDate &day) { return {Kind::Day, {}, {}, day}; }
    static PersonFilter idCard(const QString &number) { return {Kind::IdCard, {}, number, {}}; }

    // The filter of the search box: an empty trimmed text lists everyone under every item; "加入时间" takes
    // yyyy-MM-dd, yyyy-M-d, yyyy/M/d or yyyyMMdd and gives nullopt for text it cannot read as a day.
    static std::optional<PersonFilter> fromSearch(PersonSearchItem item, const QString &text);

    // The condition over the list's statement (Employee e LEFT JOIN Department d), for that dialect.
    Cond toCond(const Dialect &dialect) const;
};

// One page of the list.
struct PersonPage {
    bool ok = false;  // false: the read failed (rows empty)
    QList<PersonListRow> rows;
    int allRecords = 0;  // rows under the filter, all pages
    int allPages = 0;    // util::pageCount(allRecords, perPage)
};

class PersonQuery {
public:
    explicit PersonQuery(DBAccessor &dba) : dba_(dba) {}

    // The categories ordered by code; false when the read fails.
    bool categories(QList<PersonCategory> &out);
    // Page pageNo (from 1) of perPage rows under the filter; a page past the end has no rows.
    PersonPage page(const PersonFilter &filter, int pageNo, int perPage = util::RowsPerPage);
    // Deletes these persons and their rows in every meeting, in one transaction; blank numbers are skipped
    // (numbers are trimmed). An empty list sends nothing and succeeds.
    bool remove(const QStringList &empNos);

private:
    DBAccessor &dba_;
};
