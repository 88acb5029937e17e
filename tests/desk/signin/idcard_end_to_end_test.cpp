// The ID-card desk over the real reader binding: the vendor library's stand-in is loaded by path, a
// card laid on it is read at the poll's tick, and the desk's own lookup signs its holder in by the ID
// number. Runs on SQLite, and on PostgreSQL when TALLYO_TEST_PG is set.

#include "desk_fixture.h"

#include "app/app_context.h"
#include "idcard/id_card_api.h"
#include "records/entity_operator.h"
#include "signin/id_card_sign_form.h"
#include "util/text.h"

#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

using namespace signintest;

namespace {

const QString kStandin = QStringLiteral(TALLYO_STANDIN_LIB);

// The stand-in's control functions: what it answers at Find and which card lies on it.
struct StandinControl {
    StandinControl() : lib(kStandin)
    {
        reset = reinterpret_cast<void (*)()>(lib.resolve("Standin_Reset"));
        setPort = reinterpret_cast<void (*)(int32_t)>(lib.resolve("Standin_SetPort"));
        setRecord = reinterpret_cast<void (*)(const unsigned char *, int32_t)>(lib.resolve("Standin_SetRecord"));
        setReadResult = reinterpret_cast<void (*)(int32_t)>(lib.resolve("Standin_SetReadResult"));
    }
    bool ok() const { return reset && setPort && setRecord && setReadResult; }
    // A card record: GBK name at 0 (32 bytes), GBK ID number at 148 (38 bytes).
    void layCard(const QString &name, const QString &number)
    {
        QByteArray record(547, '\0');
        const QByteArray n = Gbk::encode(name);
        const QByteArray id = Gbk::encode(number);
        record.replace(0, qMin<qsizetype>(n.size(), 32), n.left(32));
        record.replace(148, qMin<qsizetype>(id.size(), 38), id.left(38));
        setRecord(reinterpret_cast<const unsigned char *>(record.constData()), int32_t(record.size()));
        setReadResult(0);
    }
    void takeCardAway() { setReadResult(1); }
    QLibrary lib;
    void (*reset)() = nullptr;
    void (*setPort)(int32_t) = nullptr;
    void (*setRecord)(const unsigned char *, int32_t) = nullptr;
    void (*setReadResult)(int32_t) = nullptr;
};

class IdCardEndToEnd : public DeskTestBase {
protected:
    void SetUp() override
    {
        qunsetenv("TALLYO_STANDIN_CARD");
        DeskTestBase::SetUp();
        if (setUpStopped()) return;
        ASSERT_TRUE(control.ok()) << kStandin.toStdString();
        control.reset();

        seedTwoGuests();
        // The stored ID number ends in an upper-case X; the card's ends in a lower-case one.
        sdb->exec(QStringLiteral("UPDATE Employee SET IdNo = '11010519491231002X' WHERE EmpNo = 'P001'"));
    }

    StandinControl control;
};

TEST_P(IdCardEndToEnd, ACardOnTheReaderSignsItsHolderIn)
{
    idcard::IdCardApi api(kStandin);
    control.setPort(1003);
    control.takeCardAway();

    SignDeskPorts ports = fakePorts();
    ports.cardReader = &api;
    TfrmIdCardSign desk(ctx, ports);
    desk.ui().btnStart->click();
    ASSERT_EQ(desk.MeetingId(), meeting);
    EXPECT_TRUE(api.isLoaded());
    EXPECT_EQ(desk.ui().lblStatus->text(), QStringLiteral(" 读卡器连接在USB 1003 上"));

    // No card yet: the tick reads nothing and nobody is signed in.
    desk.poller().tick();
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 0);

    control.layCard(QStringLiteral("张三"), QStringLiteral("11010519491231002x"));
    desk.poller().tick();
    EXPECT_EQ(desk.lastOutcome().kind, SignOutcome::Kind::Signed);
    EXPECT_EQ(desk.lastOutcome().source, CodeSource::IdCard);
    EXPECT_EQ(desk.ui().lblStatus->text(), QStringLiteral("签到成功！"));
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P001")), 1);
    EXPECT_EQ(sdb->isSign(meeting, QStringLiteral("P002")), 0);
    EXPECT_EQ(desk.ui().personLabels[TfrmIdCardSign::FName]->text(), QStringLiteral("张三"));
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join(u'|').toStdString();

    // The same card again is told it has signed in already.
    desk.poller().tick();
    EXPECT_EQ(desk.lastOutcome().kind, SignOutcome::Kind::AlreadySigned);
    EXPECT_EQ(desk.ui().lblStatus->text(), QStringLiteral("已经签到，不要重复签到！"));
}

SIGNIN_BACKENDS(IdCardEndToEnd);

}  // namespace
