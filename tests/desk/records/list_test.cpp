// Record lists without a database: ownership, statements, dataset, file, stream and parcel round trips.

#include "records/entities.h"

#include "data/parcel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Tracks which records are still alive without keeping them alive.
struct Watch {
    // Weak references expire when the last shared owner lets go, so the watch can count survivors
    // without affecting ownership.
    std::vector<std::weak_ptr<TLottery>> refs;
    // The returned pointer is the only strong reference. Passing it straight to add() leaves the
    // list as sole owner.
    std::shared_ptr<TLottery> make(int num)
    {
        auto r = std::make_shared<TLottery>();
        r->f_Num(num);
        refs.push_back(r);
        return r;
    }
    int alive() const
    {
        int n = 0;
        // Each comparison adds 1 for a living record and 0 for an expired one.
        for (const auto &w : refs) n += !w.expired();
        return n;
    }
};

std::vector<int> nums(const TLotteryList &list)
{
    // Gives the numbers in list order, so one comparison checks both content and positions.
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i)->ff_Num);
    return out;
}

TEST(ListOwnership, DestroyDeleteAndClearFreeOnlyWhatNobodyElseHolds)
{
    Watch w;
    std::shared_ptr<TLottery> kept;
    {
        TLotteryList list;
        for (int i = 0; i < 4; ++i) list.add(w.make(i));
        // Record 1 now has two owners, the list and this pointer; the others belong to the list
        // alone.
        kept = list.Get(1);
        ASSERT_EQ(w.alive(), 4);

        list.Delete(3);  // the last index: freed, nothing moves
        EXPECT_EQ(nums(list), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(w.alive(), 3);
        list.Delete(0);  // later records move down
        EXPECT_EQ(nums(list), (std::vector<int>{1, 2}));
        EXPECT_EQ(w.alive(), 2);

        list.add(w.make(7));
        // The list holds 1, 2 and 7 here. Clearing frees 2 and 7, and the list must stay usable
        // for the adds that follow.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(w.alive(), 1);  // only the record the caller kept
        EXPECT_EQ(kept->ff_Num, 1);

        list.add(w.make(8));
        // The kept record is put back so that the list's destructor, and not only Clear(), is
        // tested on a shared record.
        list.add(kept);
    }
    EXPECT_EQ(w.alive(), 1);  // destroying the list freed 8, not the kept record
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(ListOwnership, PutReplacesWithoutFreeingWhatTheCallerHolds)
{
    Watch w;
    TLotteryList list;
    auto first = w.make(1);
    list.add(first);
    list.add(w.make(2));

    auto fresh = w.make(9);
    // Replacing drops the list's reference to the old record, which leaves first as its only
    // owner.
    list.Put(0, fresh);
    EXPECT_EQ(list.Items(0), fresh);
    EXPECT_EQ(first.use_count(), 1);  // alive, no longer held by the list
    EXPECT_EQ(first->ff_Num, 1);

    list.Put(0, fresh);  // the same record again changes nothing
    // Two owners: the local pointer and the list. A higher count would mean that putting the same
    // record twice leaked a reference.
    EXPECT_EQ(fresh.use_count(), 2);
    EXPECT_EQ(list.Count(), 2);

    list.Put(1, w.make(3));  // a record nobody else holds is freed once replaced
    // Four records were made: 1, 2, 9 and 3. Only 2 had no other owner, so three survive.
    EXPECT_EQ(w.alive(), 3);
    EXPECT_EQ(nums(list), (std::vector<int>{9, 3}));
}

TEST(ListOwnership, OutOfRangeIndexesAreHarmless)
{
    Watch w;
    TLotteryList list;
    list.add(w.make(1));
    auto outsider = w.make(5);
    // Covers a negative index, the index equal to Count(), which is the first one past the end,
    // and one far beyond it.
    for (int index : {-1, 1, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.Get(index), nullptr);
        EXPECT_EQ(list.Items(index), nullptr);
        list.Put(index, outsider);
        list.Delete(index);
        EXPECT_EQ(nums(list), (std::vector<int>{1}));
        // A count of 1 shows that the rejected Put() kept no reference to the record.
        EXPECT_EQ(outsider.use_count(), 1);
    }
    list.add(nullptr);  // nothing to hold
    // Index 0 is valid here, so it is the null record that gets refused, and record 1 stays in
    // place.
    list.Put(0, nullptr);
    EXPECT_EQ(nums(list), (std::vector<int>{1}));
}

TEST(ListClone, AppendsFlaggedCopiesWithoutEmptyingTheTarget)
{
    TLotteryList src, dst;
    auto a = std::make_shared<TLottery>();
    a->f_AwardName(QStringLiteral("特等奖"));
    src.add(a);
    // A record with nothing set, used to see which flags its copy carries.
    src.add(std::make_shared<TLottery>());
    dst.add(std::make_shared<TLottery>());
    ASSERT_TRUE(src.CloneTo(dst));
    ASSERT_EQ(dst.Count(), 3);
    // A different pointer with the same award name proves a copy and not a shared record.
    EXPECT_NE(dst.Get(1), a);
    EXPECT_EQ(dst.Get(1)->ff_AwardName, QStringLiteral("特等奖"));
    // Copies have their columns flagged as set even where the source never set them, while the
    // target's earlier record and the source keep their flags unset.
    EXPECT_TRUE(dst.Get(2)->flag_Num && dst.Get(2)->flag_WinEmp);
    EXPECT_FALSE(dst.Get(0)->flag_Num);
    EXPECT_FALSE(a->flag_Num);
}

TEST(ListSql, SelectNamesEveryColumnBareWithConditionAndValidatedOrder)
{
    QString sql;
    ASSERT_TRUE(records::listSelectSql(TOperator::tableDef(), Cond(), QStringLiteral("OperatorId"), sql));
    EXPECT_EQ(sql, QStringLiteral("SELECT OperatorId,OperatorName,OperatorPassword,RoleId,RoleName,DepartId,"
                                  "DepartName,Rights FROM Operator ORDER BY OperatorId"));
    // The order text is matched without regard to case or extra spaces and written back with the
    // table's own spelling: " id  desc , Title " becomes "ID DESC,Title". The condition keeps its
    // placeholder, so the value 0 does not appear in the text.
    ASSERT_TRUE(records::listSelectSql(TMeeting::tableDef(), Cond(QStringLiteral("IsClose = ?"), {0}),
                                       QStringLiteral(" id  desc , Title "), sql));
    EXPECT_EQ(sql, QStringLiteral("SELECT ID,Title,BeginTime,EndTime,Remark,IsClose,IsSign FROM Meeting "
                                  "WHERE IsClose = ? ORDER BY ID DESC,Title"));
    // Cond::all() gives no WHERE clause, just like the default Cond() above, and an empty order
    // text gives no ORDER BY.
    ASSERT_TRUE(records::listSelectSql(TLottery::tableDef(), Cond::all(), QString(), sql));
    EXPECT_EQ(sql, QStringLiteral("SELECT Id,MeetingId,AwardName,Num,DefaultEmp,WinEmp FROM Lottery"));
    ASSERT_TRUE(records::listSelectSql(TCustomField::tableDef(), Cond(), QString(), sql));
    EXPECT_EQ(sql, QStringLiteral("SELECT ID,FieldName,Field,FieldType,Info,Length FROM CustomField"));

    // Order texts that are not plain columns of the table never reach SQL.
    for (const char *bad :
         {"ID; DROP TABLE Meeting", "Nope", "ID sideways", "ID DESC NULLS", "ID,", "(ID)", "Title COLLATE x", "1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(records::listSelectSql(TMeeting::tableDef(), Cond(), QString::fromLatin1(bad), sql));
        // On the first pass sql still holds the CustomField statement, so a refusal must clear the
        // output and not merely leave it alone.
        EXPECT_TRUE(sql.isEmpty());
    }
}

TEST(RecordSql, SelectAndDeleteStatementsOfARecord)
{
    const Cond byId(QStringLiteral("RoleId = ?"), {QStringLiteral("01")});
    // The single-record select uses * where the list select names its columns. The value "01"
    // stays out of the text and is represented by the placeholder.
    EXPECT_EQ(records::selectSql(TRole::tableDef(), byId), QStringLiteral("SELECT * FROM Role WHERE RoleId = ?"));
    EXPECT_EQ(records::selectSql(TDomain::tableDef(), Cond()), QStringLiteral("SELECT * FROM Domain"));
    EXPECT_EQ(records::deleteSql(TOperator::tableDef(), byId), QStringLiteral("DELETE FROM Operator WHERE RoleId = ?"));
    // Cond::all() yields a DELETE without WHERE, which removes every row, so callers have to ask
    // for it explicitly.
    EXPECT_EQ(records::deleteSql(TOperator::tableDef(), Cond::all()), QStringLiteral("DELETE FROM Operator"));
}

// Whole seconds only, so the comparisons do not depend on a format keeping milliseconds.
const QDateTime kStart(QDate(2026, 1, 2), QTime(8, 30, 5));

// Three meetings: every column set; only some set (the rest null); values with Chinese text.
std::unique_ptr<TMeetingList> sampleMeetings()
{
    auto list = std::make_unique<TMeetingList>();
    auto full = std::make_shared<TMeeting>();
    full->f_ID(7);
    full->f_Title(QStringLiteral("年度大会"));
    full->f_BeginTime(kStart);
    full->f_EndTime(kStart.addDays(1));
    // Sets the column to an empty text. The round trip must return the same flag and value for it
    // as the original has.
    full->f_Remark(QString());
    full->f_IsClose(true);
    full->f_IsSign(false);
    list->add(full);
    auto sparse = std::make_shared<TMeeting>();
    sparse->f_Title(QStringLiteral("only a title"));
    list->add(sparse);
    auto other = std::make_shared<TMeeting>();
    other->f_ID(-3);
    other->f_EndTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
    other->f_IsSign(true);
    // The markup characters and quotes need escaping in the XML formats, and the Chinese text
    // needs a correct encoding.
    other->f_Remark(QStringLiteral("备注 <tag> & \"quotes\""));
    list->add(other);
    return list;
}

void expectSameList(const TMeetingList &got, const TMeetingList &want)
{
    // A count mismatch ends this helper at once, because the loop below would otherwise index
    // records that are not there.
    ASSERT_EQ(got.Count(), want.Count());
    for (int i = 0; i < want.Count(); ++i) {
        // Walks the table definition instead of naming fields, so a column added to it is compared
        // without changing this helper.
        for (const ColumnDef &c : TMeeting::tableDef().columns) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(i).arg(QLatin1String(c.name)).toStdString());
            // The flag is compared apart from the value, since an unset column and one set to a
            // default value could otherwise look alike.
            EXPECT_EQ(c.flag(*got.Get(i)), c.flag(*want.Get(i)));
            EXPECT_EQ(c.get(*got.Get(i)), c.get(*want.Get(i)));
        }
    }
}

TEST(ListDataset, SaveToCdsAndReadFromCdsRoundTripInOrder)
{
    auto list = sampleMeetings();
    Dataset ds;
    ASSERT_TRUE(list->SaveToCds(ds));
    EXPECT_EQ(ds.recordCount(), 3);
    // Read without moving the cursor: after the save the dataset stands on its first row, the
    // fully set meeting.
    EXPECT_FALSE(ds.isNull(QStringLiteral("BeginTime")));
    ds.next();  // the sparse record: its unflagged columns stay null
    EXPECT_TRUE(ds.isNull(QStringLiteral("BeginTime")));
    EXPECT_TRUE(ds.isNull(QStringLiteral("IsSign")));
    EXPECT_FALSE(ds.isNull(QStringLiteral("Title")));
    ds.last();  // reading starts from the first row whatever the cursor
    auto back = TMeetingList::ReadFromCDS(ds);
    ASSERT_TRUE(back);
    expectSameList(*back, *list);

    // A dataset that was never opened gives an empty list, not a null pointer.
    auto closed = TMeetingList::ReadFromCDS(Dataset());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Count(), 0);
    // The temporary dataset lives until the end of this statement, long enough for the records to
    // be read from it.
    auto none = TMeetingList::ReadFromCDS(*TMeeting::CreateCds());  // open, no rows
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
}

