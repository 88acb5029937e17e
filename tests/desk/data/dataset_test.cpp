// In-memory pieces of the data layer: Dataset, packets, Parcel, Cond, Dialect.

#include "data/cond.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/parcel.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds small datasets, parcels, conditions and SQL fragments in memory and checks them against
// fixed values, with no database behind them. sample() supplies a three-row dataset that mixes
// full cells, nulls and empty values. The packet tests save it, load it back and hand both copies
// to expectSame(); the corruption tests damage the saved bytes and demand that a failed load
// leaves a closed dataset. The parcel test sends the same dataset through a named good. Field
// definitions come first, then createDataSet(), then rows.
Dataset sample()
{
    Dataset ds;
    ds.addFieldDef(QStringLiteral("Name"), FieldType::WideText, 16);
    ds.addFieldDef(QStringLiteral("Dep"), FieldType::AnsiText, 6);
    ds.addFieldDef(QStringLiteral("Num"), FieldType::Int32);
    ds.addFieldDef(QStringLiteral("When"), FieldType::DateTime);
    ds.addFieldDef(QStringLiteral("Flag"), FieldType::Bool);
    ds.addFieldDef(QStringLiteral("Pic"), FieldType::Blob);
    ds.createDataSet();
    // The emoji lies outside the BMP and the blob starts with a zero byte, so a format that splits
    // surrogate pairs or stops at NUL would show up in the comparison.
    ds.appendRow({QStringLiteral("张三 😀"), QStringLiteral("部门"), -7,
                  QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), true, QByteArray("\x00\x01\xFF", 3)});
    // Name is null while Dep is an empty string, which is a valid QVariant; a round trip has to
    // keep the two apart.
    ds.appendRow({QVariant(), QString(), 0, QVariant(), false, QVariant()});
    // Control characters, a line break and XML markup sit in one text so that the XML formats must
    // escape them, and the empty QByteArray stands against the null blob of the row above.
    ds.appendRow({QStringLiteral("ctl\x01\r\n<&>\"'"), QVariant(), QVariant(), QVariant(), QVariant(), QByteArray()});
    return ds;
}

// Compares structure first, then cells. The ASSERTs on the counts keep the loops from indexing
// past the smaller dataset, but they leave only this helper; the calling test goes on.
void expectSame(const Dataset &a, const Dataset &b)
{
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int f = 0; f < a.fieldCount(); ++f) {
        EXPECT_EQ(a.fieldDefs()[f].name, b.fieldDefs()[f].name);
        EXPECT_EQ(a.fieldDefs()[f].type, b.fieldDefs()[f].type);
        EXPECT_EQ(a.fieldDefs()[f].size, b.fieldDefs()[f].size);
    }
    ASSERT_EQ(a.recordCount(), b.recordCount());
    for (int r = 0; r < a.recordCount(); ++r)
        for (int f = 0; f < a.fieldCount(); ++f) {
            // Validity is compared on its own, so a null that came back as an empty value is
            // reported as such.
            EXPECT_EQ(a.value(r, f).isValid(), b.value(r, f).isValid()) << r << "," << f;
            EXPECT_EQ(a.value(r, f), b.value(r, f)) << r << "," << f;
        }
}

TEST(Dataset, FieldLookupIgnoresCaseAndFirstDuplicateWins)
{
    Dataset ds;
    ds.addFieldDef(QStringLiteral("EmpNo"), FieldType::WideText);
    ds.addFieldDef(QStringLiteral("EMPNO"), FieldType::Int32);
    ds.createDataSet();
    ds.appendRow({QStringLiteral("A1"), 5});
    // Both names match when case is ignored, so the lookup gives index 0 and the text "A1", not
    // the 5 in the second column.
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("empno")), 0);
    EXPECT_EQ(ds.asString(QStringLiteral("EmPnO")), QStringLiteral("A1"));
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("missing")), -1);
    // A missing field reads as null but refuses a write, so a misspelt name shows only in the
    // setter's result.
    EXPECT_TRUE(ds.isNull(QStringLiteral("missing")));
    EXPECT_FALSE(ds.setFieldValue(QStringLiteral("missing"), 1));
}

