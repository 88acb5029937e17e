/*
 * Checks the prize store against a real database, each test once on SQLite and once on PostgreSQL.
 * The first test follows prizes through insert, update, delete and reading in both orders. The
 * others follow participants through a draw: who is in the pool, whom a preset stands for, and who
 * gets marked as a winner and unmarked again. The participants are built so that padded, empty,
 * null and shared mobiles each meet the rule they could break.
 */
#include "lottery_fixture.h"

using namespace lottest;

namespace {

using PrizeStoreTest = LotteryOnBackend;

TEST_P(PrizeStoreTest, PrizesInBothOrdersAndWritesByBoundId)
{
    PrizeStore store(db->m.ctx.dba, [] { return 0; });
    // As the name box leaves it: cut to 20 characters.
    const QString odd = QStringLiteral("'; DROP TABLE Lotter");
    ASSERT_TRUE(store.insertPrize({0, QStringLiteral("一等奖"), 1, {}, {}}));
    ASSERT_TRUE(store.insertPrize({0, odd, 2, QStringLiteral("张三(138)\n李四(139)"), {}}));
    ASSERT_TRUE(store.insertPrize({0, QStringLiteral("三等奖"), 3, {}, {}}));
    QList<Prize> asc, desc;
    ASSERT_TRUE(store.readPrizes(asc));
    ASSERT_TRUE(store.readPrizes(desc, true));
    ASSERT_EQ(asc.size(), 3);
    ASSERT_EQ(desc.size(), 3);
    EXPECT_LT(asc[0].id, asc[1].id);
    EXPECT_EQ(desc[0].id, asc[2].id);
    // The quote and the SQL words come back unchanged, so the name was handled as a value and not
    // as part of the statement.
    EXPECT_EQ(asc[1].awardName, odd);
    EXPECT_EQ(asc[1].defaultEmp, QStringLiteral("张三(138)\n李四(139)"));

    Prize p = asc[0];
    p.awardName = QStringLiteral(" 特等奖 ");
    p.num = 9;
    ASSERT_TRUE(store.updatePrize(p));
    ASSERT_TRUE(store.deletePrize(asc[2].id));
    // Reading replaces what the list held: three prizes before, two now, not five.
    ASSERT_TRUE(store.readPrizes(asc));
    ASSERT_EQ(asc.size(), 2);
    // Stored as typed; the records read text columns trimmed.
    EXPECT_EQ(db->m.scalar(QStringLiteral("SELECT AwardName FROM Lottery WHERE Id = ?"), {p.id}),
              QStringLiteral(" 特等奖 "));
    EXPECT_EQ(asc[0].awardName, QStringLiteral("特等奖"));
    EXPECT_EQ(asc[0].num, 9);
    EXPECT_EQ(asc[1].awardName, odd);
    EXPECT_EQ(db->m.count(QStringLiteral("SELECT count(*) FROM Lottery WHERE MeetingId IS NOT NULL")), 0);
}

TEST_P(PrizeStoreTest, PoolLeavesOutExactPresetMobilesOnly)
{
    ASSERT_TRUE(db->persons(4));
    ASSERT_TRUE(db->person("E1", "空号", QString()));
    // A typed null QVariant stores NULL, unlike the empty text of E1. An SQL comparison with NULL
    // is not true either way, so a careless filter would lose this person.
    ASSERT_TRUE(db->person("E2", "无号", QVariant(QMetaType::fromType<QString>())));
    ASSERT_TRUE(db->person("X1", "未签", "13900000009", false));
    ASSERT_TRUE(db->person("PAD", "留白", " 13900000088 "));
    db->m.exec(QStringLiteral("UPDATE Participants SET IsWinning = 1 WHERE EmpNo = 'P04'"));
    PrizeStore store(db->m.ctx.dba, [] { return 0; });
    // Mobiles must match whole: as a prefix, "1" would exclude nearly everybody here, and an empty
    // one would exclude E1. The piece without its closing bracket leaves P02 in the pool.
    const QList<Prize> prizes = {
        {1,
         "A",
         1,
         QStringLiteral("某(1),某某(),坏(13900000002"),
         {}},  // "1" and "" exclude nobody; a bad piece neither
        {2, "B", 1, QStringLiteral("乙（13900000001）,留白(13900000088)"), {}},
    };
    QList<PoolPerson> pool;
    ASSERT_TRUE(store.readPool(db->meeting, prizes, pool));
    QStringList got;
    for (const auto &p : pool) got << p.empNo;
    // P01 is a preset of prize B, PAD matches once trimmed; P04 has won; X1 has not signed in.
    EXPECT_EQ(got, QStringList({"E1", "E2", "P02", "P03"}));
}

TEST_P(PrizeStoreTest, PresetsResolveToTheLowestParticipantByTrimmedMobile)
{
    // Both rows trim to the same mobile. B2 is inserted first and has signed in, yet B1 must be
    // chosen for its lower number alone.
    ASSERT_TRUE(db->person("B2", "王芳", " 18600000003"));
    ASSERT_TRUE(db->person("B1", "王芳", "18600000003 ", false));
    ASSERT_TRUE(db->person("C1", "李", "18600000004"));
    db->m.exec(QStringLiteral("UPDATE Participants SET IsWinning = 1 WHERE EmpNo = 'C1'"));
    PrizeStore store(db->m.ctx.dba, [] { return 0; });
    QList<ResolvedPreset> r;
    ASSERT_TRUE(store.resolvePresets(db->meeting, PresetList::parse("王芳(18600000003),李(18600000004),无(1)"), r));
    // One result for each preset, in the order of the text; a preset that matches nobody keeps its
    // place with an empty number.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].empNo, "B1");
    EXPECT_FALSE(r[0].isSigned);
    EXPECT_EQ(r[1].empNo, "C1");
    EXPECT_TRUE(r[1].hasWon);
    EXPECT_TRUE(r[2].empNo.isEmpty());
}

TEST_P(PrizeStoreTest, RecordMarksOnlySignedNonWinnersAndUndoClearsExactlyThose)
{
    ASSERT_TRUE(db->persons(3));
    ASSERT_TRUE(db->person("N1", "未签", "13911111111", false));
    ASSERT_TRUE(db->person("E1", "空号", ""));
    // Same name and same empty mobile as E1, so marking by anything but the number would mark this
    // one too.
    ASSERT_TRUE(db->person("E2", "空号", ""));
    PrizeStore store(db->m.ctx.dba, [] { return 0; });
    QStringList recorded;
    ASSERT_TRUE(store.record(db->meeting, {"P01", "N1", "E1", "NOBODY"}, recorded));
    // N1 has not signed in and NOBODY does not exist. The rest keep the order asked for, while
    // winners() lists E1 first.
    EXPECT_EQ(recorded, QStringList({"P01", "E1"}));
    EXPECT_EQ(db->winners(), QStringList({"E1", "P01"}));
    // Marked already: not recorded again.
    ASSERT_TRUE(store.record(db->meeting, {"P01", "P02"}, recorded));
    EXPECT_EQ(recorded, QStringList({"P02"}));
    ASSERT_TRUE(store.undo(db->meeting, {"P02"}));
    EXPECT_EQ(db->winners(), QStringList({"E1", "P01"}));
    ASSERT_TRUE(store.reset(db->meeting));
    EXPECT_TRUE(db->winners().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, PrizeStoreTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
