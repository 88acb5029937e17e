/*
 * Keeps a table in memory: typed field definitions, rows of QVariant values and one current row.
 * Definitions are added while the dataset is closed; once it is open, values are converted to
 * their field's type on the way in and written straight into rows_, with backup_ holding the old
 * row until post() or cancel(). An empty QVariant stands for null. Packets are read into local
 * lists and taken over only when the whole packet has been accepted, so a failed load leaves the
 * dataset closed and without fields.
 */
#include "data/dataset.h"

#include "util/text.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <limits>

namespace {
// Eight characters; the terminating zero is not part of the packet. loadFromBytes() tells binary
// from XML by them.
constexpr char kMagic[] = "TLYDSET1";
constexpr qsizetype kMagicLen = 8;
constexpr int kMaxFields = 4096;
// 1,073,741,824 bytes. The cast makes the shift run in qsizetype. The limit is checked on loading,
// not on saving.
constexpr qsizetype kMaxPacket = qsizetype(1) << 30;

// These names are stored in XML packets and looked up again by typeFromName(), so changing one
// makes packets saved earlier unreadable.
const char *typeName(FieldType t)
{
    switch (t) {
    case FieldType::WideText:
        return "wide";
    case FieldType::AnsiText:
        return "ansi";
    case FieldType::Int32:
        return "int32";
    case FieldType::DateTime:
        return "datetime";
    case FieldType::Bool:
        return "bool";
    case FieldType::Blob:
        return "blob";
    }
    return "wide";
}

// Leaves t untouched when the name is unknown. A new FieldType has to be added to the list here as
// well as to typeName(), or its packets can be written but not read.
bool typeFromName(QStringView s, FieldType &t)
{
    static const FieldType all[] = {FieldType::WideText, FieldType::AnsiText, FieldType::Int32,
                                    FieldType::DateTime, FieldType::Bool,     FieldType::Blob};
    for (FieldType f : all) {
        if (s == QLatin1String(typeName(f))) {
            t = f;
            return true;
        }
    }
    return false;
}

bool typeFromByte(quint8 b, FieldType &t)
{
    // Blob is taken as the highest value; a type numbered above it would be refused until this
    // bound is moved.
    if (b > static_cast<quint8>(FieldType::Blob)) return false;
    t = static_cast<FieldType>(b);
    return true;
}

QString dateTimeText(const QDateTime &dt)
{
    // Milliseconds are kept, but no zone or offset is written: the text holds the clock time only.
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseDateTimeText(const QString &s)
{
    // ISO text is what dateTimeText() writes; other spellings get a second chance with DateFmt.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = DateFmt::parseDateTime(s);
    return dt;
}

// ---- binary packet ----
class Writer {
public:
    QByteArray out;
    void u8(quint8 v) { out.append(static_cast<char>(v)); }
    void u32(quint32 v)
    {
        // Lowest byte first, whatever the machine's own order: 300 (0x012C) becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void i64(qint64 v)
    {
        const quint64 u = static_cast<quint64>(v);
        for (int i = 0; i < 8; ++i) out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    // The length goes first, then the bytes: "ab" becomes 02 00 00 00 61 62. Reader::bytes()
    // depends on this prefix.
    void bytes(const QByteArray &b)
    {
        u32(static_cast<quint32>(b.size()));
        out.append(b);
    }
    void text(const QString &s) { bytes(s.toUtf8()); }
};

class Reader {
public:
    explicit Reader(const QByteArray &d) : data(d) {}
    // A reference, not a copy, so the array must outlive the reader.
    const QByteArray &data;
    qsizetype pos = 0;
    // Once false it stays false, and later reads return zero or empty without moving pos. Callers
    // can therefore do several reads and test it once.
    bool ok = true;
    qsizetype left() const { return data.size() - pos; }
    bool need(qsizetype n)
    {
        if (!ok || n < 0 || left() < n) ok = false;
        return ok;
    }
    quint8 u8()
    {
        if (!need(1)) return 0;
        return static_cast<quint8>(data.at(pos++));
    }
    quint32 u32()
    {
        if (!need(4)) return 0;
        quint32 v = 0;
        // The cast to quint8 comes first because char may be signed: 0xFF would otherwise be
        // widened to -1 and set the higher bytes too.
        for (int i = 0; i < 4; ++i) v |= quint32(static_cast<quint8>(data.at(pos + i))) << (8 * i);
        pos += 4;
        return v;
    }
    qint64 i64()
    {
        if (!need(8)) return 0;
        quint64 v = 0;
        for (int i = 0; i < 8; ++i) v |= quint64(static_cast<quint8>(data.at(pos + i))) << (8 * i);
        pos += 8;
        return static_cast<qint64>(v);
    }
    QByteArray bytes()
    {
        const quint32 n = u32();
        // If the length itself could not be read, n is 0 but ok is already false, so need() still
        // refuses. The check comes before mid(), so a huge length in a short packet allocates
        // nothing.
        if (!need(static_cast<qsizetype>(n))) return {};
        QByteArray b = data.mid(pos, n);
        pos += n;
        return b;
    }
    QString text()
    {
        const QByteArray b = bytes();
        return ok ? QString::fromUtf8(b) : QString();
    }
};

// Tells whether text comes back unchanged when written as plain XML characters. Control characters
// are refused, including tab and line breaks: most are not allowed in XML 1.0, and a parser turns
// a carriage return into a line feed.
bool xmlSafe(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
        // A high surrogate must be followed by a low one. The pair is skipped together, so a low
        // surrogate met by itself in the next branch is a stray one.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}
}  // namespace

// ---------------- structure ----------------

bool Dataset::addFieldDef(const QString &name, FieldType type, int size)
{
    // Definitions cannot change while open, because each row holds exactly one value per field and
    // is indexed by field position.
    if (isOpen() || name.isEmpty() || size < 0) return false;
    defs_.append(FieldDef{name, type, size});
    return true;
}

void Dataset::clearFieldDefs()
{
    if (!isOpen()) defs_.clear();
}

int Dataset::fieldIndex(const QString &name) const
{
    // Case is ignored and the first match wins. Duplicate names are not refused by addFieldDef();
    // a later one is reachable only by position, through value() and setValue().
    for (int i = 0; i < fieldCount(); ++i)
        if (defs_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Starts with an empty table even if rows were there. open() on a dataset that is already open
// keeps its rows instead.
void Dataset::createDataSet()
{
    rows_.clear();
    backup_.clear();
    state_ = State::Browse;
    setCurrent(-1);
}

bool Dataset::open()
{
    if (defs_.isEmpty()) {
        error_ = QStringLiteral("no field definitions");
        return false;
    }
    if (state_ == State::Inactive) state_ = State::Browse;
    first();
    return true;
}

// The field definitions stay, so the dataset can be opened again with the same structure; clear()
// drops them as well.
void Dataset::close()
{
    rows_.clear();
    backup_.clear();
    state_ = State::Inactive;
    setCurrent(-1);
}

void Dataset::clear()
{
    close();
    defs_.clear();
}

// ---------------- cursor ----------------

void Dataset::setCurrent(int row)
{
    cur_ = row;
    // Both flags are true for an empty table. With rows, only bof_ is set, even if the first row
    // is also the last, so a loop that runs until eof_ still visits it.
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void Dataset::first()
{
    setCurrent(rows_.isEmpty() ? -1 : 0);
}

void Dataset::next()
{
    if (rows_.isEmpty()) return;
    if (cur_ < recordCount() - 1) {
        ++cur_;
        bof_ = false;
        eof_ = false;
    } else {
        // eof_ is set by trying to go past the last row, not by reaching it. With two rows, the
        // first next() moves to row 1 and the second stays on row 1 and sets eof_.
        eof_ = true;
    }
}

void Dataset::prior()
{
    if (rows_.isEmpty()) return;
    if (cur_ > 0) {
        --cur_;
        eof_ = false;
        bof_ = false;
    } else {
        bof_ = true;
    }
}

void Dataset::last()
{
    if (rows_.isEmpty()) return;
    cur_ = recordCount() - 1;
    eof_ = true;
    bof_ = false;
}

bool Dataset::moveTo(int row)
{
    if (row < 0 || row >= recordCount()) return false;
    cur_ = row;
    // A direct jump clears both flags, also when it lands on the first or last row.
    bof_ = eof_ = false;
    return true;
}

// ---------------- editing ----------------

bool Dataset::append()
{
    if (!isOpen()) return false;
    // A pending edit or insert is kept, not cancelled, before the new row starts.
    if (state_ == State::Insert || state_ == State::Edit) post();
    // One empty QVariant per field: the new row is all null. It is in rows_ from now on, so it is
    // counted and saved even before post().
    QList<QVariant> row(fieldCount());
    rows_.append(row);
    cur_ = recordCount() - 1;
    bof_ = eof_ = false;
    state_ = State::Insert;
    return true;
}

bool Dataset::edit()
{
    if (!isOpen() || recNo() < 0) return false;
    // The backup is not taken again, so cancel() goes back to the row as it was before the first
    // change of this edit.
    if (state_ == State::Edit || state_ == State::Insert) return true;
    backup_ = rows_.at(cur_);
    state_ = State::Edit;
    return true;
}

bool Dataset::post()
{
    if (!isOpen()) return false;
    // The values are already in rows_; posting only gives up the way back.
    state_ = State::Browse;
    backup_.clear();
    return true;
}

void Dataset::cancel()
{
    if (state_ == State::Insert && recNo() >= 0) {
        // Cancelling an insert removes the row. With three rows before it, the new row was at 3,
        // and the cursor ends at min(3, 2) = 2.
        rows_.removeAt(cur_);
        cur_ = rows_.isEmpty() ? -1 : qMin(cur_, recordCount() - 1);
    } else if (state_ == State::Edit && recNo() >= 0 && backup_.size() == fieldCount()) {
        // Reached only when the backup has one value per field, so a row of the wrong length is
        // not put back.
        rows_[cur_] = backup_;
    }
    backup_.clear();
    if (isOpen()) state_ = State::Browse;
}

bool Dataset::deleteRecord()
{
    if (!isOpen() || recNo() < 0) return false;
    rows_.removeAt(cur_);
    state_ = State::Browse;
    backup_.clear();
    if (rows_.isEmpty()) {
        setCurrent(-1);
    } else {
        // The cursor keeps its position, so the following row moves under it: deleting row 1 of
        // three leaves the old row 2 current. Deleting the last row steps back by one.
        cur_ = qMin(cur_, recordCount() - 1);
        eof_ = bof_ = false;
    }
    return true;
}

// ---------------- values ----------------

bool Dataset::convertTo(FieldType type, const QVariant &v, QVariant &out)
{
    // Null fits every type and counts as success, so callers that need a real value also test
    // out.isValid().
    if (!v.isValid() || v.isNull()) {
        out = QVariant();
        return true;
    }
    const int id = v.metaType().id();
    switch (type) {
    case FieldType::WideText:
    case FieldType::AnsiText:
        // Taken before the general toString(), so a date gets the DateFmt form here just as in
        // asString().
        if (id == QMetaType::QDateTime) {
            out = DateFmt::dateTime(v.toDateTime());
            return true;
        }
        if (id == QMetaType::QByteArray) {
            out = QString::fromUtf8(v.toByteArray());
            return true;
        }
        if (!v.canConvert<QString>()) return false;
        out = v.toString();
        return true;
    case FieldType::Int32: {
        if (id == QMetaType::Bool) {
            out = v.toBool() ? 1 : 0;
            return true;
        }
        bool ok = false;
        // Read as 64 bits first, so that 3000000000 is seen as out of range below and refused, not
        // cut down to 32 bits. Blanks around text are dropped: " 42 " gives 42.
        const qlonglong n = (id == QMetaType::QString) ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(n);
        return true;
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (id == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (id == QMetaType::QString)
            dt = parseDateTimeText(v.toString());
        // Types other than date-time, date and text leave dt invalid and end here too. A plain
        // date was given midnight as its time.
        if (!dt.isValid()) return false;
        out = dt;
        return true;
    }
    case FieldType::Bool: {
        if (id == QMetaType::Bool) {
            out = v.toBool();
            return true;
        }
        if (id == QMetaType::QString) {
            // " TRUE " gives true, "0" gives false and "2" gives true, as any whole number but
            // zero does. Other words, such as "yes", and empty text are refused.
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true"))
                out = true;
            else if (s == QLatin1String("false"))
                out = false;
            else {
                bool ok = false;
                const qlonglong n = s.toLongLong(&ok);
                if (!ok) return false;
                out = n != 0;
            }
            return true;
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) return false;
        out = n != 0;
        return true;
    }
    // Text goes in as its UTF-8 bytes, which matches asString() reading a blob back as UTF-8.
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            out = v.toByteArray();
        else if (id == QMetaType::QString)
            out = v.toString().toUtf8();
        else
            return false;
        return true;
    }
    return false;
}

int Dataset::textWidth(FieldType type, const QString &s)
{
    // Wide text counts UTF-16 units, so a character outside the basic plane counts as 2. ANSI text
    // counts its bytes in GBK. Types without a text width give 0.
    if (type == FieldType::WideText) return static_cast<int>(s.size());
    if (type == FieldType::AnsiText) return Gbk::byteLength(s);
    return 0;
}

bool Dataset::setFieldValue(const QString &name, const QVariant &value)
{
    const int f = fieldIndex(name);
    if (!isOpen() || recNo() < 0 || f < 0) {
        error_ = f < 0 ? QStringLiteral("field not found: ") + name : QStringLiteral("no current row");
        return false;
    }
    QVariant conv;
    if (!convertTo(defs_.at(f).type, value, conv)) {
        error_ = QStringLiteral("value does not fit the type of field ") + defs_.at(f).name;
        return false;
    }
    // Done only after the conversion has succeeded, so a refused value neither starts an edit nor
    // touches the row. From here cancel() can undo the change.
    if (state_ == State::Browse) edit();
    rows_[cur_][f] = conv;
    return true;
}

QVariant Dataset::fieldValue(const QString &name) const
{
    const int f = fieldIndex(name);
    // An unknown field and a missing current row both look like null to the callers, isNull() and
    // the as...() methods; none of them sets error_.
    if (f < 0 || recNo() < 0) return {};
    return rows_.at(cur_).at(f);
}

bool Dataset::isNull(const QString &name) const
{
    const QVariant v = fieldValue(name);
    return !v.isValid() || v.isNull();
}

QString Dataset::asString(const QString &name) const
{
    const QVariant v = fieldValue(name);
    if (!v.isValid()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) return DateFmt::dateTime(v.toDateTime());
    // QVariant itself would give "true" or "false"; numbers are used here, as in the packets.
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

int Dataset::asInteger(const QString &name) const
{
    QVariant out;
    // A null value converts successfully but leaves out invalid, hence the second test. Null,
    // unknown fields and text that is no number all end up as 0.
    return convertTo(FieldType::Int32, fieldValue(name), out) && out.isValid() ? out.toInt() : 0;
}

QDateTime Dataset::asDateTime(const QString &name) const
{
    QVariant out;
    return convertTo(FieldType::DateTime, fieldValue(name), out) && out.isValid() ? out.toDateTime() : QDateTime();
}

bool Dataset::asBoolean(const QString &name) const
{
    QVariant out;
    return convertTo(FieldType::Bool, fieldValue(name), out) && out.isValid() ? out.toBool() : false;
}

QByteArray Dataset::asBytes(const QString &name) const
{
    const QVariant v = fieldValue(name);
    if (!v.isValid()) return {};
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    // Values that are not bytes go through asString(), so the number 12 gives the two bytes of
    // "12".
    return asString(name).toUtf8();
}

QVariant Dataset::value(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount()) return {};
    return rows_.at(row).at(field);
}

bool Dataset::setValue(int row, int field, const QVariant &value)
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount()) return false;
    QVariant conv;
    if (!convertTo(defs_.at(field).type, value, conv)) return false;
    // Written without edit(): the cursor and state stay as they are, and no backup is taken for
    // this change.
    rows_[row][field] = conv;
    return true;
}

bool Dataset::appendRow(const QList<QVariant> &values)
{
    if (!isOpen() || values.size() != fieldCount()) return false;
    // The row is converted completely before anything is changed. If one value is refused, a
    // pending edit stays pending and no row is added.
    QList<QVariant> row(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        if (!convertTo(defs_.at(i).type, values.at(i), row[i])) return false;
    if (state_ != State::Browse) post();
    rows_.append(row);
    // The new row becomes current, but the state is Browse: unlike after append(), cancel() does
    // not remove it.
    cur_ = recordCount() - 1;
    bof_ = eof_ = false;
    return true;
}

// ---------------- packets ----------------

QByteArray Dataset::saveToBytes(PacketFormat fmt) const
{
    if (fmt == PacketFormat::Binary) {
        // Binary layout: the mark, the field count, then type, size and name of each field, then
        // the row count and the cells row by row. loadBinary() reads in exactly this order, so
        // both must change together.
        Writer w;
        w.out.append(kMagic, kMagicLen);
        w.u32(static_cast<quint32>(fieldCount()));
        for (const FieldDef &d : defs_) {
            // The number behind the FieldType goes into the packet, so renumbering the types would
            // change the meaning of saved data.
            w.u8(static_cast<quint8>(d.type));
            w.u32(static_cast<quint32>(d.size));
            w.text(d.name);
        }
        w.u32(static_cast<quint32>(recordCount()));
        for (const auto &row : rows_) {
            for (int f = 0; f < fieldCount(); ++f) {
                const QVariant &v = row.at(f);
                if (!v.isValid() || v.isNull()) {
                    // One byte in front of each cell says whether a value follows. A null cell is
                    // this 0 alone, which keeps it apart from empty text: 1 and a zero length.
                    w.u8(0);
                    continue;
                }
                w.u8(1);
                switch (defs_.at(f).type) {
                case FieldType::WideText:
                case FieldType::AnsiText:
                    w.text(v.toString());
                    break;
                case FieldType::Int32:
                    // Negative numbers pass through the unsigned form unchanged: -1 is written as
                    // FF FF FF FF and cast back to -1 on loading.
                    w.u32(static_cast<quint32>(v.toInt()));
                    break;
                case FieldType::DateTime:
                    w.text(dateTimeText(v.toDateTime()));
                    break;
                case FieldType::Bool:
                    w.u8(v.toBool() ? 1 : 0);
                    break;
                case FieldType::Blob:
                    w.bytes(v.toByteArray());
                    break;
                }
            }
        }
        return w.out;
    }

    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("DATAPACKET"));
    x.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    x.writeStartElement(QStringLiteral("FIELDS"));
    for (const FieldDef &d : defs_) {
        x.writeEmptyElement(QStringLiteral("FIELD"));
        // Base64 lets a name hold characters XML could not carry or would normalize in an
        // attribute: "ID" is written as "SUQ=".
        x.writeAttribute(QStringLiteral("name"), QString::fromLatin1(d.name.toUtf8().toBase64()));
        x.writeAttribute(QStringLiteral("type"), QLatin1String(typeName(d.type)));
        x.writeAttribute(QStringLiteral("width"), QString::number(d.size));
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("ROWDATA"));
    for (const auto &row : rows_) {
        x.writeStartElement(QStringLiteral("ROW"));
        for (int f = 0; f < fieldCount(); ++f) {
            const QVariant &v = row.at(f);
            x.writeStartElement(QStringLiteral("V"));
            if (!v.isValid() || v.isNull()) {
                x.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
            } else {
                switch (defs_.at(f).type) {
                case FieldType::WideText:
                case FieldType::AnsiText: {
                    const QString s = v.toString();
                    if (xmlSafe(s)) {
                        x.writeCharacters(s);
                    } else {
                        // The mark tells loadXml() to decode the text: "a", line feed, "b" is
                        // stored as "YQpi". It has to be written before the characters, since
                        // attributes belong to the start tag.
                        x.writeAttribute(QStringLiteral("enc"), QStringLiteral("b64"));
                        x.writeCharacters(QString::fromLatin1(s.toUtf8().toBase64()));
                    }
                    break;
                }
                case FieldType::Int32:
                    x.writeCharacters(QString::number(v.toInt()));
                    break;
                case FieldType::DateTime:
                    x.writeCharacters(dateTimeText(v.toDateTime()));
                    break;
                case FieldType::Bool:
                    x.writeCharacters(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                    break;
                case FieldType::Blob:
                    x.writeCharacters(QString::fromLatin1(v.toByteArray().toBase64()));
                    break;
                }
            }
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

namespace {
bool loadBinary(const QByteArray &data, QList<FieldDef> &defs, QList<QList<QVariant>> &rows, QString &err)
{
    Reader r(data);
    r.pos = kMagicLen;
    const quint32 nf = r.u32();
    // Each definition takes more than one byte, so a count above the bytes left cannot be true.
    // This stops a corrupt count before the loop starts.
    if (!r.ok || nf == 0 || nf > static_cast<quint32>(kMaxFields) || nf > static_cast<quint64>(r.left())) {
        err = QStringLiteral("bad field count");
        return false;
    }
    for (quint32 i = 0; i < nf; ++i) {
        FieldDef d;
        if (!typeFromByte(r.u8(), d.type)) {
            err = QStringLiteral("bad field type");
            return false;
        }
        const quint32 size = r.u32();
        d.name = r.text();
        // One test covers all reads of this definition: a type byte read past the end comes back
        // as 0 and is caught by r.ok here. The size must fit an int, because FieldDef holds one.
        if (!r.ok || size > static_cast<quint32>(std::numeric_limits<int>::max()) || d.name.isEmpty()) {
            err = QStringLiteral("bad field definition");
            return false;
        }
        d.size = static_cast<int>(size);
        defs.append(d);
    }
    const quint32 nr = r.u32();
    // Every value takes at least one byte, so the row count cannot exceed what is left.
    if (!r.ok || static_cast<quint64>(nr) * nf > static_cast<quint64>(r.left())) {
        err = QStringLiteral("bad row count");
        return false;
    }
    // With at least one field, the check above limits nr to the number of bytes left, so a false
    // count cannot reserve an enormous list.
    rows.reserve(nr);
    for (quint32 i = 0; i < nr; ++i) {
        // The cells start out null, so a presence byte of 0 needs nothing stored.
        QList<QVariant> row(nf);
        for (quint32 f = 0; f < nf && r.ok; ++f) {
            const quint8 present = r.u8();
            if (present == 0) continue;
            if (present != 1) {
                // Bad content is marked in the same flag as running out of data, so the single
                // test after the loop catches both.
                r.ok = false;
                break;
            }
            switch (defs.at(f).type) {
            case FieldType::WideText:
            case FieldType::AnsiText:
                row[f] = r.text();
                break;
            case FieldType::Int32:
                row[f] = static_cast<int>(r.u32());
                break;
            case FieldType::DateTime: {
                const QDateTime dt = parseDateTimeText(r.text());
                if (!dt.isValid()) r.ok = false;
                row[f] = dt;
                break;
            }
            case FieldType::Bool: {
                const quint8 b = r.u8();
                if (b > 1) r.ok = false;
                row[f] = b == 1;
                break;
            }
            case FieldType::Blob:
                row[f] = r.bytes();
                break;
            }
        }
        if (!r.ok) {
            err = QStringLiteral("truncated or corrupt row data");
            return false;
        }
        rows.append(row);
    }
    // A packet has to fill the array exactly; leftover bytes mean that the counts and the data do
    // not belong together.
    if (r.left() != 0) {
        err = QStringLiteral("trailing data after the packet");
        return false;
    }
    return true;
}

// Reads the packet in one pass. FIELDS must come before ROWDATA, since cells are read by the type
// of their field, and neither may appear twice. ROWDATA may be absent, which gives a table without
// rows.
bool loadXml(const QByteArray &data, QList<FieldDef> &defs, QList<QList<QVariant>> &rows, QString &err)
{
    QXmlStreamReader x(data);
    auto bad = [&](const QString &why) {
        err = why;
        return false;
    };
    if (!x.readNextStartElement() || x.name() != QLatin1String("DATAPACKET"))
        return bad(QStringLiteral("not a data packet"));
    bool haveFields = false, haveRows = false;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("FIELDS") && !haveFields) {
            haveFields = true;
            while (x.readNextStartElement()) {
                if (x.name() != QLatin1String("FIELD")) return bad(QStringLiteral("unexpected element in FIELDS"));
                const auto a = x.attributes();
                FieldDef d;
                d.name = QString::fromUtf8(QByteArray::fromBase64(a.value(QLatin1String("name")).toLatin1()));
                bool ok = false;
                const int w = a.value(QLatin1String("width")).toInt(&ok);
                // Unlike in a binary packet, the type is given by its name; typeFromName() fills
                // d.type as part of this test.
                if (d.name.isEmpty() || !ok || w < 0 || !typeFromName(a.value(QLatin1String("type")), d.type))
                    return bad(QStringLiteral("bad field definition"));
                d.size = w;
                if (defs.size() >= kMaxFields) return bad(QStringLiteral("too many fields"));
                defs.append(d);
                // Moves past the end of this FIELD. Otherwise readNextStartElement() would meet
                // that end tag, return false and finish the loop after one field.
                x.skipCurrentElement();
            }
        } else if (x.name() == QLatin1String("ROWDATA") && haveFields && !haveRows) {
            haveRows = true;
            if (defs.isEmpty()) return bad(QStringLiteral("no fields"));
            while (x.readNextStartElement()) {
                if (x.name() != QLatin1String("ROW")) return bad(QStringLiteral("unexpected element in ROWDATA"));
                QList<QVariant> row(defs.size());
                qsizetype f = 0;
                while (x.readNextStartElement()) {
                    if (x.name() != QLatin1String("V") || f >= defs.size()) return bad(QStringLiteral("bad row"));
                    // Both attributes are fetched before readElementText(), which moves the reader
                    // on to the end tag, where they are gone.
                    const bool isNull = x.attributes().value(QLatin1String("null")) == QLatin1String("1");
                    const bool b64 = x.attributes().value(QLatin1String("enc")) == QLatin1String("b64");
                    const QString text = x.readElementText();
                    // A child element inside V is an error for readElementText(), so nested
                    // content ends the load here.
                    if (x.hasError()) return bad(x.errorString());
                    if (!isNull) {
                        bool ok = true;
                        switch (defs.at(f).type) {
                        case FieldType::WideText:
                        case FieldType::AnsiText:
                            row[f] = b64 ? QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())) : text;
                            break;
                        case FieldType::Int32:
                            row[f] = text.toInt(&ok);
                            break;
                        case FieldType::DateTime: {
                            const QDateTime dt = parseDateTimeText(text);
                            ok = dt.isValid();
                            row[f] = dt;
                            break;
                        }
                        case FieldType::Bool:
                            // Stricter than convertTo(): only the two forms saveToBytes() writes
                            // are taken, so "true" is refused.
                            ok = text == QLatin1String("0") || text == QLatin1String("1");
                            row[f] = text == QLatin1String("1");
                            break;
                        case FieldType::Blob:
                            row[f] = QByteArray::fromBase64(text.toLatin1());
                            break;
                        }
                        if (!ok) return bad(QStringLiteral("bad value"));
                    }
                    ++f;
                }
                // Nulls are written as elements too, so a short row is damaged. Rows of another
                // length would break the indexing by field.
                if (f != defs.size()) return bad(QStringLiteral("row has the wrong number of values"));
                rows.append(row);
            }
        } else {
            return bad(QStringLiteral("unexpected element"));
        }
    }
    // readNextStartElement() returns false at the end of an element and also on malformed XML;
    // only this test tells the two apart.
    if (x.hasError()) return bad(x.errorString());
    if (!haveFields || defs.isEmpty()) return bad(QStringLiteral("no fields"));
    return true;
}
}  // namespace

// The current content is dropped before the data is looked at, so it is gone even if the load
// fails. The format is chosen by the first eight bytes; anything else, including shorter data, is
// tried as XML.
bool Dataset::loadFromBytes(const QByteArray &data)
{
    clear();
    QList<FieldDef> defs;
    QList<QList<QVariant>> rows;
    QString err;
    bool ok = false;
    if (data.size() > kMaxPacket) {
        err = QStringLiteral("packet too large");
    } else if (data.size() >= kMagicLen && std::memcmp(data.constData(), kMagic, kMagicLen) == 0) {
        ok = loadBinary(data, defs, rows, err);
    } else {
        ok = loadXml(data, defs, rows, err);
    }
    if (!ok) {
        error_ = QStringLiteral("cannot load data packet: ") + err;
        return false;
    }
    // Both lists are complete at this point. The cursor goes to the first row, or to -1 if there
    // is none.
    defs_ = defs;
    rows_ = rows;
    state_ = State::Browse;
    first();
    return true;
}

bool Dataset::saveToFile(const QString &path, PacketFormat fmt) const
{
    // QSaveFile writes to a temporary file and puts it in place in commit(), so a failed save
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error_ = f.errorString();
        return false;
    }
    const QByteArray data = saveToBytes(fmt);
    if (f.write(data) != data.size() || !f.commit()) {
        error_ = f.errorString();
        return false;
    }
    return true;
}

bool Dataset::loadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Clears the dataset as a failed loadFromBytes() does, so the result of a failure is the
        // same wherever it happens.
        clear();
        error_ = f.errorString();
        return false;
    }
    // Checked before readAll(), so an oversized file is not pulled into memory first.
    if (f.size() > kMaxPacket) {
        clear();
        error_ = QStringLiteral("packet too large");
        return false;
    }
    return loadFromBytes(f.readAll());
}

bool Dataset::saveToDevice(QIODevice *dev, PacketFormat fmt) const
{
    if (!dev || !dev->isWritable()) {
        error_ = QStringLiteral("device not writable");
        return false;
    }
    // Written from the device's current position; a partial write counts as failure.
    const QByteArray data = saveToBytes(fmt);
    return dev->write(data) == data.size();
}

bool Dataset::loadFromDevice(QIODevice *dev)
{
    if (!dev || !dev->isReadable()) {
        clear();
        error_ = QStringLiteral("device not readable");
        return false;
    }
    // Read in chunks so a device that claims a huge size costs only what it really delivers.
    QByteArray data;
    while (true) {
        const QByteArray chunk = dev->read(64 * 1024);
        // An empty chunk means the end of the data or a read error. After an error, what came so
        // far goes to loadFromBytes(), which rejects a binary packet that was cut short.
        if (chunk.isEmpty()) break;
        data += chunk;
        if (data.size() > kMaxPacket) {
            clear();
            error_ = QStringLiteral("packet too large");
            return false;
        }
    }
    return loadFromBytes(data);
}

bool Dataset::saveToStream(QDataStream &out, PacketFormat fmt) const
{
    const QByteArray data = saveToBytes(fmt);
    // Raw bytes, without the length QDataStream would put before a QByteArray. loadFromStream()
    // expects the packet itself at the current position.
    if (out.writeRawData(data.constData(), static_cast<int>(data.size())) != data.size()) {
        error_ = QStringLiteral("cannot write the stream");
        return false;
    }
    return true;
}

bool Dataset::loadFromStream(QDataStream &in)
{
    // Goes around QDataStream and reads the device to its end, so the packet has to be the last
    // thing in the stream. A stream without a device gives null, which loadFromDevice() refuses.
    return loadFromDevice(in.device());
}