TEST(Dataset, CursorEditAndNullState)
{
    Dataset ds;
    EXPECT_FALSE(ds.isOpen());
    // append() needs an open dataset, and it is createDataSet() that opens it, even with no rows.
    EXPECT_FALSE(ds.append());
    ds.addFieldDef(QStringLiteral("N"), FieldType::Int32);
    ds.addFieldDef(QStringLiteral("T"), FieldType::WideText);
    ds.createDataSet();
    EXPECT_TRUE(ds.isOpen());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), -1);

    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(ds.append());
        ASSERT_TRUE(ds.setFieldValue(QStringLiteral("n"), i));
        ASSERT_TRUE(ds.post());
    }
    // The refused text must leave the cell alone: the walk below still finds 3 in the last row.
    EXPECT_FALSE(ds.setFieldValue(QStringLiteral("N"), QStringLiteral("abc")));  // not an integer
    QList<int> seen;
    for (ds.first(); !ds.eof(); ds.next()) seen << ds.asInteger(QStringLiteral("N"));
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));

    ds.first();
    EXPECT_TRUE(ds.isNull(QStringLiteral("T")));
    ds.setFieldValue(QStringLiteral("T"), QString());  // empty text is not null
    EXPECT_FALSE(ds.isNull(QStringLiteral("T")));
    // The edit of T was never posted, so cancel() can still bring back the null.
    ds.cancel();  // back to the remembered row
    EXPECT_TRUE(ds.isNull(QStringLiteral("T")));

    ds.append();
    ds.cancel();  // the appended row goes away
    EXPECT_EQ(ds.recordCount(), 3);
    // Row numbers start at 0, so this is the row with N = 2. After the delete the cursor stands on
    // the row that moved up, N = 3.
    ds.moveTo(1);
    ASSERT_TRUE(ds.deleteRecord());
    EXPECT_EQ(ds.asInteger(QStringLiteral("N")), 3);
    ds.close();
    // close() drops the rows but keeps the two field definitions.
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.fieldCount(), 2);
}

