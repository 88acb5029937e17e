// The ID-card desk's lookup: ID-card number first (trimmed, a final x in either case), then the mobile
// number as stored; on both backends.
#include "signin_fixture.h"

#include "data/schema.h"

using namespace signintest;

namespace {

class IdCardLookupTest : public SignTestBase {
protected:
    void setIdNo(const char *empNo, const char *idNo)
    {
        sdb->exec(QStringLiteral("UPDATE Employee SET IdNo = ? WHERE EmpNo = ?"),
                  {QString::fromUtf8(idNo), QString::fromLatin1(empNo)});
    }
};
SIGNIN_BACKENDS(IdCardLookupTest);

TEST_P(IdCardLookupTest, FindsByIdNumberThenMobileAsStored)
{
    sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
    sdb->addPerson(QStringLiteral("E001"), QStringLiteral("张三"), QStringLiteral("01"), QStringLiteral("13800000001"));
    sdb->addPerson(QStringLiteral("E002"), QStringLiteral("李四"), QStringLiteral("01"), QStringLiteral("13800000002"));
    sdb->addPerson(QStringLiteral("E003"), QStringLiteral("王五"), QStringLiteral("01"),
                   QStringLiteral(" 13800000003"));
    // E004's mobile number is E005's ID number; E005 is found by it.
    sdb->addPerson(QStringLiteral("E004"), QStringLiteral("赵六"), QStringLiteral("01"),
                   QStringLiteral("110101199001010055"));
    sdb->addPerson(QStringLiteral("E005"), QStringLiteral("钱七"), QStringLiteral("01"), QStringLiteral("13800000005"));
    // No category row.
    sdb->addPerson(QStringLiteral("E006"), QStringLiteral("孙八"), QStringLiteral("99"), QStringLiteral("13800000006"));
    // Two persons sharing an ID number, the higher person number stored first.
    sdb->addPerson(QStringLiteral("E008"), QStringLiteral("周八"), QStringLiteral("01"), QStringLiteral("13800000008"));
    sdb->addPerson(QStringLiteral("E007"), QStringLiteral("吴七"), QStringLiteral("01"), QStringLiteral("13800000007"));
    sdb->addPerson(QStringLiteral("E009"), QStringLiteral("郑九"), QStringLiteral("01"), QStringLiteral("13800000009"));
    setIdNo("E001", "11010119900101002X");
    setIdNo("E002", "11010119900101003x");
    setIdNo("E003", " 11010119900101004X\t");
    setIdNo("E005", "110101199001010055");
    setIdNo("E006", "110101199001010066");
    setIdNo("E007", "110101199001010077");
    setIdNo("E008", "110101199001010077");
    setIdNo("E009", "110101199001010099");
    const int m = sdb->addMeeting(QStringLiteral("年会"));
    for (const char *e : {"E001", "E002", "E003", "E004", "E005", "E006", "E007", "E008"})
        sdb->addParticipant(m, QString::fromLatin1(e));
    const int other = sdb->addMeeting(QStringLiteral("另一个会"));
    sdb->addParticipant(other, QStringLiteral("E009"));

    struct Case {
        const char *text;
        const char *empNo;  // nullptr: not found
    } cases[] = {
        {"11010119900101002X", "E001"},
        {"11010119900101002x", "E001"},  // typed lower case, stored upper
        {"11010119900101003X", "E002"},  // typed upper case, stored lower
        {"  11010119900101002x \r\n", "E001"},
        {"11010119900101004X", "E003"},  // stored with blanks around it
        {"11010119900101004x", "E003"},
        {"110101199001010055", "E005"},  // an ID number beats another person's mobile number
        {"13800000001", "E001"},         // mobile number
        {"13800000003", nullptr},        // stored as " 13800000003": only the stored value counts
        {" 13800000003", nullptr},       // the text is trimmed first
        {"110101199001010066", "E006"},  // category row missing
        {"13800000006", "E006"},
        {"110101199001010077", "E007"},   // shared: lowest person number
        {"110101199001010099", nullptr},  // a participant of another meeting
        {"E001", nullptr},                // person numbers are not looked up here
        {"11010119900101002", nullptr},
        {"1101011990010100", nullptr},
        {"X", nullptr},
        {"x", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"' OR '1'='1", nullptr},
        {"\";DROP TABLE Participants;--", nullptr},
        {"%", nullptr},
        {"11010119900101002_", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SignPerson p;
        const LookupStatus st = store->lookupIdCard(m, QString::fromUtf8(c.text), p);
        if (!c.empNo) {
            EXPECT_EQ(st, LookupStatus::NotFound);
            continue;
        }
        ASSERT_EQ(st, LookupStatus::Found);
        EXPECT_EQ(p.empNo, QString::fromLatin1(c.empNo));
    }

    SignPerson p;
    ASSERT_EQ(store->lookupIdCard(m, QStringLiteral("110101199001010066"), p), LookupStatus::Found);
    EXPECT_EQ(p.name, QStringLiteral("孙八"));
    EXPECT_TRUE(p.depName.isEmpty());
    EXPECT_EQ(p.mobile, QStringLiteral("13800000006"));
    EXPECT_EQ(p.idNo, QStringLiteral("110101199001010066"));
    EXPECT_EQ(store->lookupIdCard(m, QStringLiteral("1101011990010100") + QChar(0) + QStringLiteral("55"), p),
              LookupStatus::NotFound);
    EXPECT_EQ(store->lookupIdCard(m, QString(10000, QLatin1Char('9')), p), LookupStatus::NotFound);
    EXPECT_EQ(sdb->count(QStringLiteral("Participants")), 9);
}

TEST_P(IdCardLookupTest, AFailedReadIsAnError)
{
    sdb->exec(QStringLiteral("DROP TABLE Participants"));
    SignPerson p;
    EXPECT_EQ(store->lookupIdCard(1, QStringLiteral("11010119900101002X"), p), LookupStatus::Error);
}

TEST_P(IdCardLookupTest, OlderDatabasesGetTheIdNumberIndex)
{
    const bool lite = GetParam() == Backend::SQLite;
    const QString sql = lite ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?")
                             : QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                              "AND indexname = ?");
    const QString name = QStringLiteral("employee_trim_idno");
    EXPECT_EQ(sdb->scalar(sql, {name}).toInt(), 1);
    sdb->exec(QStringLiteral("DROP INDEX ") + name);
    EXPECT_EQ(sdb->scalar(sql, {name}).toInt(), 0);
    QString err;
    ASSERT_TRUE(Schema::ensureSchema(sdb->db.conn(), nullptr, &err)) << err.toStdString();
    EXPECT_EQ(sdb->scalar(sql, {name}).toInt(), 1);
}

}  // namespace
