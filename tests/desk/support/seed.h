#pragma once
// Seeding of the desk's tables for tests and for trying the desk by hand: person categories
// (Department), persons (Employee, with their QR image as the desk stores it), meetings and
// participants. Every value is bound. Works on any open QSqlDatabase holding the desk's schema
// (SQLite or PostgreSQL); from a DBAccessor or an AppContext pass `conn.database()`.
//
// Header-only; needs Qt Sql and the QR painter (tallyo_qr).

#include "qr/qr_painter.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <utility>

namespace testing_support {

struct SeedCategory {
    QString depId;
    QString depName;
};

struct SeedPerson {
    QString empNo;
    QString name;
    QString depId;
    QString depName;
    QString mobile;
    QString company;
    QString job;
    QString groupNo;
    QString mailBox;
    QString idNo;
    QString remark;
    // QrCodeImg: the JPEG of the person number's QR symbol when set, else NULL.
    bool withQr = true;
};

struct SeedMeeting {
    QString title;
    QDateTime begin;
    QDateTime end;
    QString remark;
    bool closed = false;
};

namespace seed_detail {

// Unset text columns are stored as "", as the desk's editors store them.
inline QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

inline QString dateTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline bool isSqlite(const QSqlDriver *driver)
{
    return driver && driver->dbmsType() == QSqlDriver::SQLite;
}

inline bool run(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error)
{
    if (!q.prepare(sql)) {
        if (error) *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : binds) q.addBindValue(v);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

}  // namespace seed_detail

// Adds a category unless its code is already there. The overloads taking a query run their
// statements on it (one query for a whole transaction keeps PostgreSQL from freeing prepared
// statements inside a failed transaction).
inline bool seedCategory(QSqlQuery &q, const SeedCategory &c, QString *error = nullptr)
{
    return seed_detail::run(q,
                            QStringLiteral("INSERT INTO Department (DepId, DepName) SELECT ?, ? WHERE NOT EXISTS "
                                           "(SELECT 1 FROM Department WHERE DepId = ?)"),
                            {c.depId, seed_detail::text(c.depName), c.depId}, error);
}

inline bool seedCategory(QSqlDatabase db, const SeedCategory &c, QString *error = nullptr)
{
    QSqlQuery q(db);
    return seedCategory(q, c, error);
}

// Adds a person; fails when the person number is taken or its QR image cannot be made.
inline bool seedPerson(QSqlQuery &q, const SeedPerson &p, QString *error = nullptr)
{
    QVariant qr{QMetaType::fromType<QByteArray>()};
    if (p.withQr) {
        const QByteArray jpeg = QrPainter::jpeg(p.empNo);
        if (jpeg.isEmpty()) {
            if (error) *error = QStringLiteral("no QR image for person number \"%1\"").arg(p.empNo);
            return false;
        }
        qr = jpeg;
    }
    using seed_detail::text;
    return seed_detail::run(
        q,
        QStringLiteral("INSERT INTO Employee (EmpNo, DepId, DepName, Name, Mobile, Job, Company, MailBox, Remark, "
                       "GroupNo, IdNo, QrCodeImg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {p.empNo, text(p.depId), text(p.depName), text(p.name), text(p.mobile), text(p.job), text(p.company),
         text(p.mailBox), text(p.remark), text(p.groupNo), text(p.idNo), qr},
        error);
}

inline bool seedPerson(QSqlDatabase db, const SeedPerson &p, QString *error = nullptr)
{
    QSqlQuery q(db);
    return seedPerson(q, p, error);
}

// Adds a meeting (not signing in) and returns its new ID, or -1.
inline int seedMeeting(QSqlQuery &q, const SeedMeeting &m, QString *error = nullptr)
{
    const QVariantList binds = {m.title, seed_detail::dateTimeText(m.begin), seed_detail::dateTimeText(m.end),
                                seed_detail::text(m.remark), m.closed ? 1 : 0};
    const QString insert = QStringLiteral(
        "INSERT INTO Meeting (Title, BeginTime, EndTime, Remark, IsClose, IsSign) VALUES (?, ?, ?, ?, ?, 0)");
    if (seed_detail::isSqlite(q.driver())) {
        if (!seed_detail::run(q, insert, binds, error)) return -1;
        const QVariant id = q.lastInsertId();
        bool ok = false;
        const int n = id.toInt(&ok);
        if (!ok && error) *error = QStringLiteral("no id for the new meeting");
        return ok ? n : -1;
    }
    if (!seed_detail::run(q, insert + QStringLiteral(" RETURNING ID"), binds, error)) return -1;
    if (!q.next()) {
        if (error) *error = QStringLiteral("no id for the new meeting");
        return -1;
    }
    return q.value(0).toInt();
}

inline int seedMeeting(QSqlDatabase db, const SeedMeeting &m, QString *error = nullptr)
{
    QSqlQuery q(db);
    return seedMeeting(q, m, error);
}

// Adds the persons to the meeting; those in `signedIn` are marked signed in at `signTime`.
inline bool seedParticipants(QSqlQuery &q, int meetingId, const QStringList &empNos, const QStringList &signedIn = {},
                             const QDateTime &signTime = {}, QString *error = nullptr)
{
    const QString when = seed_detail::dateTimeText(signTime.isValid() ? signTime : QDateTime::currentDateTime());
    for (const QString &no : empNos) {
        const bool sign = signedIn.contains(no);
        if (!seed_detail::run(
                q,
                QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime, IsSend, "
                               "IsWinning) VALUES (?, ?, ?, ?, 0, 0)"),
                {meetingId, no, sign ? 1 : 0, sign ? QVariant(when) : QVariant(QMetaType::fromType<QString>())}, error))
            return false;
    }
    return true;
}

inline bool seedParticipants(QSqlDatabase db, int meetingId, const QStringList &empNos,
                             const QStringList &signedIn = {}, const QDateTime &signTime = {}, QString *error = nullptr)
{
    QSqlQuery q(db);
    return seedParticipants(q, meetingId, empNos, signedIn, signTime, error);
}

// The demo set: three categories (one code holding "-"), 23 persons with mobiles and QR images
// (among them "20240001", "A-1 b" and "会议0001"), six of them with ID numbers, and one open meeting
// from 08:00 on the day of `now` to 30 days after it. Its participants are the first 13 persons, two of them signed in before `now`
// (the moment the set is written); the other 10 persons are left for adding.
struct DemoSet {
    QList<SeedCategory> categories;
    QList<SeedPerson> persons;
    SeedMeeting meeting;
    QStringList participants;
    QStringList signedIn;
    QList<QDateTime> signTimes;  // SignTime of each of signedIn, in the same order
};

inline DemoSet demoSet(const QDateTime &now = QDateTime::currentDateTime())
{
    DemoSet d;
    d.categories = {{QStringLiteral("01"), QStringLiteral("会务组")},
                    {QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")},
                    {QStringLiteral("03"), QStringLiteral("参会代表")}};
    const QString company = QStringLiteral("示例科技有限公司");
    auto person = [&](const QString &no, const QString &name, int cat, const QString &mobile, const QString &job,
                      int group) {
        SeedPerson p;
        p.empNo = no;
        p.name = name;
        p.depId = d.categories[cat].depId;
        p.depName = d.categories[cat].depName;
        p.mobile = mobile;
        p.company = company;
        p.job = job;
        p.groupNo = QStringLiteral("第%1组").arg(group);
        return p;
    };
    d.persons << person(QStringLiteral("20240001"), QStringLiteral("张伟"), 0, QStringLiteral("13800000001"),
                        QStringLiteral("会务负责人"), 1)
              << person(QStringLiteral("A-1 b"), QStringLiteral("Anna Lee"), 1, QStringLiteral("15900000002"),
                        QStringLiteral("Guest"), 2)
              << person(QStringLiteral("会议0001"), QStringLiteral("王芳"), 2, QStringLiteral("18600000003"),
                        QStringLiteral("代表"), 3);
    const char *const names[] = {"李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄勇", "周婷", "吴强", "徐丽", "孙杰",
                                 "马超", "朱琳", "胡斌", "郭燕", "何军", "高峰", "林静", "罗敏", "梁晨", "宋佳"};
    const char *const prefixes[] = {"138", "159", "177", "186"};
    const char *const jobs[] = {"工程师", "经理", "主任", "专员"};
    for (int i = 0; i < 20; ++i) {
        const QString no = QStringLiteral("2024%1").arg(i + 2, 4, 10, QLatin1Char('0'));
        const QString mobile =
            QLatin1String(prefixes[i % 4]) + QStringLiteral("1234%1").arg(i + 2, 4, 10, QLatin1Char('0'));
        d.persons << person(no, QString::fromUtf8(names[i]), i % 3, mobile, QString::fromUtf8(jobs[i % 4]), i % 4 + 1);
    }
    // Resident ID numbers for the ID-card desk: five participants (one number ending in "X", the
    // card's check character) and one person outside the meeting; the others have none.
    const std::pair<int, const char *> idNos[] = {{0, "110101198503120703"}, {1, "31010419900725077X"},
                                                  {2, "440305198811090705"}, {5, "330106199202180777"},
                                                  {6, "510107198706300707"}, {14, "320102199509040704"}};
    for (const auto &[i, idNo] : idNos) d.persons[i].idNo = QString::fromLatin1(idNo);
    const QDate today = now.date();
    d.meeting = {QStringLiteral("年度工作会议"), QDateTime(today, QTime(8, 0)),
                 QDateTime(today.addDays(30), QTime(18, 0)), QStringLiteral("演示会议"), false};
    for (int i = 0; i < 13; ++i) d.participants << d.persons[i].empNo;
    d.signedIn = {d.persons[3].empNo, d.persons[4].empNo};
    // The early arrivals came in during the meeting's first hour when that has passed, otherwise in
    // the minutes before `now`; never later, so the desk lists no sign-in from the future.
    QDateTime latest = d.meeting.begin.addSecs(45 * 60);
    if (latest > now.addSecs(-60)) latest = now.addSecs(-60);
    d.signTimes = {latest.addSecs(-(17 * 60 + 23)), latest.addSecs(-(6 * 60 + 41))};
    return d;
}

struct SeedReport {
    bool ok = false;
    // True when demo persons were already there and nothing was written.
    bool skipped = false;
    QStringList existing;  // demo persons found (when skipped)
    int categories = 0;    // categories added
    int persons = 0;
    int meetingId = -1;
    int participants = 0;
    QString error;
};

// Writes the demo set in one transaction; skips everything when any of its persons exists already.
inline SeedReport seedDemoSet(QSqlDatabase db, const DemoSet &d = demoSet())
{
    SeedReport r;
    // One query for everything, so that it outlives the rollback of a failed transaction.
    QSqlQuery q(db);
    for (const SeedPerson &p : d.persons) {
        if (!seed_detail::run(q, QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = ?"), {p.empNo}, &r.error))
            return r;
        if (q.next() && q.value(0).toInt() > 0) r.existing << p.empNo;
    }
    q.finish();
    if (!r.existing.isEmpty()) {
        r.ok = true;
        r.skipped = true;
        return r;
    }
    if (!db.transaction()) {
        r.error = db.lastError().text();
        return r;
    }
    auto fail = [&]() {
        db.rollback();
        r.categories = r.persons = r.participants = 0;
        r.meetingId = -1;
        return r;
    };
    for (const SeedCategory &c : d.categories) {
        if (!seed_detail::run(q, QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {c.depId},
                              &r.error))
            return fail();
        const bool had = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (!seedCategory(q, c, &r.error)) return fail();
        if (!had) ++r.categories;
    }
    for (const SeedPerson &p : d.persons) {
        if (!seedPerson(q, p, &r.error)) return fail();
        ++r.persons;
    }
    r.meetingId = seedMeeting(q, d.meeting, &r.error);
    if (r.meetingId < 0) return fail();
    q.finish();
    for (const QString &no : d.participants) {
        const qsizetype k = d.signedIn.indexOf(no);
        const QStringList signedIn = k >= 0 ? QStringList{no} : QStringList{};
        const QDateTime when = k >= 0 && k < d.signTimes.size() ? d.signTimes.at(k) : QDateTime();
        if (!seedParticipants(q, r.meetingId, {no}, signedIn, when, &r.error)) return fail();
        q.finish();
    }
    r.participants = static_cast<int>(d.participants.size());
    if (!db.commit()) {
        r.error = db.lastError().text();
        return fail();
    }
    r.ok = true;
    return r;
}

// A large open meeting for trying mass sending: "大型群发演示会议" with `count` participants, persons
// "M000001".. (no QR image) in the category "MS", each with a distinct mobile "139" + eight digits. Written in
// one transaction; skipped (ok, skipped) when a meeting of that title exists already.
inline SeedReport seedMassMeeting(QSqlDatabase db, int count, const QDateTime &now = QDateTime::currentDateTime())
{
    const QString title = QStringLiteral("大型群发演示会议");
    SeedReport r;
    QSqlQuery q(db);
    if (!seed_detail::run(q, QStringLiteral("SELECT count(*) FROM Meeting WHERE Title = ?"), {title}, &r.error))
        return r;
    if (q.next() && q.value(0).toInt() > 0) {
        r.ok = true;
        r.skipped = true;
        return r;
    }
    q.finish();
    if (!db.transaction()) {
        r.error = db.lastError().text();
        return r;
    }
    auto fail = [&]() {
        db.rollback();
        r.categories = r.persons = r.participants = 0;
        r.meetingId = -1;
        return r;
    };
    const SeedCategory cat{QStringLiteral("MS"), QStringLiteral("群发演示")};
    if (!seedCategory(q, cat, &r.error)) return fail();
    const SeedMeeting m{title, QDateTime(now.date(), QTime(8, 0)), QDateTime(now.date().addDays(30), QTime(18, 0)),
                        QStringLiteral("群发演示"), false};
    r.meetingId = seedMeeting(q, m, &r.error);
    if (r.meetingId < 0) return fail();
    q.finish();
    QStringList numbers;
    for (int i = 1; i <= count; ++i) {
        SeedPerson p;
        p.empNo = QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'));
        p.name = QStringLiteral("群发%1").arg(i);
        p.depId = cat.depId;
        p.depName = cat.depName;
        p.mobile = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        p.groupNo = QStringLiteral("%1排%2座").arg(i / 50 + 1).arg(i % 50 + 1);
        p.withQr = false;
        if (!seedPerson(q, p, &r.error)) return fail();
        numbers << p.empNo;
    }
    q.finish();
    if (!seedParticipants(q, r.meetingId, numbers, {}, {}, &r.error)) return fail();
    r.persons = r.participants = count;
    if (!db.commit()) {
        r.error = db.lastError().text();
        return fail();
    }
    r.ok = true;
    return r;
}

}  // namespace testing_support