TEST(Dataset, ConvertingGettersReadTextForms)
{
    Dataset ds;
    ds.addFieldDef(QStringLiteral("T"), FieldType::WideText);
    ds.addFieldDef(QStringLiteral("D"), FieldType::DateTime);
    ds.createDataSet();
    // The first column keeps plain text that asDateTime() parses on reading; the second is given
    // ISO text for a DateTime field, and asString() later prints it with a space and without
    // milliseconds.
    ds.appendRow({QStringLiteral("2024-01-02 03:04:05"), QStringLiteral("2024-01-02T03:04:05.000")});
    const QDateTime want(QDate(2024, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(ds.asDateTime(QStringLiteral("T")), want);
    EXPECT_EQ(ds.asDateTime(QStringLiteral("D")), want);
    EXPECT_EQ(ds.asString(QStringLiteral("D")), QStringLiteral("2024-01-02 03:04:05"));
    // Wide text is counted in UTF-16 units: 1 for the letter plus 2 for the emoji's surrogate
    // pair. In the ANSI case below the Chinese character counts as 2, again giving 3.
    EXPECT_EQ(Dataset::textWidth(FieldType::WideText, QStringLiteral("a😀")), 3);
    EXPECT_EQ(Dataset::textWidth(FieldType::AnsiText, QStringLiteral("a中")), 3);
}

TEST(Dataset, PacketsRoundTripInEveryFormat)
{
    const Dataset src = sample();
    QTemporaryDir dir;
    for (PacketFormat fmt : {PacketFormat::Binary, PacketFormat::Xml, PacketFormat::XmlUtf8}) {
        Dataset viaBytes;
        // The load calls take no format argument, so the loader has to tell the three formats
        // apart from the data itself.
        ASSERT_TRUE(viaBytes.loadFromBytes(src.saveToBytes(fmt))) << viaBytes.lastError().toStdString();
        expectSame(src, viaBytes);
        // A loaded dataset with rows starts on its first row, unlike an empty one, whose recNo()
        // is -1.
        EXPECT_EQ(viaBytes.recNo(), 0);

        // The format's number goes into the file name, so each format gets a file of its own.
        const QString path = dir.filePath(QStringLiteral("p%1").arg(static_cast<int>(fmt)));
        ASSERT_TRUE(src.saveToFile(path, fmt));
        Dataset viaFile;
        ASSERT_TRUE(viaFile.loadFromFile(path));
        expectSame(src, viaFile);

        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        ASSERT_TRUE(src.saveToDevice(&buf, fmt));
        // Saving leaves the buffer's position at the end; without the seek the load would find
        // nothing to read.
        buf.seek(0);
        Dataset viaDevice;
        ASSERT_TRUE(viaDevice.loadFromDevice(&buf));
        expectSame(src, viaDevice);

        QByteArray bytes;
        {
            // The inner scope ends the writing stream before the bytes are opened for reading.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            ASSERT_TRUE(src.saveToStream(out, fmt));
        }
        QDataStream in(bytes);
        Dataset viaStream;
        ASSERT_TRUE(viaStream.loadFromStream(in));
        expectSame(src, viaStream);
    }
    // An open dataset without rows keeps its structure.
    Dataset empty;
    empty.addFieldDef(QStringLiteral("Only"), FieldType::Int32);
    empty.createDataSet();
    Dataset back;
    ASSERT_TRUE(back.loadFromBytes(empty.saveToBytes(PacketFormat::Xml)));
    EXPECT_TRUE(back.isOpen());
    EXPECT_EQ(back.fieldCount(), 1);
    EXPECT_EQ(back.recordCount(), 0);
}

TEST(Dataset, CorruptPacketsLoadNothing)
{
    const QByteArray bin = sample().saveToBytes(PacketFormat::Binary);
    const QByteArray xml = sample().saveToBytes(PacketFormat::Xml);
    QByteArray hugeRows = QByteArray("TLYDSET1", 8);
    hugeRows +=
        QByteArray("\x01\x00\x00\x00", 4) + QByteArray("\x02\x00\x00\x00\x00", 5) + QByteArray("\x01\x00\x00\x00N", 5);
    hugeRows += QByteArray("\xFF\xFF\xFF\x7F", 4);  // two billion rows, no data
    QByteArray hugeText = bin;
    hugeText[12 + 1] = '\xFF';  // first field's width byte is fine; break the name length instead
    QByteArray badLen = QByteArray("TLYDSET1", 8) + QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9) +
                        QByteArray("\xFF\xFF\xFF\xFF", 4);
    QByteArray badType = bin;
    // Offset 12 is the first field's type byte: it follows the 8-byte tag and the 4-byte field
    // count.
    badType[12] = '\x09';
    QByteArray xmlBadInt = xml;
    // This relies on the -7 in the first row of sample(). If that value changed, nothing would be
    // replaced, the packet would stay loadable and the case would fail.
    xmlBadInt.replace("<V>-7</V>", "<V>seven</V>");
    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated binary", bin.left(bin.size() - 3)},
        {"trailing bytes", bin + "x"},
        {"huge row count", hugeRows},
        {"huge name length", badLen},
        {"bad field type", badType},
        {"truncated xml", xml.left(xml.size() / 2)},
        {"foreign xml", QByteArray("<?xml version=\"1.0\"?><html><body/></html>")},
        {"xml bad integer", xmlBadInt},
        {"binary junk", QByteArray(64, '\x7F')},
    };
    for (const auto &c : cases) {
        // Each case starts from an open dataset with three rows, so the checks prove that a failed
        // load clears the old content too.
        Dataset ds = sample();
        EXPECT_FALSE(ds.loadFromBytes(c.data)) << c.what;
        EXPECT_FALSE(ds.isOpen()) << c.what;
        EXPECT_EQ(ds.recordCount(), 0) << c.what;
    }
    Dataset missing;
    EXPECT_FALSE(missing.loadFromFile(QStringLiteral("/nonexistent/x.cds")));
}

