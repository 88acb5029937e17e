#include "data/schema.h"

#include "data/dbconnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include <algorithm>

namespace {
enum class Col { Text, Int, Flag, DateTime, Blob, Identity };

struct ColumnDef {
    const char *name;
    Col kind;
    int width;  // text width
};

struct TableDef {
    const char *name;
    std::initializer_list<ColumnDef> columns;
    const char *key;  // primary key column list, or nullptr
};

const TableDef kTables[] = {
    {"Operator",
     {{"OperatorId", Col::Text, 16},
      {"OperatorName", Col::Text, 16},
      {"OperatorPassword", Col::Text, 128},
      {"RoleId", Col::Text, 2},
      {"RoleName", Col::Text, 16},
      {"DepartId", Col::Text, 2},
      {"DepartName", Col::Text, 32},
      {"Rights", Col::Text, 16}},
     "OperatorId"},
    {"Role",
     {{"RoleId", Col::Text, 2}, {"RoleName", Col::Text, 16}, {"RoleNote", Col::Text, 48}, {"Rights", Col::Text, 16}},
     "RoleId"},
    {"OperatorClass", {{"DepartId", Col::Text, 2}, {"DepartName", Col::Text, 32}}, "DepartId"},
    {"Domain",
     {{"DomainCode", Col::Text, 20},
      {"DomainName", Col::Text, 48},
      {"AreaCode", Col::Text, 8},
      {"AreaName", Col::Text, 48},
      {"Address", Col::Text, 48},
      {"Telephone", Col::Text, 32},
      {"Contact", Col::Text, 16},
      {"CurrentYYYYMM", Col::Text, 6},
      {"ManageMode", Col::Text, 4}},
     nullptr},
    {"Department", {{"DepId", Col::Text, 6}, {"DepName", Col::Text, 32}}, "DepId"},
    {"Employee",
     {{"EmpNo", Col::Text, 50},
      {"DepId", Col::Text, 6},
      {"DepName", Col::Text, 32},
      {"Name", Col::Text, 50},
      {"Mobile", Col::Text, 32},
      {"WeiXinId", Col::Text, 64},
      {"Job", Col::Text, 100},
      {"Company", Col::Text, 200},
      {"MailBox", Col::Text, 100},
      {"Remark", Col::Text, 500},
      {"GroupNo", Col::Text, 50},
      {"IdNo", Col::Text, 32},
      {"Photo", Col::Blob, 0},
      {"QrCodeImg", Col::Blob, 0},
      {"CreateTime", Col::DateTime, 0}},
     "EmpNo"},
    {"CustomField",
     {{"ID", Col::Identity, 0},
      {"FieldName", Col::Text, 20},
      {"Field", Col::Text, 20},
      {"FieldType", Col::Int, 0},
      {"Info", Col::Text, 150},
      {"Length", Col::Int, 0}},
     nullptr},
    {"Meeting",
     {{"ID", Col::Identity, 0},
      {"Title", Col::Text, 50},
      {"BeginTime", Col::DateTime, 0},
      {"EndTime", Col::DateTime, 0},
      {"Remark", Col::Text, 200},
      {"IsClose", Col::Flag, 0},
      {"IsSign", Col::Flag, 0}},
     nullptr},
    {"Participants",
     {{"MeetingId", Col::Int, 0},
      {"EmpNo", Col::Text, 50},
      {"IsSign", Col::Flag, 0},
      {"SignTime", Col::DateTime, 0},
      {"IsSend", Col::Flag, 0},
      {"IsWinning", Col::Flag, 0}},
     "MeetingId, EmpNo"},
    {"Lottery",
     {{"Id", Col::Identity, 0},
      {"MeetingId", Col::Int, 0},
      {"AwardName", Col::Text, 20},
      {"Num", Col::Int, 0},
      {"DefaultEmp", Col::Text, 200},
      {"WinEmp", Col::Text, 500}},
     nullptr},
    {"SmsLog",
     {{"Id", Col::Identity, 0},
      {"CardId", Col::Text, 50},
      {"Name", Col::Text, 50},
      {"Mobile", Col::Text, 32},
      {"Content", Col::Text, 1000},
      {"SendTime", Col::DateTime, 0},
      {"Num", Col::Int, 0}},
     nullptr},
};

constexpr const char *kVersionTable = "SchemaVersion";

QString columnSql(const Dialect &d, const TableDef &t, const ColumnDef &c)
{
    const QString name = QLatin1String(c.name);
    const QString tname = QLatin1String(t.name);
    switch (c.kind) {
    case Col::Identity:
        return d.identityColumn(name);
    case Col::Text: {
        QString s = QStringLiteral("%1 varchar(%2)").arg(name).arg(c.width);
        if (tname == QLatin1String("Operator") && name == QLatin1String("OperatorId") && d.isSqlite())
            s += QStringLiteral(" COLLATE NOCASE");
        if (t.key && QString::fromLatin1(t.key).split(QStringLiteral(", ")).contains(name))
            s += QStringLiteral(" NOT NULL");
        return s;
    }
    case Col::Int:
        return name + QStringLiteral(" integer") +
               (t.key && QString::fromLatin1(t.key).contains(name) ? QStringLiteral(" NOT NULL") : QString());
    case Col::Flag:
        return name + QStringLiteral(" smallint NOT NULL DEFAULT 0");
    case Col::DateTime: {
        QString s = name + QLatin1Char(' ') + d.dateTimeType();
        if (name == QLatin1String("CreateTime") || name == QLatin1String("SendTime"))
            s += QStringLiteral(" DEFAULT ") +
                 (d.isSqlite() ? QStringLiteral("(datetime('now','localtime'))") : d.nowExpr());
        return s;
    }
    case Col::Blob:
        return name + QLatin1Char(' ') + d.blobType();
    }
    return name;
}

struct IndexDef {
    QString name;
    QString sql;
};
QList<IndexDef> addedIndexes(const Dialect &d);

QStringList createStatements(const Dialect &d)
{
    QStringList out;
    for (const TableDef &t : kTables) {
        QStringList cols;
        for (const ColumnDef &c : t.columns) cols << columnSql(d, t, c);
        if (t.key) cols << QStringLiteral("PRIMARY KEY (%1)").arg(QLatin1String(t.key));
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t.name), cols.join(QStringLiteral(", ")));
    }
    if (d.isPostgres()) out << QStringLiteral("CREATE UNIQUE INDEX operator_lower_id ON Operator (lower(OperatorId))");
    out << QStringLiteral("CREATE INDEX employee_depid ON Employee (DepId)");
    out << QStringLiteral("CREATE INDEX participants_empno ON Participants (EmpNo)");
    out << QStringLiteral("CREATE UNIQUE INDEX customfield_field ON CustomField (Field)");
    for (const IndexDef &i : addedIndexes(d)) out << i.sql;
    out << QStringLiteral("CREATE TABLE %1 (Version integer NOT NULL)").arg(QLatin1String(kVersionTable));
    return out;
}

