/*
 * Holds the template under edit and changes it through methods that check first. setObject and
 * setPageSize answer with an empty string for success or the reason for a refusal; the list
 * operations answer with a row or a bool. Their successful changes end in edited, which marks the
 * template modified and emits changed. setTemplate and applyPaperSize emit changed without that
 * mark, as loading is no edit. Because setTemplate takes its argument unchecked, save validates
 * everything again before writing.
 */
#include "printing/template_designer_model.h"

#include "util/text.h"

#include <cmath>

namespace printing {

namespace {

// 12.346 becomes 1234.6, then 1235, then 12.35. A size of 0.004 becomes 0 and is then refused by
// isSize, while a position may be 0. Values that are not finite pass through for those checks to
// refuse.
double hundredths(double v)
{
    return std::isfinite(v) ? std::round(v * 100) / 100 : v;
}

bool isSize(double v)
{
    return std::isfinite(v) && v > 0 && v <= TemplateDesignerModel::MaxMm;
}

bool isPosition(double v)
{
    return std::isfinite(v) && v >= 0 && v <= TemplateDesignerModel::MaxMm;
}

// One line break form, as the file's reader turns CR LF and CR into LF anyway.
QString typedContent(const QString &s)
{
    // The pair must be replaced before the single CR; in the other order "a\r\nb" would end up
    // with two line breaks.
    QString out = util::withoutControls(s);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Decides whether setObject has anything to store. A member added to ReportObject has to be
// compared here too, or an edit of it alone would be dropped as no change.
bool sameObject(const ReportObject &a, const ReportObject &b)
{
    return a.kind == b.kind && a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height && a.visible == b.visible && a.content == b.content && a.font == b.font &&
           a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.align == b.align && a.wrap == b.wrap &&
           a.fit == b.fit && a.humanReadable == b.humanReadable;
}

}  // namespace

TemplateDesignerModel::TemplateDesignerModel(QObject *parent) : QAbstractTableModel(parent) {}

void TemplateDesignerModel::setTemplate(const ReportTemplate &t)
{
    // The reset makes attached views drop their current row, so the caller has to select one again
    // afterwards.
    beginResetModel();
    t_ = t;
    endResetModel();
    setModified(false);
    emit changed();
}

QString TemplateDesignerModel::kindCaption(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("文本");
    case ObjectKind::Picture:
        return QStringLiteral("图片");
    case ObjectKind::Barcode:
        return QStringLiteral("条码");
    }
    return {};
}

// Takes the lowest free number, so with Memo1 and Memo3 present the next text object is Memo2. The
// loop ends because the list is finite.
QString TemplateDesignerModel::freeName(ObjectKind kind) const
{
    const QString stem = kind == ObjectKind::Text      ? QStringLiteral("Memo")
                         : kind == ObjectKind::Picture ? QStringLiteral("Picture")
                                                       : QStringLiteral("BarCode");
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!t_.find(name)) return name;
    }
}

int TemplateDesignerModel::addObject(ObjectKind kind)
{
    if (t_.objects.size() >= MaxObjects) return -1;
    ReportObject o;
    o.kind = kind;
    o.name = freeName(kind);
    o.x = 0;
    o.y = 0;
    switch (kind) {
    case ObjectKind::Text:
        o.width = 40;
        o.height = 8;
        o.content = QStringLiteral("文本");
        o.font = QStringLiteral("宋体");
        o.size = 12;
        break;
    case ObjectKind::Picture:
        o.width = 25;
        o.height = 25;
        break;
    case ObjectKind::Barcode:
        o.width = 50;
        o.height = 12;
        o.content = QStringLiteral("[EmpNo]");
        break;
    }
    // The new object sits at 0, 0 and is cut to the page: on a page 30 mm wide a text object gets
    // width 30 instead of 40.
    o.width = std::min(o.width, t_.page.width);
    o.height = std::min(o.height, t_.page.height);
    const int row = int(t_.objects.size());
    beginInsertRows({}, row, row);
    t_.objects.append(o);
    endInsertRows();
    edited();
    return row;
}

bool TemplateDesignerModel::removeObject(int row)
{
    if (row < 0 || row >= t_.objects.size()) return false;
    beginRemoveRows({}, row, row);
    t_.objects.removeAt(row);
    endRemoveRows();
    edited();
    return true;
}

bool TemplateDesignerModel::moveUp(int row)
{
    if (row <= 0 || row >= t_.objects.size()) return false;
    beginMoveRows({}, row, row, {}, row - 1);
    // Swapping two neighbours has the same result as moving one row past the other, so it agrees
    // with the move announced to the views.
    t_.objects.swapItemsAt(row, row - 1);
    endMoveRows();
    edited();
    return true;
}

bool TemplateDesignerModel::moveDown(int row)
{
    if (row < 0 || row + 1 >= t_.objects.size()) return false;
    // Qt names the destination as the row the moved one goes before.
    beginMoveRows({}, row, row, {}, row + 2);
    // For row 1 the destination announced above is 3, meaning before row 3; a value of 2 would
    // stand for no move at all, and Qt rejects that.
    t_.objects.swapItemsAt(row, row + 1);
    endMoveRows();
    edited();
    return true;
}

