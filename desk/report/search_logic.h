#pragma once
// The search dialog of the report without widgets: the meetings and categories it offers, and the
// condition its "搜索" button builds (sign_report_condition.h).

#include "report/sign_report_condition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DBAccessor;

class SearchLogic {
public:
    struct MeetingItem {
        int id = 0;
        QString title;
    };
    struct CategoryItem {
        QString code;  // empty for "所有分类"
        QString text;  // "<code>-<name>"
    };

    // What the dialog holds when "搜索" is pressed.
    struct Choice {
        QString meetingText;               // the meeting box's text (typed or chosen)
        std::optional<int> meetingItemId;  // the id of the box's current item, if it has one
        QString categoryCode;              // the data of the chosen category item
        QString empNo;
        QString name;
        QString mobile;
        int signIndex = 0;  // 0 "所有人员", 1 "已签到", 2 "未签到"
    };

    // Longest texts the boxes take.
    static constexpr int MaxEmpNo = 50;
    static constexpr int MaxName = 50;
    static constexpr int MaxMobile = 32;

    explicit SearchLogic(DBAccessor &dba) : dba_(dba) {}

    // Every meeting, newest (highest id) first; false when the read fails (the list is then empty).
    bool loadMeetings();
    // "所有分类", then one "<code>-<name>" item per category ordered by code; false when the read fails
    // (the list then holds only "所有分类").
    bool loadCategories();

    const QList<MeetingItem> &meetings() const { return meetings_; }
    const QList<CategoryItem> &categories() const { return categories_; }
    static QStringList signStates();

    // The condition text of a choice. The meeting term is written only when the box's text names a
    // meeting of the list (the current item's when it matches, else the first with that title); typed
    // texts lose their control characters and are cut to the box lengths.
    QString condition(const Choice &choice) const;

private:
    DBAccessor &dba_;
    QList<MeetingItem> meetings_;
    QList<CategoryItem> categories_;
};
