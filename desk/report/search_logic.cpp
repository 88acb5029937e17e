/*
 * Holds the choices of the search dialog and turns the user's selection into condition text. The
 * two load calls fill the meeting and category lists from the database; condition() then looks up
 * the meeting title in the loaded list, cleans the typed texts and leaves the formatting to
 * SignReportCondition. Without a prior loadMeetings() no title can match, so no meeting term is
 * written.
 */
#include "report/search_logic.h"

#include "data/dbaccessor.h"
#include "meetings/meeting_service.h"
#include "util/text.h"

bool SearchLogic::loadMeetings()
{
    meetings_.clear();
    MeetingService service(dba_);
    const std::unique_ptr<TMeetingList> list = service.list();
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        const auto m = list->Get(i);
        if (m) meetings_ << MeetingItem{m->f_ID(), m->f_Title()};
    }
    return true;
}

bool SearchLogic::loadCategories()
{
    categories_ = {CategoryItem{QString(), QStringLiteral("所有分类")}};
    QList<PersonCategory> read;
    ParticipantService service(dba_);
    if (!service.categories(read)) return false;
    for (const PersonCategory &c : read) categories_ << CategoryItem{c.code, c.code + QLatin1Char('-') + c.name};
    return true;
}

QStringList SearchLogic::signStates()
{
    return {QStringLiteral("所有人员"), QStringLiteral("已签到"), QStringLiteral("未签到")};
}

QString SearchLogic::condition(const Choice &choice) const
{
    SearchInput in;
    const QString title = choice.meetingText;
    if (!title.isEmpty()) {
        // Titles may repeat, so the item's id picks the right one: with meetings 9 and 4 both
        // titled "A", item 4 gives 4, while typed text alone gives 9, the first in the list. The
        // title is compared too because the text may have been edited after the item was chosen.
        if (choice.meetingItemId) {
            for (const MeetingItem &m : meetings_)
                if (m.id == *choice.meetingItemId && m.title == title) in.meetingId = m.id;
        }
        if (!in.meetingId) {
            for (const MeetingItem &m : meetings_) {
                if (m.title == title) {
                    in.meetingId = m.id;
                    break;
                }
            }
        }
    }
    in.depId = choice.categoryCode;
    // Control characters go before the cut, so they do not use up the permitted length.
    in.empNo = util::withoutControls(choice.empNo).left(MaxEmpNo);
    in.name = util::withoutControls(choice.name).left(MaxName);
    in.mobile = util::withoutControls(choice.mobile).left(MaxMobile);
    if (choice.signIndex == 1) in.isSign = 1;
    if (choice.signIndex == 2) in.isSign = 0;
    return SignReportCondition::build(in);
}