// Returns the first reason found. The row is left out of the name comparison so that an object
// does not clash with itself; letter case is ignored, so "memo1" collides with "Memo1".
QString TemplateDesignerModel::check(const ReportObject &o, int row) const
{
    if (o.name.isEmpty()) return QStringLiteral("对象名称不能为空！");
    if (o.name.size() > MaxName) return QStringLiteral("对象名称不能超过 %1 个字符！").arg(MaxName);
    for (int i = 0; i < t_.objects.size(); ++i) {
        if (i != row && t_.objects[i].name.compare(o.name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("对象名称“%1”已被使用！").arg(t_.objects[i].name);
    }
    if (!isPosition(o.x) || !isPosition(o.y)) return QStringLiteral("位置须在 0 到 1000 毫米之间！");
    if (!isSize(o.width) || !isSize(o.height)) return QStringLiteral("宽度和高度须大于 0 且不超过 1000 毫米！");
    if (o.kind == ObjectKind::Text) {
        if (!std::isfinite(o.size) || o.size < MinFontSize || o.size > MaxFontSize)
            return QStringLiteral("字号须在 1 到 200 之间！");
        if (o.font.size() > MaxName) return QStringLiteral("字体名称不能超过 %1 个字符！").arg(MaxName);
    }
    if (o.content.size() > MaxContent) return QStringLiteral("内容不能超过 %1 个字符！").arg(MaxContent);
    return {};
}

QString TemplateDesignerModel::setObject(int row, ReportObject o)
{
    if (row < 0 || row >= t_.objects.size()) return QStringLiteral("没有选中对象！");
    const ReportObject &old = t_.objects[row];
    // The copy is normalised before it is checked, so the rules apply to what will be stored. The
    // kind is taken from the old object and cannot be changed by an edit.
    o.kind = old.kind;
    o.name = trimmed(util::withoutControls(o.name));
    o.font = trimmed(util::withoutControls(o.font));
    o.content = o.kind == ObjectKind::Picture ? QString() : typedContent(o.content);
    o.x = hundredths(o.x);
    o.y = hundredths(o.y);
    o.width = hundredths(o.width);
    o.height = hundredths(o.height);
    if (const QString refusal = check(o, row); !refusal.isEmpty()) return refusal;
    if (sameObject(o, old)) return {};
    // old refers to the list entry that the next line overwrites, so the names have to be compared
    // before it.
    const bool renamed = o.name != old.name;
    t_.objects[row] = o;
    // The table shows name and kind, and the kind is fixed, so a rename is the one edit its cells
    // must learn of.
    if (renamed) emit dataChanged(index(row, NameColumn), index(row, NameColumn));
    edited();
    return {};
}

QString TemplateDesignerModel::setPageSize(double width, double height)
{
    width = hundredths(width);
    height = hundredths(height);
    if (!isSize(width) || !isSize(height)) return QStringLiteral("纸张宽度和高度须大于 0 且不超过 1000 毫米！");
    // An unchanged size is accepted without marking the template modified.
    if (width == t_.page.width && height == t_.page.height) return {};
    t_.page.width = width;
    t_.page.height = height;
    edited();
    return {};
}

bool TemplateDesignerModel::applyPaperSize(int widthMm, int heightMm)
{
    if (widthMm < 1 || widthMm > MaxMm || heightMm < 1 || heightMm > MaxMm) return false;
    t_.page.width = widthMm;
    t_.page.height = heightMm;
    emit changed();
    return true;
}

QString TemplateDesignerModel::validate() const
{
    if (!isSize(t_.page.width) || !isSize(t_.page.height))
        return QStringLiteral("纸张宽度和高度须大于 0 且不超过 1000 毫米！");
    if (t_.objects.size() > MaxObjects) return QStringLiteral("对象不能超过 %1 个！").arg(MaxObjects);
    for (int i = 0; i < t_.objects.size(); ++i) {
        // Templates set from a file have not been through setObject, so their objects meet these
        // rules here. The object's name is put before the reason to tell the user which one to
        // correct.
        if (const QString refusal = check(t_.objects[i], i); !refusal.isEmpty())
            return QStringLiteral("%1：%2").arg(t_.objects[i].name, refusal);
    }
    return {};
}

bool TemplateDesignerModel::save(const QString &path, QString *message)
{
    QString reason = validate();
    // writeTemplate runs only when validation found nothing, so an invalid template does not touch
    // the file. On failure the modified flag stays as it was.
    if (reason.isEmpty() && writeTemplate(t_, path, &reason)) {
        setModified(false);
        return true;
    }
    if (message) *message = QStringLiteral("模板保存失败：") + reason;
    return false;
}

void TemplateDesignerModel::edited()
{
    // The flag is set first, so that receivers of changed already see the template as modified.
    setModified(true);
    emit changed();
}

void TemplateDesignerModel::setModified(bool m)
{
    if (m == modified_) return;
    modified_ = m;
    emit modifiedChanged(m);
}

int TemplateDesignerModel::rowCount(const QModelIndex &parent) const
{
    // Items of a table have no children, so a valid parent has to report zero rows.
    return parent.isValid() ? 0 : int(t_.objects.size());
}

int TemplateDesignerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TemplateDesignerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= t_.objects.size() || role != Qt::DisplayRole) return {};
    const ReportObject &o = t_.objects[index.row()];
    return index.column() == NameColumn ? o.name : kindCaption(o.kind);
}

QVariant TemplateDesignerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == NameColumn ? QStringLiteral("名称") : QStringLiteral("类型");
}

}  // namespace printing
