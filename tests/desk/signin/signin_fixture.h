#pragma once
// Sign-in tests: a desk database (SQLite always, PostgreSQL when TALLYO_TEST_PG is set) with seeding
// helpers, and fakes for every port of the sign-in engine.

#include "app/messenger.h"
#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "desk/data/testdb.h"
#include "signin/participant_store.h"
#include "signin/signin_engine.h"
#include "signin/signin_ports.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace signintest {

// ---- fakes of the ports ----

struct FakeFeedback : Feedback {
    QStringList played;
    QStringList spoken;
    QList<SpeakMode> modes;
    int beeps = 0;
    void play(const QString &f) override { played << f; }
    void speak(const QString &t, SpeakMode m) override
    {
        spoken << t;
        modes << m;
    }
    void beep() override { ++beeps; }
};

struct FakeSms : SmsNotifier {
    QList<SignPerson> sent;
    QList<int> meetings;
    // Runs inside the send (as if the wait pumped events); may throw or fill the report.
    std::function<SmsSendReport(const SignPerson &)> onSend;
    SmsSendReport sendConfirmation(const SignPerson &p, int meetingId) override
    {
        sent << p;
        meetings << meetingId;
        return onSend ? onSend(p) : SmsSendReport{};
    }
};

struct FakeGate : BadgeGate {
    bool answer = true;
    QStringList asked;
    std::function<void(const SignPerson &)> onAsk;
    bool allowSignIn(const SignPerson &p, int) override
    {
        asked << p.empNo;
        if (onAsk) onAsk(p);
        return answer;
    }
};

struct FakeScreen : SecondScreen {
    QStringList shown;
    void showPerson(const SignPerson &p) override { shown << p.empNo; }
};

// Records the view calls as "found:<EmpNo>", "refresh", "status:<text>", "done", "finished:<code>".
struct RecordingView : SignInView {
    QStringList events;
    QList<SignOutcome> outcomes;
    void personFound(const SignPerson &p) override { events << QStringLiteral("found:") + p.empNo; }
    void refreshList() override { events << QStringLiteral("refresh"); }
    void statusText(const QString &t) override { events << QStringLiteral("status:") + t; }
    void codeDone() override { events << QStringLiteral("done"); }
    void signFinished(const SignOutcome &o) override
    {
        events << QStringLiteral("finished:") + o.code;
        outcomes << o;
    }
};

// ---- database ----

class SignDb {
public:
    explicit SignDb(Backend b) : db(b) {}

    bool unavailable() const { return db.unavailable(); }

    ::testing::AssertionResult open()
    {
        auto r = db.open(true);
        if (!r) return r;
        dba.setConnection(&db.conn());
        return ::testing::AssertionSuccess();
    }

    // Runs a statement with bound values; a failure fails the test.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        EXPECT_TRUE(dba.ExecuteSql(sql, binds)) << sql.toStdString() << ": " << dba.lastErrorText().toStdString();
    }

    QString scalar(const QString &sql, const QVariantList &binds = {})
    {
        QString v;
        EXPECT_TRUE(dba.ReadSimpleResult(sql, binds, v)) << dba.lastErrorText().toStdString();
        return v;
    }

    void addDepartment(const QString &id, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"), {id, name});
    }

    void addPerson(const QString &empNo, const QString &name, const QString &depId, const QString &mobile,
                   const QString &groupNo = QString())
    {
        exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, Mobile, Company, Job, GroupNo, IdNo) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {empNo, name, depId, mobile, QStringLiteral("单位") + empNo, QStringLiteral("职务"), groupNo,
              QStringLiteral("1101") + empNo});
    }

    // A meeting that ends tomorrow (or ended yesterday); returns its id.
    int addMeeting(const QString &title, bool open = true)
    {
        const QDateTime now = QDateTime::currentDateTime();
        exec(QStringLiteral("INSERT INTO Meeting (Title, BeginTime, EndTime) VALUES (?, ?, ?)"),
             {title, now.addDays(-1), now.addDays(open ? 1 : -1)});
        return scalar(QStringLiteral("SELECT max(ID) FROM Meeting")).toInt();
    }

    void addParticipant(int meetingId, const QString &empNo)
    {
        exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, IsSend) VALUES (?, ?, 0, 0)"),
             {meetingId, empNo});
    }

    int isSign(int meetingId, const QString &empNo)
    {
        return scalar(QStringLiteral("SELECT IsSign FROM Participants WHERE MeetingId = ? AND EmpNo = ?"),
                      {meetingId, empNo})
            .toInt();
    }

    // SignTime as "yyyy-MM-dd HH:mm:ss" (empty when NULL).
    QString signTime(int meetingId, const QString &empNo)
    {
        Dataset ds;
        EXPECT_TRUE(
            dba.ReadDataset(QStringLiteral("SELECT SignTime FROM Participants WHERE MeetingId = ? AND EmpNo = ?"),
                            {meetingId, empNo}, ds));
        if (ds.isEmpty() || ds.isNull(QStringLiteral("SignTime"))) return {};
        return ds.asDateTime(QStringLiteral("SignTime")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    int count(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }

    testdb::TestDb db;
    DBAccessor dba;
};

// Category "01" with 张三 (E001, ID number ending in "X") and 李四 (E002, no ID number), both participants
// of the open meeting "年会"; returns the meeting's id.
inline int seedIdCardMeeting(SignDb &db)
{
    db.addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
    db.addPerson(QStringLiteral("E001"), QStringLiteral("张三"), QStringLiteral("01"), QStringLiteral("13800000001"));
    db.addPerson(QStringLiteral("E002"), QStringLiteral("李四"), QStringLiteral("01"), QStringLiteral("13800000002"));
    db.exec(QStringLiteral("UPDATE Employee SET IdNo = ? WHERE EmpNo = ?"),
            {QStringLiteral("11010119900101002X"), QStringLiteral("E001")});
    const int meeting = db.addMeeting(QStringLiteral("年会"));
    db.addParticipant(meeting, QStringLiteral("E001"));
    db.addParticipant(meeting, QStringLiteral("E002"));
    return meeting;
}

// A parameterised test over the backends: SetUp opens the database or skips PostgreSQL when it is not
// configured.
class SignTestBase : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        sdb = std::make_unique<SignDb>(GetParam());
        if (sdb->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(sdb->open());
        store = std::make_unique<ParticipantStore>(sdb->dba);
    }

    std::unique_ptr<SignDb> sdb;
    std::unique_ptr<ParticipantStore> store;
};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

#define SIGNIN_BACKENDS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), \
                             ::signintest::backendParamName)

}  // namespace signintest
