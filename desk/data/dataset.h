#pragma once
// In-memory table: field definitions, typed rows with a null state per value, and a cursor.
//
// - Field lookup ignores letter case; with duplicate names the first field wins.
// - A null value is an invalid QVariant. Values are kept converted to the field's type:
//   WideText/AnsiText -> QString, Int32 -> int, DateTime -> QDateTime, Bool -> bool, Blob -> QByteArray.
//   Text "yyyy-MM-dd HH:mm:ss" (also with "T") is accepted for a DateTime field.
// - Any length may be stored. Column widths are checked by DBAccessor when a Dataset row is written
//   (AppendRecord / UpdateRecord / WriteDataset / UpdateDataset): WideText counts UTF-16 units,
//   AnsiText counts CP936 bytes; a width of 0 means unlimited. An over-long value makes that write
//   return False with GetLastError code DbErrc::TooLong and nothing is sent. Callers need not check.
// - Packets (binary or XML) carry structure and rows; a load of corrupt, truncated or foreign data
//   returns false and leaves the dataset closed and empty.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class QDataStream;
class QIODevice;

enum class FieldType { WideText, AnsiText, Int32, DateTime, Bool, Blob };

struct FieldDef {
    QString name;
    FieldType type = FieldType::WideText;
    int size = 0;  // width for text fields; 0 = unlimited
};

enum class PacketFormat { Binary, Xml, XmlUtf8 };

class Dataset {
public:
    enum class State { Inactive, Browse, Insert, Edit };

    Dataset() = default;

    // --- structure ---
    // Field definitions may change only while the dataset is closed.
    bool addFieldDef(const QString &name, FieldType type, int size = 0);
    void clearFieldDefs();
    const QList<FieldDef> &fieldDefs() const { return defs_; }
    int fieldCount() const { return static_cast<int>(defs_.size()); }
    // Index of the first field of that name (case ignored), -1 when there is none.
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Opens with the current definitions and no rows (drops any rows).
    void createDataSet();
    // Opens without touching rows (false when there are no field definitions).
    bool open();
    // Closes; keeps definitions, drops rows.
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    // Drops definitions and rows, closed.
    void clear();

    // --- cursor ---
    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    // Current row index (0-based), -1 when there is no current row.
    int recNo() const { return (cur_ >= 0 && cur_ < recordCount()) ? cur_ : -1; }
    void first();
    void next();
    void prior();
    void last();
    bool moveTo(int row);
    // True after next() past the last row, and on an open empty dataset.
    bool eof() const { return eof_ || rows_.isEmpty(); }
    bool bof() const { return bof_ || rows_.isEmpty(); }

    // --- editing ---
    // Appends an all-null row, makes it current, state Insert. False when closed.
    bool append();
    // Current row into state Edit (remembers its values for cancel()). False without a current row.
    bool edit();
    // Ends Insert/Edit; true when the dataset is open.
    bool post();
    // Insert: removes the appended row. Edit: restores the remembered values.
    void cancel();
    // Removes the current row.
    bool deleteRecord();

    // --- values of the current row ---
    // Sets a field (case ignored); an invalid QVariant sets null. Enters Edit automatically in Browse.
    // False when closed, no current row, no such field, or the value does not convert to the type.
    bool setFieldValue(const QString &name, const QVariant &value);
    bool setFieldNull(const QString &name) { return setFieldValue(name, QVariant()); }
    // Value as stored (invalid when null, missing field or no current row).
    QVariant fieldValue(const QString &name) const;
    // True when null, or when there is no such field / no current row.
    bool isNull(const QString &name) const;
    // Converting getters; null (or missing) gives empty text, 0, invalid date-time, false, empty bytes.
    // asDateTime reads a DateTime value or "yyyy-MM-dd HH:mm:ss" text; asBoolean reads bool, a number
    // (non-zero is true) or "true"/"false"; asInteger reads int, bool or decimal text.
    QString asString(const QString &name) const;
    int asInteger(const QString &name) const;
    QDateTime asDateTime(const QString &name) const;
    bool asBoolean(const QString &name) const;
    QByteArray asBytes(const QString &name) const;

    // --- raw access by position ---
    QVariant value(int row, int field) const;
    bool setValue(int row, int field, const QVariant &value);
    // Appends a whole row (must have fieldCount() values; converted per field). Cursor moves to it.
    bool appendRow(const QList<QVariant> &values);

    // Converts v to the field type; false when it cannot. An invalid input stays invalid (null).
    static bool convertTo(FieldType type, const QVariant &v, QVariant &out);
    // Width of a text value as that type counts it (UTF-16 units or CP936 bytes); 0 for non-text.
    static int textWidth(FieldType type, const QString &s);

    // --- packets ---
    QByteArray saveToBytes(PacketFormat fmt = PacketFormat::Binary) const;
    // Format detected from the data.
    bool loadFromBytes(const QByteArray &data);
    bool saveToFile(const QString &path, PacketFormat fmt = PacketFormat::Binary) const;
    bool loadFromFile(const QString &path);
    // Writes at the device's position / reads from its position to the end.
    bool saveToDevice(QIODevice *dev, PacketFormat fmt = PacketFormat::Binary) const;
    bool loadFromDevice(QIODevice *dev);
    // The same packet through a QDataStream's device (raw packet bytes, no extra framing).
    bool saveToStream(QDataStream &out, PacketFormat fmt = PacketFormat::Binary) const;
    bool loadFromStream(QDataStream &in);

    QString lastError() const { return error_; }

private:
    QList<FieldDef> defs_;
    QList<QList<QVariant>> rows_;
    QList<QVariant> backup_;
    int cur_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Inactive;
    mutable QString error_;

    void setCurrent(int row);
};
