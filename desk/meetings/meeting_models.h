#pragma once
// The three lists of the meeting screen as table models over the rows MeetingService and
// ParticipantService return: the meetings, the participants of one meeting and the chooser's persons.
// Each shows every row it is given (none of them pages). The screen asks a model for a row's id, state
// or person number through the roles below or its typed accessors, never by reading a cell's text.
//
// The participant and person lists carry a check box in their first column, set by the operator's
// click (setData with Qt::CheckStateRole) or by the check-all and invert commands; new rows come
// unchecked. The meeting list is read-only.

#include "meetings/meeting_service.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>

#include <memory>

// The data roles of the meeting screen's models, beside the display and check-state roles.
enum MeetingModelRole {
    MeetingIdRole = Qt::UserRole + 1,  // MeetingTableModel: the meeting id as text ("12")
    MeetingClosedRole,                 // MeetingTableModel: true when the meeting is closed
    PersonNumberRole,                  // MeetingParticipantModel, ChooserPersonModel: the person number
};

// The meetings: "编号" (with the meeting picture), "会议主题", "开始时间", "结束时间", "备注信息" and
// "状态" ("正常" or "关闭").
class MeetingTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, TitleColumn, BeginColumn, EndColumn, RemarkColumn, StateColumn, ColumnCount };

    explicit MeetingTableModel(QObject *parent = nullptr);
    ~MeetingTableModel() override;

    // Shows list (a null list shows no rows).
    void setMeetings(std::unique_ptr<TMeetingList> list);
    // The list shown; nullptr before the first setMeetings.
    const TMeetingList *meetings() const { return list_.get(); }

    // The id of the meeting in that row as text; "" for a row outside the list.
    QString meetingId(int row) const;
    // False for a row outside the list.
    bool isClosed(int row) const;
    // Records the new state of that row's meeting and shows it.
    void setClosed(int row, bool closed);
    // Takes that row out of the list.
    void removeMeeting(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<TMeetingList> list_;
    QIcon icon_;
};

// A list of persons with a check box in its first column, which shows the person number. Subclasses
// hold the rows and say what each cell shows.
class CheckedPersonModel : public QAbstractTableModel {
    Q_OBJECT
public:
    bool isChecked(int row) const;
    // Numbers of the checked rows, in row order.
    QStringList checkedNumbers() const;
    // Checks every row.
    void checkAll();
    // Inverts every row's check; returns the number of rows now checked.
    int invertChecks();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    CheckedPersonModel(QStringList headers, QObject *parent);
    // Called by a subclass between beginResetModel and endResetModel: count rows, all unchecked.
    void resetChecks(int count);
    virtual QString personNumber(int row) const = 0;
    virtual QString cellText(int row, int column) const = 0;

private:
    QStringList headers_;
    QList<bool> checked_;
};

// The participants of a meeting: "编号", "姓名", "所在单位".
class MeetingParticipantModel : public CheckedPersonModel {
    Q_OBJECT
public:
    explicit MeetingParticipantModel(QObject *parent = nullptr);

    // Shows rows, every one unchecked.
    void setParticipants(const QList<MeetingParticipant> &rows);
    const QList<MeetingParticipant> &participants() const { return rows_; }

protected:
    QString personNumber(int row) const override;
    QString cellText(int row, int column) const override;

private:
    QList<MeetingParticipant> rows_;
};

// The chooser's persons: "编号", "姓名", "所在类别", "手机号码", "所在单位".
class ChooserPersonModel : public CheckedPersonModel {
    Q_OBJECT
public:
    explicit ChooserPersonModel(QObject *parent = nullptr);

    // Shows rows, every one unchecked.
    void setPersons(const QList<ChooserPerson> &rows);
    const QList<ChooserPerson> &persons() const { return rows_; }

protected:
    QString personNumber(int row) const override;
    QString cellText(int row, int column) const override;

private:
    QList<ChooserPerson> rows_;
};
