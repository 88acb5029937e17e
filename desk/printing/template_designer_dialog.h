#pragma once
// The template designer "模板设计": the objects of a badge or ticket template in a list, the buttons
// that add, delete and move them, a form of the selected object's properties and the page size, and a
// live preview filled with sample values, drawn again after every change. All edits go through a
// TemplateDesignerModel, which refuses what the file could not hold; the form shows the refusal
// beside itself. "保 存" writes the file atomically; closing with changes asks whether to save.

#include "printing/print_service.h"
#include "printing/report_template.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class AppContext;
class Messenger;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace printing {

class TemplateDesignerModel;

// Draws a template filled with values at dpi; the designer's preview goes through it.
using TemplatePreview = std::function<QImage(const ReportTemplate &, const BadgeValues &, double dpi)>;
// The preview the program uses.
TemplatePreview defaultTemplatePreview();
// The sample person of the preview: 张伟, 示例科技有限公司, 会务负责人, 20240001, a grey photo and the QR
// image of 20240001.
BadgeValues designerSampleValues();

class TemplateDesignerDialog : public QDialog {
    Q_OBJECT
public:
    // Opens the template at path. A file that cannot be read shows its reason through msgs and the
    // built-in default of kind opens instead (saving writes it to path). With paperSize set (the badge's
    // paper settings, in mm), Page1 takes it when both lie in 1-1000 mm; this alone is no change.
    TemplateDesignerDialog(const QString &path, TemplateKind kind, std::optional<QSize> paperSize, Messenger &msgs,
                           QWidget *parent = nullptr);
    ~TemplateDesignerDialog() override;

    // Replaces the preview's painter and draws the preview with it at once.
    void setPreview(TemplatePreview preview);

    const TemplateDesignerModel &model() const { return *model_; }
    QString path() const { return path_; }
    // The row of the selected object; -1 when none.
    int currentRow() const;
    void selectRow(int row);

    struct Ui {
        QTableView *objectList = nullptr;         // over model()
        QPushButton *addTextButton = nullptr;     // "添加文本"
        QPushButton *addPictureButton = nullptr;  // "添加图片"
        QPushButton *addBarcodeButton = nullptr;  // "添加条码"
        QPushButton *deleteButton = nullptr;      // "删除"
        QPushButton *upButton = nullptr;          // "上移"
        QPushButton *downButton = nullptr;        // "下移"
        // The selected object's properties.
        QLineEdit *nameEdit = nullptr;
        QDoubleSpinBox *xSpin = nullptr;
        QDoubleSpinBox *ySpin = nullptr;
        QDoubleSpinBox *widthSpin = nullptr;
        QDoubleSpinBox *heightSpin = nullptr;
        QCheckBox *visibleCheck = nullptr;
        QPlainTextEdit *contentEdit = nullptr;  // text and bar code
        QComboBox *fontCombo = nullptr;         // text, editable
        QDoubleSpinBox *fontSizeSpin = nullptr;
        QCheckBox *boldCheck = nullptr;
        QCheckBox *italicCheck = nullptr;
        QComboBox *alignCombo = nullptr;  // left, centre, right
        QCheckBox *wrapCheck = nullptr;
        QComboBox *fitCombo = nullptr;          // picture: stretch, keep, none
        QCheckBox *barcodeTextCheck = nullptr;  // bar code's text line
        QLabel *refusalLabel = nullptr;         // why the last edit was refused; empty after an accepted one
        // Page1.
        QDoubleSpinBox *pageWidthSpin = nullptr;
        QDoubleSpinBox *pageHeightSpin = nullptr;
        QLabel *preview = nullptr;
        QPushButton *saveButton = nullptr;   // "保 存"
        QPushButton *closeButton = nullptr;  // "关 闭"
    };
    const Ui &ui() const { return ui_; }

    // The side of the square the preview fits the page into, in pixels.
    static constexpr int PreviewPixels = 380;

public slots:
    // "关 闭", Esc and the window's close box: with changes asks "模板已修改，是否保存？" (Yes saves and
    // closes unless the save fails, No closes without saving, Cancel stays).
    void reject() override;

private:
    void buildUi();
    void load(TemplateKind kind, std::optional<QSize> paperSize);
    void showObject();
    void showPage();
    void applyObject();
    void applyName();
    void applyPage();
    void refuse(const QString &reason);
    void add(ObjectKind kind);
    void onSave();
    bool save();
    void renderPreview();

    QString path_;
    Messenger &msgs_;
    TemplateDesignerModel *model_;
    TemplatePreview preview_;
    BadgeValues sample_;
    bool showing_ = false;  // the form is being filled from the model: its signals are no edits
    bool closing_ = false;
    Ui ui_;
};

// Runs the designer modally on the program's template of kind (in the program folder): the badge with
// Page1 set to the settings' PaperWidth x PaperHeight first, the ticket as stored.
void openTemplateDesigner(AppContext &ctx, QWidget *parent, TemplateKind kind);

// `tallyo-template design TEMPLATE`: the designer on that file alone, the template kind told by its file
// name ("PrintTicket.fr3" a ticket, any other a badge). Needs a QApplication (makes one when there is
// no application object yet). Returns the process's exit code: 0, or 2 when no widgets can be shown.
int runDesignCommand(const QString &path);

}  // namespace printing