TEST(Dataset, MutatedPacketsNeverBreakTheLoader)
{
    // Deterministic byte flips, cuts and inserts over both formats: a load either fails cleanly or gives
    // a consistent dataset.
    quint32 seed = 12345;
    auto rnd = [&seed](quint32 n) {
        // The fixed seed makes each run repeat the same edits. The shift drops the low bits, which
        // vary least in a generator of this kind; n must not be 0 because of the modulo.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (PacketFormat fmt : {PacketFormat::Binary, PacketFormat::Xml}) {
        const QByteArray good = sample().saveToBytes(fmt);
        for (int round = 0; round < 3000; ++round) {
            QByteArray d = good;
            const int edits = 1 + static_cast<int>(rnd(4));
            // A cut at position 0 empties the packet, and the loop then stops, since rnd(0) would
            // divide by zero.
            for (int e = 0; e < edits && !d.isEmpty(); ++e) {
                const qsizetype at = rnd(static_cast<quint32>(d.size()));
                switch (rnd(3)) {
                case 0:
                    // The new byte may equal the old one, or fall where another value is just as
                    // valid, so a successful load is an accepted outcome.
                    d[at] = static_cast<char>(rnd(256));
                    break;
                case 1:
                    d.truncate(at);
                    break;
                default:
                    d.insert(at, static_cast<char>(rnd(256)));
                    break;
                }
            }
            Dataset ds;
            if (ds.loadFromBytes(d)) {
                EXPECT_TRUE(ds.isOpen());
                // Reads each cell only to show that the row and field counts match what is stored;
                // the values themselves may be anything.
                for (int r = 0; r < ds.recordCount(); ++r)
                    for (int f = 0; f < ds.fieldCount(); ++f) (void)ds.value(r, f);
            } else {
                EXPECT_FALSE(ds.isOpen());
                EXPECT_EQ(ds.recordCount(), 0);
            }
        }
    }
}

TEST(Parcel, GoodsByNameIgnoringCase)
{
    Parcel p;
    EXPECT_TRUE(p.PutIntegerGoods(QStringLiteral("@AllRecords"), 0, 3));
    // Direction 2 is refused while 3 above is accepted, and a good without a name is refused as
    // well. None of the refused goods is stored, as the count of 2 below shows.
    EXPECT_FALSE(p.PutIntegerGoods(QStringLiteral("x"), 1, 2));
    EXPECT_FALSE(p.PutStringGoods(QString(), QStringLiteral("v")));
    EXPECT_TRUE(p.setGoodsValue(QStringLiteral("@allrecords"), 42));
    EXPECT_EQ(p.GetIntegerGoods(QStringLiteral("@ALLRECORDS")), 42);
    // setGoodsValue() changed the value to 42 but kept the direction given at the first put.
    EXPECT_EQ(p.goodsAt(0).direction, 3);
    p.PutStringGoods(QStringLiteral("NAME"), QStringLiteral("a"));
    p.PutStringGoods(QStringLiteral("name"), QStringLiteral("b"));  // replaces, keeps place
    EXPECT_EQ(p.goodsCount(), 2);
    EXPECT_EQ(p.GetStringGoods(QStringLiteral("Name")), QStringLiteral("b"));
    p.PutBinaryGoods(QStringLiteral("Photo"), {});
    // Empty binary content is stored as an invalid QVariant, that is, as null.
    EXPECT_FALSE(p.goodsAt(p.indexOf(QStringLiteral("photo"))).value.isValid());

    const Dataset src = sample();
    ASSERT_TRUE(p.PutCDSGoods(QStringLiteral("List"), src));
    Dataset back;
    ASSERT_TRUE(p.GetCDSGoods(QStringLiteral("list"), back));
    expectSame(src, back);
    // back still holds the list from the call before; the failed read must close it instead of
    // leaving stale rows.
    EXPECT_FALSE(p.GetCDSGoods(QStringLiteral("NAME"), back));  // not a dataset good
    EXPECT_FALSE(back.isOpen());
    EXPECT_FALSE(p.PutCDSGoods(QStringLiteral("closed"), Dataset()));
}

