// The meeting screen's three list models on small fixtures: what each cell shows, the headers, the id,
// state and person-number roles, the check boxes, and the changes the screen makes in place. Qt's model
// tester watches every model for broken model/view contracts (row changes, indexes, roles).

#include "meetings/meeting_models.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print a QString as quoted text when a comparison fails. It has to stay in the
// global namespace, where QString lives, because GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Collects the model tester's complaints while it lives.
class ModelTesterLog {
public:
    // Qt takes a plain function as message handler, so the object is reached through current_,
    // which is set before the handler can be called. There is one such pointer, so only one log
    // may live at a time.
    ModelTesterLog()
    {
        current_ = this;
        previous_ = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    ~ModelTesterLog()
    {
        // The old handler goes back first, so that handle is no longer installed when current_
        // becomes null.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList messages;

private:
    // Keeps the messages of the category qt.modeltest, under which the model tester logs, and
    // passes everything else to the handler that was installed before, so other warnings still
    // show up.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (current_ && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            current_->messages << text;
        else if (current_ && current_->previous_)
            current_->previous_(type, context, text);
    }
    static inline ModelTesterLog *current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

std::shared_ptr<TMeeting> meeting(int id, const QString &title, const QString &remark, bool closed)
{
    auto m = std::make_shared<TMeeting>();
    m->f_ID(id);
    m->f_Title(title);
    m->f_BeginTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
    // The end has odd seconds, so a format that drops or rounds them would be noticed.
    m->f_EndTime(QDateTime(QDate(2024, 5, 1), QTime(17, 30, 5)));
    m->f_Remark(remark);
    m->f_IsClose(closed);
    return m;
}

QStringList headers(const QAbstractItemModel &m)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c) out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList column(const QAbstractItemModel &m, int col, int role = Qt::DisplayRole)
{
    // toString turns an invalid value into an empty string, so a missing cell and an empty one
    // look alike in this list. Where the difference matters, the tests compare the QVariant
    // itself.
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, col).data(role).toString();
    return out;
}

const QString kLongTitle(10 * 1024, QChar(0x4F1A));                  // a 10 kB title
const QString kQuotedRemark = QStringLiteral("'a\" \\b\t\x01\x1F");  // quotes, backslash, controls

}  // namespace