// Indexes added since the first schema, made with it and, when missing, on opening an older database.
//
// Indexes of the sign-in desks: the totals by flag, the participant list in its display order (newest
// sign-in first, unsigned rows last), and the lookups by trimmed mobile number and trimmed ID-card number
// (Dialect::trimmedExpr, the text the lookups compare). Made with IF NOT EXISTS so that databases created before them get them too.
//
// Indexes of the person list, which pages in EmpNo order under one filter at a time:
// - employee_list holds the columns the list searches with "contains" and the join's DepId, in EmpNo order:
//   such a search, the count and the skipping of earlier pages read this index, never the rows, which hold
//   the QR images and photos;
// - employee_dep_empno gives a category's persons in EmpNo order; employee_create_time the persons added on
//   one day; employee_idno and employee_groupno the card search.
// None is made over a user column: SQLite could not drop such a column while an index names it.
QList<IndexDef> addedIndexes(const Dialect &d)
{
    const auto index = [](const char *name, const QString &on) {
        const QString n = QLatin1String(name);
        return IndexDef{n, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(n, on)};
    };
    QList<IndexDef> out{
        index("participants_meeting_sign", QStringLiteral("Participants (MeetingId, IsSign)")),
        index("participants_meeting_time", QStringLiteral("Participants (MeetingId, SignTime DESC%1, EmpNo)")
                                               .arg(d.isSqlite() ? QString() : QStringLiteral(" NULLS LAST"))),
        index("employee_trim_mobile", QStringLiteral("Employee (%1)").arg(d.trimmedExpr(QStringLiteral("Mobile")))),
        index("employee_trim_idno", QStringLiteral("Employee (%1)").arg(d.trimmedExpr(QStringLiteral("IdNo")))),
        index("employee_list", QStringLiteral("Employee (EmpNo, DepId, Name, Mobile)")),
        index("employee_dep_empno", QStringLiteral("Employee (DepId, EmpNo)")),
        index("employee_create_time", QStringLiteral("Employee (CreateTime)")),
        index("employee_idno", QStringLiteral("Employee (IdNo)")),
        index("employee_groupno", QStringLiteral("Employee (GroupNo)")),
        index("participants_report", QStringLiteral("Participants (MeetingId DESC, EmpNo)")),  // report order
    };
    // The send log pages SmsLog newest first with its count. SQLite counts rows through the smallest
    // index and, without one, reads the whole table with every message text; this one holds only Id, so
    // it also serves the skipping of earlier pages. On PostgreSQL an index over Id is the key's index
    // again and would only cost writes.
    if (d.isSqlite()) out << index("smslog_id", QStringLiteral("SmsLog (Id)"));
    return out;
}