class ListPacket : public ::testing::TestWithParam<PacketFormat> {
protected:
    QTemporaryDir dir;
};

TEST_P(ListPacket, FileAndStreamRoundTripsKeepNullsDatesBooleansAndChinese)
{
    auto list = sampleMeetings();
    const QString path = dir.filePath(QStringLiteral("meetings.pkt"));
    // The parameter selects the packet format for saving only; loading gets no format and has to
    // recognise it from the data.
    ASSERT_TRUE(list->SaveToFile(path, GetParam()));
    TMeetingList fromFile;
    fromFile.add(std::make_shared<TMeeting>());  // loading replaces what was there
    ASSERT_TRUE(fromFile.LoadFromFile(path));
    expectSameList(fromFile, *list);

    // The buffer is passed unopened, so saving and loading must open it themselves.
    QBuffer stream;
    stream.setData("stale bytes that the save must drop");
    ASSERT_TRUE(list->SaveToStream(stream, GetParam()));
    EXPECT_FALSE(stream.data().startsWith("stale"));
    TMeetingList fromStream;
    ASSERT_TRUE(fromStream.LoadFromStream(stream));  // the stream is positioned at its end after the save
    expectSameList(fromStream, *list);
}

// Runs the test above once for each listed format; a new format has to be added here to be
// covered.
INSTANTIATE_TEST_SUITE_P(Formats, ListPacket,
                         ::testing::Values(PacketFormat::Binary, PacketFormat::Xml, PacketFormat::XmlUtf8));

