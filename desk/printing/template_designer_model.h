#pragma once
// What the template designer edits: one ReportTemplate, its objects shown as a table ("名称", "类型")
// in drawing order, with adding, deleting, moving and property edits that refuse what the template
// file could not hold. Holds no widgets; the designer dialog is a view over it.
//
// Every edit either changes the template (and sets the modified flag, and emits changed()) or is
// refused with its reason, leaving the template as it was. Texts typed into names, contents and font
// names pass util::withoutControls first; names are also trimmed and contents keep LF as their one line
// break. Lengths are kept to hundredths of a millimetre, so what is saved reads back the same.

#include "printing/report_template.h"

#include <QAbstractTableModel>
#include <QString>

namespace printing {

class TemplateDesignerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, KindColumn, ColumnCount };

    // The limits of a template file: every length and page size above 0 and at most 1000 mm, positions
    // 0-1000 mm, font sizes 1-200 pt, contents up to 4000 characters, names and font names up to 100,
    // at most 500 objects.
    static constexpr double MaxMm = 1000;
    static constexpr double MinFontSize = 1;
    static constexpr double MaxFontSize = 200;
    static constexpr int MaxContent = 4000;
    static constexpr int MaxName = 100;
    static constexpr int MaxObjects = 500;

    explicit TemplateDesignerModel(QObject *parent = nullptr);

    // Shows t for editing; the modified flag is cleared.
    void setTemplate(const ReportTemplate &t);
    const ReportTemplate &reportTemplate() const { return t_; }
    int objectCount() const { return int(t_.objects.size()); }
    // The object of that row (drawing order); rows outside the list are not allowed.
    const ReportObject &object(int row) const { return t_.objects.at(row); }

    // Adds an object of that kind on top of the others with a free name ("Memo<n>", "Picture<n>",
    // "BarCode<n>", the smallest n not taken ignoring case) and a size that fits the page; returns its row,
    // -1 when the template already holds the most objects.
    int addObject(ObjectKind kind);
    // False (nothing changes) for a row outside the list, or moving the first up / the last down.
    bool removeObject(int row);
    bool moveUp(int row);
    bool moveDown(int row);

    // Replaces the properties of the object in row with those of o (its kind stays). Returns "" when
    // accepted, else the refusal text and nothing changes. An o equal to the object is accepted without
    // marking the template modified.
    QString setObject(int row, ReportObject o);
    // Page1's size in mm; "" or the refusal text.
    QString setPageSize(double width, double height);
    // Sets the page size as the program prints it (the badge's paper settings) without counting as an
    // edit; sizes outside 1-1000 mm leave the template's own. True when the page now has that size.
    bool applyPaperSize(int widthMm, int heightMm);

    // The reason the whole template could not be saved ("" when it can): the page and every object
    // within the limits, no empty names and no two equal ignoring case.
    QString validate() const;
    // Validates, then writes atomically to path. False with message "模板保存失败：<reason>" (the old file
    // left whole); true clears the modified flag.
    bool save(const QString &path, QString *message);

    bool isModified() const { return modified_; }

    // The caption of a kind in the list: "文本", "图片", "条码".
    static QString kindCaption(ObjectKind kind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After every change of the template (edits, setTemplate, applyPaperSize).
    void changed();
    void modifiedChanged(bool modified);

private:
    QString freeName(ObjectKind kind) const;
    // The refusal text for o standing at row (-1: a new object), "" when it may.
    QString check(const ReportObject &o, int row) const;
    void edited();
    void setModified(bool m);

    ReportTemplate t_;
    bool modified_ = false;
};

}  // namespace printing