struct Row {
    QString sql;
    QVariantList binds;
};

QList<Row> builtInRows()
{
    QList<Row> rows;
    const char *roles[][3] = {{"00", "超级管理员", "0111111111111000"},
                              {"01", "系统管理员", "0111111111111000"},
                              {"02", "会议管理员", "0111110111111000"},
                              {"03", "签到员", "0001000010100000"},
                              {"04", "查询员", "0000010001000000"}};
    for (const auto &r : roles)
        rows << Row{QStringLiteral("INSERT INTO Role (RoleId, RoleName, RoleNote, Rights) VALUES (?, ?, ?, ?)"),
                    {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString(), QString::fromUtf8(r[2])}};
    rows << Row{QStringLiteral("INSERT INTO OperatorClass (DepartId, DepartName) VALUES (?, ?)"),
                {QStringLiteral("00"), QStringLiteral("单位本级")}};
    rows << Row{QStringLiteral("INSERT INTO Domain (DomainCode, DomainName, AreaCode, AreaName, Address, Telephone, "
                               "Contact, CurrentYYYYMM, ManageMode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QString(), QStringLiteral("未设置使用单位"), QString(), QString(), QString(), QString(), QString(),
                 QString(), QStringLiteral("0")}};
    rows << Row{QStringLiteral("INSERT INTO %1 (Version) VALUES (?)").arg(QLatin1String(kVersionTable)),
                {Schema::Version}};
    return rows;
}

QStringList existingTables(QSqlDatabase &db, const Dialect &d, bool &ok)
{
    QSqlQuery q(db);
    ok = d.isSqlite() ? q.exec(QStringLiteral("SELECT name AS table_name FROM sqlite_master WHERE type='table'"))
                      : q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                              "WHERE table_schema = current_schema()"));
    QStringList out;
    while (ok && q.next()) out << q.value(QStringLiteral("table_name")).toString().toLower();
    return out;
}
}  // namespace

namespace Schema {
QStringList tableNames()
{
    QStringList out;
    for (const TableDef &t : kTables) out << QLatin1String(t.name);
    return out;
}

QStringList columns(const QString &table)
{
    for (const TableDef &t : kTables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0) continue;
        QStringList out;
        for (const ColumnDef &c : t.columns) out << QLatin1String(c.name);
        return out;
    }
    return {};
}