TEST(ListParcel, RoundTripThroughDatasetGoods)
{
    auto list = sampleMeetings();
    Parcel parcel;
    ASSERT_TRUE(list->SaveToParcel(parcel, QStringLiteral("Meetings")));
    // Goods names are found regardless of case: saved as "Meetings", looked up here in lower case
    // and below in upper case.
    const int at = parcel.indexOf(QStringLiteral("meetings"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(parcel.goodsAt(at).type, GoodsType::Dataset);
    EXPECT_EQ(parcel.goodsAt(at).direction, 1);
    TMeetingList back;
    ASSERT_TRUE(back.LoadFromParcel(parcel, QStringLiteral("MEETINGS")));
    expectSameList(back, *list);

    // The list holds four records now, so a count of 0 shows that a failed load empties it and
    // does not keep old content.
    back.add(std::make_shared<TMeeting>());
    EXPECT_FALSE(back.LoadFromParcel(parcel, QStringLiteral("absent")));
    EXPECT_EQ(back.Count(), 0);
    Parcel junk;
    // The name exists this time but the goods are a string, so the load must fail on the type.
    junk.PutStringGoods(QStringLiteral("Meetings"), QStringLiteral("not a dataset"));
    back.add(std::make_shared<TMeeting>());
    EXPECT_FALSE(back.LoadFromParcel(junk, QStringLiteral("Meetings")));
    EXPECT_EQ(back.Count(), 0);
}

TEST(ListLoad, CorruptTruncatedOrForeignDataLoadsNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.pkt"));
    // Saved in the default format; the damaged cases below are cut or altered from these bytes.
    ASSERT_TRUE(sampleMeetings()->SaveToFile(good));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // A packet of another table: the columns a meeting needs are missing.
    TOperatorList operators;
    // A valid packet in itself, so only the missing meeting columns can cause its rejection.
    auto op = std::make_shared<TOperator>();
    op->f_OperatorId(QStringLiteral("ADMIN"));
    operators.add(op);
    QBuffer foreign;
    ASSERT_TRUE(operators.SaveToStream(foreign));

    struct Case {
        const char *what;
        QByteArray data;
    };
    // The damage ranges from no data to the loss of a single final byte. The flipped header
    // replaces four bytes in a copy, so the length stays right and only the start is wrong.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"one byte short", bytes.left(bytes.size() - 1)},
        {"junk", QByteArray(300, '\xA5')},
        {"flipped header", QByteArray(bytes).replace(0, 4, "\xff\xff\xff\x7f")},
        {"foreign table", foreign.data()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("bad.pkt"));
        QFile out(path);
        // The path is reused for every case, so truncating keeps bytes of a longer earlier case
        // from trailing the new data.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.data);
        // Closing flushes the data to disk before the load opens the same path.
        out.close();

        TMeetingList list;
        // Starts with one record so that the count of 0 after the failure proves the list was
        // emptied; the stream half below does the same.
        list.add(std::make_shared<TMeeting>());
        EXPECT_FALSE(list.LoadFromFile(path));
        EXPECT_EQ(list.Count(), 0);

        QBuffer stream;
        stream.setData(c.data);
        list.add(std::make_shared<TMeeting>());
        EXPECT_FALSE(list.LoadFromStream(stream));
        EXPECT_EQ(list.Count(), 0);
    }
    TMeetingList list;
    EXPECT_FALSE(list.LoadFromFile(dir.filePath(QStringLiteral("missing.pkt"))));
    // Saving reports failure when the folder does not exist.
    EXPECT_FALSE(sampleMeetings()->SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.pkt"))));
}

}  // namespace