TEST(MeetingTableModel, ShowsEachMeetingAndAnswersItsIdAndState)
{
    MeetingTableModel model;
    // Declared between the model and the tester: the tester is destroyed first, while the log
    // still collects, and the model last.
    ModelTesterLog log;
    // In Warning mode a broken rule is only logged and the test runs on, so the tester fails
    // nothing until the log is checked at the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);
    // Asking an empty model for a row's id gives an empty string.
    EXPECT_EQ(model.meetingId(0), QString());

    auto list = std::make_unique<TMeetingList>();
    // The ids 12, 7 and 3 are not in ascending order, so rows sorted by id would not pass for rows
    // in list order.
    list->add(meeting(12, QStringLiteral("年会"), QStringLiteral("三楼"), false));
    list->add(meeting(7, kLongTitle, kQuotedRemark, true));
    list->add(meeting(3, QStringLiteral("Board"), QString(), false));
    // The model takes over the list; from here on the test reaches the meetings through
    // model.meetings().
    model.setMeetings(std::move(list));

    EXPECT_EQ(headers(model), (QStringList{"编号", "会议主题", "开始时间", "结束时间", "备注信息", "状态"}));
    ASSERT_EQ(model.rowCount(), 3);
    struct Case {
        int row;
        int column;
        int role;
        QVariant want;
        const char *why;
    } cases[] = {
        {0, 0, Qt::DisplayRole, QStringLiteral("12"), "the id as text"},
        {0, 1, Qt::DisplayRole, QStringLiteral("年会"), "the title"},
        {0, 2, Qt::DisplayRole, QStringLiteral("2024-05-01 09:00:00"), "the begin in the desk's date format"},
        {0, 3, Qt::DisplayRole, QStringLiteral("2024-05-01 17:30:05"), "the end, seconds kept"},
        {0, 4, Qt::DisplayRole, QStringLiteral("三楼"), "the remark"},
        {0, 5, Qt::DisplayRole, QStringLiteral("正常"), "an open meeting"},
        {1, 5, Qt::DisplayRole, QStringLiteral("关闭"), "a closed meeting"},
        {1, 1, Qt::DisplayRole, kLongTitle, "a 10 kB title whole"},
        {1, 4, Qt::DisplayRole, kQuotedRemark, "quotes and controls as stored"},
        {2, 4, Qt::DisplayRole, QString(), "an empty remark"},
        {0, 3, MeetingIdRole, QStringLiteral("12"), "the id from any column"},
        {1, 0, MeetingIdRole, QStringLiteral("7"), "the id of the second row"},
        {0, 5, MeetingClosedRole, false, "open"},
        {1, 2, MeetingClosedRole, true, "closed, from any column"},
        {0, 1, Qt::DecorationRole, QVariant(), "the picture only in the id column"},
        {0, 1, Qt::EditRole, QVariant(), "nothing to edit"},
        {3, 0, Qt::DisplayRole, QVariant(), "no row past the end"},
    };
    for (const Case &c : cases) {
        // For a row past the end index() returns an invalid index, whose data() is an invalid
        // QVariant; that is what the last case expects. The flags are checked for real cells only.
        const QModelIndex index = model.index(c.row, c.column);
        EXPECT_EQ(index.data(c.role), c.want) << c.why;
        if (index.isValid()) {
            EXPECT_FALSE(model.flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << c.why;
        }
    }
    // Checked apart from the table because QIcon has no equality operator; it is enough that the
    // id column has some picture.
    EXPECT_FALSE(qvariant_cast<QIcon>(model.index(2, 0).data(Qt::DecorationRole)).isNull());
    EXPECT_EQ(model.meetingId(1), QStringLiteral("7"));
    EXPECT_TRUE(model.isClosed(1));
    // Row 3 does not exist and counts as open.
    EXPECT_FALSE(model.isClosed(3));

    // Closing and reopening change the row's state and what it shows, and tell the views.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setClosed(0, true);
    EXPECT_TRUE(model.isClosed(0));
    EXPECT_EQ(model.index(0, 5).data().toString(), QStringLiteral("关闭"));
    // The meeting object itself changes, not just the text in the state column.
    EXPECT_TRUE(model.meetings()->Get(0)->f_IsClose());
    model.setClosed(1, false);
    EXPECT_EQ(column(model, 5), (QStringList{"关闭", "正常", "正常"}));
    ASSERT_EQ(changed.count(), 2);
    // The second signal's first argument is the top left changed cell, which must lie in the row
    // that was reopened.
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 1);
    model.setClosed(5, true);  // no such row: nothing happens
    EXPECT_EQ(changed.count(), 2);

    // A removed row takes its meeting out of the list and tells the views; the later rows move up.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeMeeting(0);
    // Row 9 does not exist, so this call must neither remove anything nor send a signal; one
    // removal is counted below.
    model.removeMeeting(9);
    EXPECT_EQ(column(model, 0, MeetingIdRole), (QStringList{"7", "3"}));
    EXPECT_EQ(model.meetings()->Count(), 2);
    ASSERT_EQ(removed.count(), 1);
    // The arguments of rowsRemoved are the parent, the first row and the last row; this reads the
    // first row.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);

    // A null list is allowed and empties the model.
    model.setMeetings(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(u'\n').toStdString();
}

namespace {

// The check boxes both person lists share, on a model already holding the persons numbered numbers.
void checkBoxesWork(CheckedPersonModel &model, const QStringList &numbers)
{
    // The cases below use numbers[0] and numbers[1], so the caller must supply at least two
    // persons. A failed ASSERT here leaves this helper only, and the calling test goes on.
    ASSERT_EQ(model.rowCount(), numbers.size());
    EXPECT_EQ(column(model, 0, PersonNumberRole), numbers);
    EXPECT_EQ(column(model, 0), numbers);
    EXPECT_TRUE(model.checkedNumbers().isEmpty()) << "new rows come unchecked";
    for (int r = 0; r < model.rowCount(); ++r) {
        EXPECT_EQ(model.index(r, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_TRUE(model.flags(model.index(r, 0)) & Qt::ItemIsUserCheckable);
        // Only the first column has a box; elsewhere the check state must be invalid, as even an
        // unchecked value would make a view draw one.
        for (int c = 1; c < model.columnCount(); ++c) {
            EXPECT_FALSE(model.flags(model.index(r, c)) & Qt::ItemIsUserCheckable) << c;
            EXPECT_FALSE(model.index(r, c).data(Qt::CheckStateRole).isValid()) << c;
        }
    }

    // The cases run in order on one model and build on each other. Row 1 is checked first and row
    // 0 second, yet the result lists row 0 first: the order is that of the rows, not of the
    // clicks.
    struct Case {
        int row;
        int column;
        QVariant value;
        int role;
        bool accepted;
        QStringList checkedAfter;
        const char *why;
    } cases[] = {
        {1, 0, Qt::Checked, Qt::CheckStateRole, true, {numbers[1]}, "a click on the box"},
        {0, 0, Qt::Checked, Qt::CheckStateRole, true, {numbers[0], numbers[1]}, "listed in row order"},
        {0, 1, Qt::Unchecked, Qt::CheckStateRole, false, {numbers[0], numbers[1]}, "no box in another column"},
        {0, 0, QStringLiteral("x"), Qt::EditRole, false, {numbers[0], numbers[1]}, "the text is not editable"},
        {1, 0, Qt::Unchecked, Qt::CheckStateRole, true, {numbers[0]}, "a second click clears it"},
        {0, 0, Qt::PartiallyChecked, Qt::CheckStateRole, true, {}, "only a full check counts"},
        {static_cast<int>(numbers.size()), 0, Qt::Checked, Qt::CheckStateRole, false, {}, "no row past the end"},
    };
    for (const Case &c : cases) {
        // The return value tells the view whether the change was taken. A partial check is
        // accepted but does not count as checked, so it clears row 0; a refused change leaves the
        // checks as they were.
        EXPECT_EQ(model.setData(model.index(c.row, c.column), c.value, c.role), c.accepted) << c.why;
        EXPECT_EQ(model.checkedNumbers(), c.checkedAfter) << c.why;
    }
    EXPECT_EQ(column(model, 0), numbers) << "the checks leave the numbers alone";

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // Returns how many rows are checked afterwards. With three persons and row 0 checked,
    // inverting leaves rows 1 and 2, so the answer is 2.
    EXPECT_EQ(model.invertChecks(), numbers.size() - 1);
    EXPECT_EQ(model.checkedNumbers(), numbers.mid(1));
    model.checkAll();
    EXPECT_EQ(model.checkedNumbers(), numbers);
    // With every row checked, inverting clears them all and returns 0. The helper therefore ends
    // with nothing checked.
    EXPECT_EQ(model.invertChecks(), 0);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // One signal each for the single check, the two inversions and checkAll: a change to the whole
    // list is announced once, not row by row.
    EXPECT_EQ(changed.count(), 4) << "the views hear of every change";
}

}  // namespace

TEST(MeetingParticipantModel, ShowsEachParticipantWithABoxAndItsNumber)
{
    MeetingParticipantModel model;
    ModelTesterLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(headers(model), (QStringList{"编号", "姓名", "所在单位"}));
    EXPECT_EQ(model.rowCount(), 0);

    // The second number has a letter, a dash and a space, so numbers must be handled as text. The
    // third person has null strings, which show as empty cells.
    model.setParticipants({{QStringLiteral("20240001"), QStringLiteral("张三"), QStringLiteral("单位张三")},
                           {QStringLiteral("A-1 b"), kLongTitle, kQuotedRemark},
                           {QStringLiteral("20240003"), QString(), QString()}});
    EXPECT_EQ(column(model, 1), (QStringList{"张三", kLongTitle, ""}));
    EXPECT_EQ(column(model, 2), (QStringList{"单位张三", kQuotedRemark, ""}));
    checkBoxesWork(model, {QStringLiteral("20240001"), QStringLiteral("A-1 b"), QStringLiteral("20240003")});

    // A new list comes unchecked, whatever was checked before.
    model.checkAll();
    // Number 20240003 was checked in the old list too, so a model that remembered checks by number
    // would fail here.
    model.setParticipants({{QStringLiteral("20240003"), QStringLiteral("王五"), QStringLiteral("单位王五")}});
    EXPECT_EQ(model.participants().size(), 1);
    EXPECT_TRUE(model.checkedNumbers().isEmpty());
    model.setParticipants({});
    EXPECT_EQ(model.rowCount(), 0);
    // Inverting an empty list is allowed and leaves nothing checked.
    EXPECT_EQ(model.invertChecks(), 0);
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(u'\n').toStdString();
}

TEST(ChooserPersonModel, ShowsEachPersonInTheChoosersColumns)
{
    ChooserPersonModel model;
    ModelTesterLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(headers(model), (QStringList{"编号", "姓名", "所在类别", "手机号码", "所在单位"}));

    // Each field in its own column: category and mobile are easy to swap.
    model.setPersons({{QStringLiteral("20240001"), QStringLiteral("张三"), QStringLiteral("嘉宾"),
                       QStringLiteral("13800000001"), QStringLiteral("单位甲")},
                      {QStringLiteral("A-1 b"), kLongTitle, QString(), QStringLiteral("13800000002"), kQuotedRemark}});
    EXPECT_EQ(column(model, 1), (QStringList{"张三", kLongTitle}));
    EXPECT_EQ(column(model, 2), (QStringList{"嘉宾", ""}));
    EXPECT_EQ(column(model, 3), (QStringList{"13800000001", "13800000002"}));
    EXPECT_EQ(column(model, 4), (QStringList{"单位甲", kQuotedRemark}));
    // With two persons the helper's first inversion must return 1, where the participants' list of
    // three gives 2.
    checkBoxesWork(model, {QStringLiteral("20240001"), QStringLiteral("A-1 b")});

    model.checkAll();
    // Replacing the persons must drop the checks just set, though the new list is shorter and its
    // row 0 was checked before.
    model.setPersons({{QStringLiteral("20240002"), QStringLiteral("李四"), QString(), QString(), QString()}});
    EXPECT_EQ(model.persons().size(), 1);
    EXPECT_TRUE(model.checkedNumbers().isEmpty());
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(u'\n').toStdString();
}
