#pragma once
// The participant list of the code sign-in desk as a model: the one page ParticipantStore::page read,
// in the desk's ten columns. Read-only. The desk hands it every page it reads; a new page replaces the
// rows shown as a whole (a model reset), so the view drops its selection with the rows it pointed at.

#include "signin/participant_store.h"

#include <QAbstractTableModel>

class SignInPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { EmpNo, DepName, Name, Mobile, IdNo, Job, Company, MailBox, SignTime, Remark, ColumnCount };
    // Roles of every cell of a row, for screens that need a row's identity or state rather than the
    // text it shows.
    enum Role {
        EmpNoRole = Qt::UserRole + 1,  // the person number (QString)
        SignedRole,                    // whether the participant is signed in (bool)
    };

    explicit SignInPageModel(QObject *parent = nullptr);

    // Shows `page` in place of the page shown.
    void setPage(const ParticipantPage &page);
    // Shows no rows (the list could not be read).
    void clear();

    const ParticipantPage &page() const { return page_; }
    // The participant shown in `row` (0 <= row < rowCount()).
    const ParticipantRow &row(int row) const { return page_.rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Always ColumnCount, also without rows, so the view keeps its headers and column widths.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ParticipantPage page_;
};
