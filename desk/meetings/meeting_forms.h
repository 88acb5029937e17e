#pragma once
// The meeting screen "会议管理" (docked), its meeting editor and its participant chooser. The reads and
// writes are MeetingService, ParticipantService and QrExporter; the forms only wire them to widgets
// and show their messages through the context's Messenger.

#include "meetings/meeting_service.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AppContext;
class Messenger;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

// Outcome of the editor's title test. title is the trimmed title; in edit mode (mode 0) an unchanged
// title always passes; otherwise it must not equal (exactly, letter case counting) any of titles.
enum class MeetingTitleCheck { Ok, Blank, Duplicate };
MeetingTitleCheck checkMeetingTitle(int mode, const QString &title, const QString &oldTitle, const QStringList &titles);

// The meeting editor "编辑会议信息". The caller sets the fields, shows it modally and reads them back.
class Tfrm_EdtMeeting : public QDialog {
    Q_OBJECT
public:
    static constexpr int TitleMaxLength = 50;
    static constexpr int RemarkMaxLength = 200;

    Tfrm_EdtMeeting(Messenger &msgs, QWidget *parent = nullptr);

    int Mode = 1;  // 1 add, 0 edit
    const TMeetingList *MeetingList = nullptr;
    QString Title;
    QString OldTitle;
    QDateTime BeginTime;
    QDateTime EndTime;
    QString Remark;
    bool Execute = false;

    QLineEdit *titleEdit() const { return title_; }
    QDateEdit *beginDateEdit() const { return beginDate_; }
    QTimeEdit *beginTimeEdit() const { return beginTime_; }
    QDateEdit *endDateEdit() const { return endDate_; }
    QTimeEdit *endTimeEdit() const { return endTime_; }
    QLineEdit *remarkEdit() const { return remark_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void loadFields();
    void onSave();
    void onCancel();

    Messenger &msgs_;
    bool loaded_ = false;
    QLineEdit *title_;
    QDateEdit *beginDate_;
    QTimeEdit *beginTime_;
    QDateEdit *endDate_;
    QTimeEdit *endTime_;
    QLineEdit *remark_;
    QPushButton *save_;
    QPushButton *cancel_;
};

// The participant chooser "信息列表".
class TfrmParticipants : public QDialog {
    Q_OBJECT
public:
    TfrmParticipants(AppContext &ctx, QWidget *parent = nullptr);

    QString MeetingId;
    bool execute = false;

    QComboBox *categoryBox() const { return category_; }
    QLabel *countLabel() const { return count_; }
    QTableWidget *personTable() const { return persons_; }
    QPushButton *confirmButton() const { return confirm_; }
    QPushButton *checkAllButton() const { return checkAll_; }
    QPushButton *invertButton() const { return invert_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void loadCategories();
    void loadPersons();
    void onCheckAll();
    void onInvert();
    void onConfirm();

    AppContext &ctx_;
    ParticipantService service_;
    bool loaded_ = false;
    QComboBox *category_;
    QLabel *count_;
    QTableWidget *persons_;
    QPushButton *confirm_;
    QPushButton *checkAll_;
    QPushButton *invert_;
};

// The meeting screen.
class TfrmMeeting : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMeeting(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmMeeting() override;

    // How the screen shows its editor and chooser (modally by default; tests fill them in place).
    std::function<void(Tfrm_EdtMeeting &)> runEditor;
    std::function<void(TfrmParticipants &)> runChooser;

    // The id of the meeting last clicked ("" before any click).
    const QString &MeetingId() const { return meetingId_; }
    const TMeetingList *meetings() const { return list_.get(); }

    // Reads all meetings again and refills the list.
    void showMeetings();
    // Reads the participants of MeetingId again.
    void showParticipants();

    QTableWidget *meetingTable() const { return meetingTable_; }
    QTableWidget *participantTable() const { return participantTable_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *editButton() const { return edit_; }
    QPushButton *deleteButton() const { return delete_; }
    QPushButton *closeButton() const { return close_; }
    QPushButton *addressButton() const { return address_; }
    QPushButton *undoButton() const { return undo_; }
    QPushButton *addParticipantsButton() const { return addParticipants_; }
    QPushButton *deleteParticipantsButton() const { return deleteParticipants_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *uploadButton() const { return upload_; }
    QPushButton *checkAllButton() const { return checkAll_; }
    QPushButton *invertButton() const { return invert_; }

private:
    // Row of the selected meeting, -1 (after the message) when none is selected.
    int selectedRow(const QString &missingText, const QString &caption = QStringLiteral("操作提示"));
    QString rowId(int row) const;
    void onRowClicked(int row);
    void onAdd();
    void onEdit();
    void onDelete();
    void onCloseOrOpen();
    void onAddress();
    void onUndo();
    void onAddParticipants();
    void onDeleteParticipants();
    void onExport();
    void onUpload();

    AppContext &ctx_;
    MeetingService meetingsDb_;
    ParticipantService participantsDb_;
    std::unique_ptr<TMeetingList> list_;
    QString meetingId_;

    QTableWidget *meetingTable_;
    QTableWidget *participantTable_;
    QPushButton *add_;
    QPushButton *edit_;
    QPushButton *delete_;
    QPushButton *close_;
    QPushButton *address_;
    QPushButton *undo_;
    QPushButton *addParticipants_;
    QPushButton *deleteParticipants_;
    QPushButton *export_;
    QPushButton *upload_;
    QPushButton *checkAll_;
    QPushButton *invert_;
};