bool isBuiltInColumn(const QString &name)
{
    for (const TableDef &t : kTables)
        for (const ColumnDef &c : t.columns)
            if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

int textWidth(const QString &table, const QString &column)
{
    for (const TableDef &t : kTables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0) continue;
        for (const ColumnDef &c : t.columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return c.kind == Col::Text ? c.width : 0;
        // Other columns of Employee are user-defined varchar(50) columns.
        return table.compare(QLatin1String("Employee"), Qt::CaseInsensitive) == 0 ? 50 : 0;
    }
    return 0;
}

QString identityColumn(const QString &table)
{
    for (const TableDef &t : kTables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0) continue;
        for (const ColumnDef &c : t.columns)
            if (c.kind == Col::Identity) return QLatin1String(c.name);
    }
    return {};
}

bool ensureSchema(DbConnection &conn, QStringList *created, QString *error)
{
    if (created) created->clear();
    auto setError = [&](const QString &e) {
        if (error) *error = e;
        return false;
    };
    if (!conn.isOpen()) return setError(QStringLiteral("no open database connection"));
    QSqlDatabase db = conn.database();
    const Dialect &d = conn.dialect();
    bool ok = false;
    const QStringList have = existingTables(db, d, ok);
    if (!ok) return setError(QStringLiteral("cannot list the tables of the database"));

    QStringList ours = tableNames();
    ours << QLatin1String(kVersionTable);
    QStringList present, missing;
    for (const QString &t : ours) (have.contains(t.toLower()) ? present : missing) << t;
    if (missing.isEmpty()) {
        // Indexes added since the database was made. They only make the sign-in faster, so a database
        // that refuses them (a role without the right to index) still opens. Only missing ones are
        // made: even with IF NOT EXISTS, PostgreSQL locks the table against writes before it looks.
        QSqlQuery list(db);
        const bool listed = d.isSqlite() ? list.exec(QStringLiteral("SELECT name AS index_name FROM sqlite_master "
                                                                    "WHERE type = 'index'"))
                                         : list.exec(QStringLiteral("SELECT indexname AS index_name FROM pg_indexes "
                                                                    "WHERE schemaname = current_schema()"));
        QStringList indexes;
        while (listed && list.next()) indexes << list.value(QStringLiteral("index_name")).toString().toLower();
        for (const IndexDef &i : addedIndexes(d)) {
            if (listed && indexes.contains(i.name)) continue;
            QSqlQuery q(db);
            q.exec(i.sql);
        }
        return true;
    }
    if (!present.isEmpty())
        return setError(QStringLiteral("the database holds only part of the desk's tables (missing: %1); "
                                       "it is left unchanged")
                            .arg(missing.join(QStringLiteral(", "))));

    QSqlQuery q(db);
    if (!q.exec(d.isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        return setError(q.lastError().text());
    QString failure;
    for (const QString &sql : createStatements(d)) {
        if (!q.exec(sql)) {
            failure = q.lastError().text();
            break;
        }
    }
    if (failure.isEmpty()) {
        for (const Row &r : builtInRows()) {
            q.prepare(r.sql);
            for (const QVariant &v : r.binds) q.addBindValue(v);
            if (!q.exec()) {
                failure = q.lastError().text();
                break;
            }
        }
    }
    if (failure.isEmpty() && !q.exec(QStringLiteral("COMMIT"))) failure = q.lastError().text();
    if (!failure.isEmpty()) {
        {
            QSqlQuery rb(db);
            rb.exec(QStringLiteral("ROLLBACK"));
        }
        // Another desk may have created the schema at the same moment.
        const QStringList now = existingTables(db, d, ok);
        const bool complete =
            ok && std::all_of(ours.begin(), ours.end(), [&](const QString &t) { return now.contains(t.toLower()); });
        if (complete) return true;
        return setError(QStringLiteral("cannot create the tables: ") + failure);
    }
    if (created) *created = ours;
    return true;
}
}  // namespace Schema
