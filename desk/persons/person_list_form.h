#pragma once
// The person list "人员信息" (docked): the register of persons, one page at a time, with the category
// tree, the one-field search, the search by ID card, and the commands that add, edit, delete and print
// persons and open the dialog of the persons' own fields. The reads and the delete are PersonQuery; the
// page is a PersonListModel; the editor, the field dialog, the card reader and the badge printer come
// through PersonPorts. The form only wires them to widgets and shows their messages through the
// context's Messenger.
//
// The filter is replaced by a category click, a search or a card search; the page number stays as it
// was across filter changes (a page past the new end shows no rows until the operator moves).

#include "persons/person_ports.h"
#include "persons/person_query.h"
#include "util/paging.h"

#include <QWidget>

class AppContext;
class PersonListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmEmpList : public QWidget {
    Q_OBJECT
public:
    // Page moves of the page buttons, in the buttons' order.
    using PageMove = util::PageMove;

    explicit TfrmEmpList(AppContext &ctx, const PersonPorts &ports = {}, QWidget *parent = nullptr);
    ~TfrmEmpList() override;

    static constexpr int RowsPerPage11 = util::RowsPerPage;
    int AllPages11() const { return allPages_; }
    int CurrentPage11() const { return currentPage_; }
    // The filter the grid shows.
    const PersonFilter &condition() const { return condition_; }

    // Reads the page CurrentPage11 under the filter again and shows it.
    void fillGrid();

    struct Ui {
        QTreeWidget *categoryTree = nullptr;  // "所有分类", then "code-name" (the code in Qt::UserRole)
        QComboBox *searchItemBox = nullptr;   // "查询项目：" (the PersonSearchItem in Qt::UserRole)
        QLineEdit *searchEdit = nullptr;      // "查询内容："
        QPushButton *searchButton = nullptr;
        QLineEdit *idNoEdit = nullptr;  // the number of the last card read
        QPushButton *cardSearchButton = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *fieldsButton = nullptr;
        QPushButton *badgeButton = nullptr;
        QTableView *personTable = nullptr;  // over model()
        QLineEdit *allPagesEdit = nullptr;
        QLineEdit *currentPageEdit = nullptr;
        QLineEdit *pageEdit = nullptr;     // "跳转到：", digits only
        QPushButton *pageButtons[4] = {};  // first, previous, next, last
        QPushButton *goButton = nullptr;
        QLabel *totalLabel = nullptr;  // "合计：N个"
    };
    const Ui &ui() const { return ui_; }
    const PersonListModel &model() const { return *model_; }

private:
    void buildUi();
    void fillCategories();
    void info(const QString &text);
    // Empties the grid and the page boxes (the page could not be read).
    void clearGrid();
    // The row the single-row commands act on: the current row when it is selected, else the top selected
    // row; -1 without a selection.
    int selectedRow() const;
    bool runEditor(const PersonEditorRequest &request);

    void onCategoryClicked(QTreeWidgetItem *item);
    void onSearch();
    void onCardSearch();
    void onAdd();
    void onEdit();
    void editRow(int row);
    void onDelete();
    void onFields();
    void onPrintBadge();
    void movePage(PageMove move);
    void onGoTo();

    AppContext &ctx_;
    PersonPorts ports_;
    PersonQuery query_;
    PersonFilter condition_;
    int allPages_ = 0;
    int currentPage_ = 1;
    PersonListModel *model_;
    Ui ui_;
};
