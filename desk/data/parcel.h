#pragma once
// A bag of named, typed values ("goods") for record writes and stored-procedure parameters.
// Names are found ignoring letter case; putting a name again replaces that good (keeping its place).
// Direction is 1 (sent) or 3 (sent and returned). A good whose name reaches SQL as a column
// (AppendRecord / UpdateRecord) is checked there: it must be an identifier and a column of the table.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class Dataset;

enum class GoodsType { WideText, AnsiText, Int32, DateTime, Stream, Binary, Dataset };

struct Goods {
    QString name;
    GoodsType type = GoodsType::WideText;
    int direction = 1;
    QVariant value;  // invalid = null (PutBinaryGoods with no bytes); Dataset goods hold a binary packet
};

class Parcel {
public:
    // Each put returns false (and changes nothing) for an empty name or a direction other than 1 or 3.
    bool PutStringGoods(const QString &name, const QString &value, int direction = 1);
    bool PutAnsiStringGoods(const QString &name, const QString &value, int direction = 1);
    bool PutIntegerGoods(const QString &name, int value, int direction = 1);
    bool PutDateTimeGoods(const QString &name, const QDateTime &value, int direction = 1);
    bool PutStreamGoods(const QString &name, const QByteArray &bytes, int direction = 1);
    // No bytes puts a null good (clears the column it is written to).
    bool PutBinaryGoods(const QString &name, const QByteArray &bytes, int direction = 1);
    // The whole dataset (structure and rows); false when it is not open.
    bool PutCDSGoods(const QString &name, const Dataset &ds, int direction = 1);

    bool GoodsExists(const QString &name) const { return indexOf(name) >= 0; }
    // Missing or null goods give empty text / 0 / invalid date-time / empty bytes.
    QString GetStringGoods(const QString &name) const;
    QString GetAnsiStringGoods(const QString &name) const { return GetStringGoods(name); }
    int GetIntegerGoods(const QString &name) const;
    QDateTime GetDateTimeGoods(const QString &name) const;
    QByteArray GetStreamGoods(const QString &name) const;
    bool GetStreamGoods(const QString &name, QByteArray &out) const;
    // False when there is no such dataset good or its packet does not load (ds is then closed, empty).
    bool GetCDSGoods(const QString &name, Dataset &ds) const;

    // Sets the value of an existing good (used for returned output goods).
    bool setGoodsValue(const QString &name, const QVariant &value);
    bool RemoveGoods(const QString &name);
    void Clear() { goods_.clear(); }

    int goodsCount() const { return static_cast<int>(goods_.size()); }
    const Goods &goodsAt(int i) const { return goods_.at(i); }
    const QList<Goods> &goods() const { return goods_; }
    // Index of the good (case ignored), -1 when absent.
    int indexOf(const QString &name) const;

private:
    bool put(const QString &name, GoodsType type, const QVariant &value, int direction);
    QList<Goods> goods_;
};
