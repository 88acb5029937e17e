#pragma once
// The prize list "奖项设置" (modal) and its editor. The reads and writes are PrizeStore's and the list is a
// PrizeTableModel; the forms wire them to widgets and show every message through the context's Messenger.

#include "lottery/prize_store.h"

#include <QDialog>

#include <functional>

class AppContext;
class PrizeTableModel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The prize editor. The list sets the fields, shows it modally and reads them back. "保 存" checks the
// boxes (checkPrize); a valid save sets awardname (as typed, not trimmed), num and defaultemp, sets
// execute and closes. Typed and pasted text loses its control characters; the name takes at most 20
// characters, the number box at most 5 digits, the preset box at most 200 characters.
class Tfrm_EdtLottery : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxName = 20;
    static constexpr int MaxNumDigits = 5;
    static constexpr int MaxPresets = 200;

    Tfrm_EdtLottery(AppContext &ctx, QWidget *parent = nullptr);

    int mode = 0;  // 0 add, 1 edit
    QString awardname;
    int num = 0;
    QString defaultemp;
    bool execute = false;

    struct Ui {
        QLineEdit *nameEdit = nullptr;         // "奖项名称："
        QLineEdit *numEdit = nullptr;          // "中奖人数："
        QPlainTextEdit *presetEdit = nullptr;  // "默认中奖："
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    // Fills the boxes from the fields (edit mode does so when shown).
    void loadFields();
    void onSave();
    void onCancel();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void cleanPresets();

    AppContext &ctx_;
    bool loaded_ = false;
    Ui ui_;
};

// The prize list: add, edit, delete, and "重新抽奖" (clears the winners of the current meeting).
class TfrmSetLottery : public QDialog {
    Q_OBJECT
public:
    TfrmSetLottery(AppContext &ctx, QWidget *parent = nullptr);

    // How the list shows its editor (modally by default; tests fill it in place).
    std::function<void(Tfrm_EdtLottery &)> runEditor;

    // Reads the prizes again; a failed read leaves the list as it was.
    void showPrizes();

    struct Ui {
        QTableView *table = nullptr;
        QPushButton *addButton = nullptr;     // "新 增"
        QPushButton *editButton = nullptr;    // "修 改"
        QPushButton *deleteButton = nullptr;  // "删 除"
        QPushButton *resetButton = nullptr;   // "重新抽奖"
    };
    const Ui &ui() const { return ui_; }
    const PrizeTableModel &model() const { return *model_; }

    void onAdd();
    void onEdit();
    void onDelete();
    void onReset();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    int selectedRow(const QString &missingText);

    AppContext &ctx_;
    PrizeStore store_;
    bool loaded_ = false;
    PrizeTableModel *model_;
    Ui ui_;
};
