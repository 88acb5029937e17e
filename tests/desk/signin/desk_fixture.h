#pragma once
// Desk tests over the backends: the database, a context bound to it with every right and a temporary
// program folder, and the fakes every desk is given. A fixture calls DeskTestBase::SetUp() first and
// returns when it skipped or failed.

#include "signin_fixture.h"

#include "app/app_context.h"
#include "records/entity_operator.h"
#include "signin/sign_desk_base.h"

#include <QTemporaryDir>

#include <memory>

namespace signintest {

inline constexpr const char *kAllRights = "1111111111111111";

class DeskTestBase : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        sdb = std::make_unique<SignDb>(GetParam());
        if (sdb->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(sdb->open());
        ASSERT_TRUE(dir.isValid());
        ctx.dba.setConnection(&sdb->db.conn());
        ctx.setMessenger(&msgs);
        ctx.s_DefaultDir = dir.path();
        setRights(QString::fromLatin1(kAllRights));
    }

    // True when the base's SetUp skipped the test or failed: the fixture's own SetUp then stops.
    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    void setRights(const QString &rights)
    {
        ctx.a_Operator = std::make_unique<TOperator>();
        ctx.a_Operator->f_Rights(rights);
    }

    // Category "01" 嘉宾 with 张三 (P001, 13800000001) and 李四 (P002, 13900000002), both participants of
    // the open meeting "年度会议" (meeting).
    void seedTwoGuests()
    {
        sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
        sdb->addPerson(QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("01"),
                       QStringLiteral("13800000001"));
        sdb->addPerson(QStringLiteral("P002"), QStringLiteral("李四"), QStringLiteral("01"),
                       QStringLiteral("13900000002"));
        meeting = sdb->addMeeting(QStringLiteral("年度会议"));
        sdb->addParticipant(meeting, QStringLiteral("P001"));
        sdb->addParticipant(meeting, QStringLiteral("P002"));
    }

    // The ports with the fake feedback, SMS and second screen plugged in.
    SignDeskPorts fakePorts()
    {
        SignDeskPorts ports;
        ports.feedback = &feedback;
        ports.sms = &sms;
        ports.secondScreen = &screen;
        return ports;
    }

    std::unique_ptr<SignDb> sdb;
    QTemporaryDir dir;
    AppContext ctx;
    RecordingMessenger msgs;
    FakeFeedback feedback;
    FakeSms sms;
    FakeScreen screen;
    int meeting = 0;
};

}  // namespace signintest
