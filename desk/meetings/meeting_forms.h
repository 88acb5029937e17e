#pragma once
// The meeting screen "会议管理" (docked), its meeting editor and its participant chooser. The reads and
// writes are MeetingService, ParticipantService and QrExporter, and the lists are the models of
// meeting_models.h; the forms only wire them to widgets and show their messages through the context's
// Messenger. Each form keeps its widgets in one Ui, which tests reach through ui().

#include "meetings/meeting_service.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

class AppContext;
class ChooserPersonModel;
class MeetingParticipantModel;
class MeetingTableModel;
class Messenger;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QTimeEdit;
class TfrmTransQrCodeImg;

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

    struct Ui {
        QLineEdit *titleEdit = nullptr;
        QDateEdit *beginDateEdit = nullptr;
        QTimeEdit *beginTimeEdit = nullptr;
        QDateEdit *endDateEdit = nullptr;
        QTimeEdit *endTimeEdit = nullptr;
        QLineEdit *remarkEdit = nullptr;
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void loadFields();
    void onSave();
    void onCancel();

    Messenger &msgs_;
    bool loaded_ = false;
    Ui ui_;
};

// The participant chooser "信息列表".
class TfrmParticipants : public QDialog {
    Q_OBJECT
public:
    TfrmParticipants(AppContext &ctx, QWidget *parent = nullptr);

    QString MeetingId;
    bool execute = false;

    struct Ui {
        QComboBox *categoryBox = nullptr;
        QLabel *countLabel = nullptr;
        QTableView *personTable = nullptr;  // over persons()
        QPushButton *confirmButton = nullptr;
        QPushButton *checkAllButton = nullptr;
        QPushButton *invertButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    // The persons of the chosen category and their checks.
    const ChooserPersonModel &persons() const { return *persons_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void loadCategories();
    void loadPersons();
    void onCheckAll();
    void onInvert();
    void onConfirm();

    AppContext &ctx_;
    ParticipantService service_;
    bool loaded_ = false;
    ChooserPersonModel *persons_;
    Ui ui_;
};

// The meeting screen.
class TfrmMeeting : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMeeting(AppContext &ctx, QWidget *parent = nullptr);
    ~TfrmMeeting() override;

    // How the screen shows its editor, chooser and upload dialog (modally by default; tests fill them
    // in place).
    std::function<void(Tfrm_EdtMeeting &)> runEditor;
    std::function<void(TfrmParticipants &)> runChooser;
    std::function<void(TfrmTransQrCodeImg &)> runUpload;

    // The id of the meeting last clicked ("" before any click).
    const QString &MeetingId() const { return meetingId_; }
    const TMeetingList *meetings() const;

    // Reads all meetings again and refills the list.
    void showMeetings();
    // Reads the participants of MeetingId again.
    void showParticipants();

    struct Ui {
        QTableView *meetingTable = nullptr;      // over meetingModel()
        QTableView *participantTable = nullptr;  // over participantModel()
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
        QPushButton *addressButton = nullptr;
        QPushButton *undoButton = nullptr;
        QPushButton *addParticipantsButton = nullptr;
        QPushButton *deleteParticipantsButton = nullptr;
        QPushButton *exportButton = nullptr;
        QPushButton *uploadButton = nullptr;
        QPushButton *checkAllButton = nullptr;
        QPushButton *invertButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const MeetingTableModel &meetingModel() const { return *meetingModel_; }
    const MeetingParticipantModel &participantModel() const { return *participantModel_; }

private:
    void buildUi();
    // Row of the selected meeting, -1 (after the message) when none is selected.
    int selectedRow(const QString &missingText, const QString &caption = QStringLiteral("操作提示"));
    void onRowClicked(const QModelIndex &index);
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
    QString meetingId_;
    MeetingTableModel *meetingModel_;
    MeetingParticipantModel *participantModel_;
    Ui ui_;
};