TEST(Cond, EmptyAllAndCombination)
{
    EXPECT_TRUE(Cond().isEmpty());
    EXPECT_TRUE(Cond(QStringLiteral("  ")).isEmpty());
    // all() is not empty although its WHERE clause is, so a deliberate "every row" can be told
    // from a condition that was left out.
    EXPECT_FALSE(Cond::all().isEmpty());
    EXPECT_EQ(Cond::all().whereClause(), QString());
    const Cond a(QStringLiteral("A = ?"), {1});
    const Cond both = a && Cond(QStringLiteral("B = ? OR C = ?"), {2, 3});
    // The parentheses keep the OR inside its own side; without them AND would bind first and give
    // (A AND B) OR C. The binds follow in the order of the placeholders.
    EXPECT_EQ(both.sql(), QStringLiteral("(A = ?) AND (B = ? OR C = ?)"));
    EXPECT_EQ(both.binds(), (QVariantList{1, 2, 3}));
    EXPECT_EQ((Cond::all() && a).sql(), a.sql());
    EXPECT_EQ(a.whereClause(), QStringLiteral(" WHERE A = ?"));
}

TEST(Dialect, IdentifiersAreCheckedAndQuoted)
{
    for (const char *good : {"Hobby", "_x1", "a"})
        EXPECT_TRUE(Dialect::isValidIdentifier(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "1abc", "x;DROP", "a b", "a\"b", "名字", "a-b"})
        EXPECT_FALSE(Dialect::isValidIdentifier(QString::fromUtf8(bad))) << bad;
    // PostgreSQL keeps at most 63 bytes of a name, so one of 64 would be cut short.
    EXPECT_FALSE(Dialect::isValidIdentifier(QString(64, QLatin1Char('a'))));
    const Dialect lite(Backend::SQLite), pg(Backend::PostgreSQL);
    EXPECT_EQ(lite.quoteIdentifier(QStringLiteral("Hobby")), QStringLiteral("\"Hobby\""));
    // PostgreSQL folds unquoted names to lower case, so the quoted form must be lower case to
    // reach the same table or column.
    EXPECT_EQ(pg.quoteIdentifier(QStringLiteral("Hobby")), QStringLiteral("\"hobby\""));
    // A bad name gives an empty string rather than an escaped one, and the column statements pass
    // that on, so callers must check for empty SQL.
    EXPECT_TRUE(pg.quoteIdentifier(QStringLiteral("x\";DROP")).isEmpty());
    EXPECT_TRUE(lite.addColumnSql(QStringLiteral("Employee"), QStringLiteral("a b")).isEmpty());
    // Built-in columns are never added or dropped as user columns.
    EXPECT_TRUE(lite.addColumnSql(QStringLiteral("Employee"), QStringLiteral("photo")).isEmpty());
    // The match with built-in columns ignores case, as "photo" above and "EMPNO" here show.
    EXPECT_TRUE(pg.dropColumnSql(QStringLiteral("Employee"), QStringLiteral("EMPNO")).isEmpty());
    EXPECT_EQ(pg.addColumnSql(QStringLiteral("Employee"), QStringLiteral("Hobby")),
              QStringLiteral("ALTER TABLE \"employee\" ADD \"hobby\" varchar(50)"));
}

}  // namespace
