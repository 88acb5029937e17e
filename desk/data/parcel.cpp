/*
 * Holds a list of named, typed values, each with a direction. The Put methods all store through
 * put(), and every lookup goes through indexOf(), which ignores letter case, so a name occurs
 * once. Reading an absent name gives an empty value or 0; only the readers that return bool tell
 * absent from empty.
 */
#include "data/parcel.h"

#include "data/dataset.h"

int Parcel::indexOf(const QString &name) const
{
    for (int i = 0; i < goodsCount(); ++i)
        if (goods_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool Parcel::put(const QString &name, GoodsType type, const QVariant &value, int direction)
{
    // Directions other than 1 and 3 are refused and the list stays unchanged.
    if (name.isEmpty() || (direction != 1 && direction != 3)) return false;
    Goods g{name, type, direction, value};
    const int i = indexOf(name);
    // Putting "TOTAL" after "Total" replaces the whole entry, spelling, type and direction
    // included, but keeps its position.
    if (i >= 0)
        goods_[i] = g;
    else
        goods_.append(g);
    return true;
}

bool Parcel::PutStringGoods(const QString &name, const QString &value, int direction)
{
    return put(name, GoodsType::WideText, value, direction);
}

bool Parcel::PutAnsiStringGoods(const QString &name, const QString &value, int direction)
{
    return put(name, GoodsType::AnsiText, value, direction);
}

bool Parcel::PutIntegerGoods(const QString &name, int value, int direction)
{
    return put(name, GoodsType::Int32, value, direction);
}

bool Parcel::PutDateTimeGoods(const QString &name, const QDateTime &value, int direction)
{
    // An invalid time is stored as a null value, which reads back as an invalid QDateTime.
    return put(name, GoodsType::DateTime, value.isValid() ? QVariant(value) : QVariant(), direction);
}

bool Parcel::PutStreamGoods(const QString &name, const QByteArray &bytes, int direction)
{
    return put(name, GoodsType::Stream, bytes, direction);
}

bool Parcel::PutBinaryGoods(const QString &name, const QByteArray &bytes, int direction)
{
    // Empty bytes become null here, whereas PutStreamGoods() stores them as they are.
    return put(name, GoodsType::Binary, bytes.isEmpty() ? QVariant() : QVariant(bytes), direction);
}

bool Parcel::PutCDSGoods(const QString &name, const Dataset &ds, int direction)
{
    if (!ds.isOpen()) return false;
    // Stores a serialized snapshot, so later changes to ds do not reach the parcel.
    return put(name, GoodsType::Dataset, ds.saveToBytes(PacketFormat::Binary), direction);
}

QString Parcel::GetStringGoods(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0 || !goods_.at(i).value.isValid()) return {};
    return goods_.at(i).value.toString();
}

int Parcel::GetIntegerGoods(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0 || !goods_.at(i).value.isValid()) return 0;
    return goods_.at(i).value.toInt();
}

QDateTime Parcel::GetDateTimeGoods(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0 || !goods_.at(i).value.isValid()) return {};
    return goods_.at(i).value.toDateTime();
}

QByteArray Parcel::GetStreamGoods(const QString &name) const
{
    QByteArray b;
    GetStreamGoods(name, b);
    return b;
}

bool Parcel::GetStreamGoods(const QString &name, QByteArray &out) const
{
    out.clear();
    const int i = indexOf(name);
    if (i < 0) return false;
    // A null value still counts as found: the result is true with out empty.
    if (goods_.at(i).value.isValid()) out = goods_.at(i).value.toByteArray();
    return true;
}

bool Parcel::GetCDSGoods(const QString &name, Dataset &ds) const
{
    const int i = indexOf(name);
    // Bytes stored under another type are not parsed, and ds is cleared so no old rows remain.
    if (i < 0 || goods_.at(i).type != GoodsType::Dataset) {
        ds.clear();
        return false;
    }
    return ds.loadFromBytes(goods_.at(i).value.toByteArray());
}

bool Parcel::setGoodsValue(const QString &name, const QVariant &value)
{
    const int i = indexOf(name);
    if (i < 0) return false;
    // Only the value changes; type and direction stay, and the new value is not checked against
    // the type.
    goods_[i].value = value;
    return true;
}

bool Parcel::RemoveGoods(const QString &name)
{
    const int i = indexOf(name);
    if (i < 0) return false;
    // Later entries move down by one, so an index obtained before this no longer fits them.
    goods_.removeAt(i);
    return true;
}
