/*
 * Runs the prize draw as a state machine over the prize list. prepare() reads the pool and presets
 * for the prize at index_ and starts the roll, tick() replaces the frame of pool indices, and
 * stop() turns presets plus the tail of that frame into winners, records them and moves the index
 * on. undo() withdraws the last recorded result and moves the index back. Because the frame refers
 * to the pool by position, the pool must stay unchanged from prepare() to stop().
 */
#include "lottery/draw_session.h"

#include "app/messenger.h"

#include <algorithm>

namespace {
const QString Caption = QStringLiteral("提示");
}  // namespace

DrawSession::DrawSession(PrizeStore &store, FairPicker &picker, Messenger &messenger)
    : store_(store), picker_(picker), messenger_(messenger)
{}

void DrawSession::say(const QString &text, MsgIcon icon)
{
    messenger_.ask(text, Caption, icon, MsgButton::Ok);
}

// keptOut_ is not reset here, so persons from a failed recording stay excluded.
void DrawSession::show()
{
    index_ = 0;
    label1_.clear();
    label2_.clear();
    state_ = State::Shown;
    startEnabled_ = true;
    stopEnabled_ = false;
    nextEnabled_ = true;
    undoEnabled_ = false;
    lastShown_.clear();
    lastRecorded_.clear();
    // An unreadable list is read again when the draw starts; it must not pass for "every prize drawn".
    prizesRead_ = store_.readPrizes(prizes_, true);
    if (!prizesRead_) prizes_.clear();
}

void DrawSession::start()
{
    if (!startEnabled_ || rolling()) return;
    if (prepare()) startEnabled_ = false;
}

// Start is enabled again only by show(), so a first roll begun with this button also ends the use
// of start.
void DrawSession::next()
{
    if (!nextEnabled_ || rolling()) return;
    prepare();
}

bool DrawSession::prepare()
{
    const int meeting = store_.currentMeeting();
    if (meeting == 0) {
        say(QStringLiteral("没有正在签到的会议，请先开始会议签到！"), MsgIcon::Information);
        return false;
    }
    if (!prizesRead_) {
        prizesRead_ = store_.readPrizes(prizes_, true);
        if (!prizesRead_) {
            prizes_.clear();
            say(QStringLiteral("读取签到人员资料失败，请稍后再试！"), MsgIcon::Warning);
            return false;
        }
    }
    // An empty prize list ends here too. Undo is left as it was, so the last prize can still be
    // withdrawn after this notice.
    if (index_ >= prizes_.size()) {
        label2_ = DrawLayout::allDrawn();
        state_ = State::AllDrawn;
        stopEnabled_ = false;
        nextEnabled_ = false;
        return false;
    }
    const Prize &prize = prizes_[index_];
    // Both lists are read into locals, so a failed read leaves the previous pool, presets and
    // labels in place.
    QList<PoolPerson> pool;
    QList<ResolvedPreset> resolved;
    if (!store_.readPool(meeting, prizes_, pool) ||
        !store_.resolvePresets(meeting, PresetList::parse(prize.defaultEmp), resolved)) {
        say(QStringLiteral("读取签到人员资料失败，请稍后再试！"), MsgIcon::Warning);
        return false;
    }
    pool.erase(
        std::remove_if(pool.begin(), pool.end(), [this](const PoolPerson &p) { return keptOut_.contains(p.empNo); }),
        pool.end());
    // Presets who already won (here or on another desk) give their place to a rolled entry; one person
    // named twice is shown once.
    presets_.clear();
    QSet<QString> seen;
    for (const ResolvedPreset &r : resolved) {
        if (presets_.size() >= prize.num) break;
        if (r.hasWon || (!r.empNo.isEmpty() && keptOut_.contains(r.empNo))) continue;
        // Presets without a person number are told apart by mobile; the "m:" prefix keeps a mobile
        // from colliding with a person number.
        const QString key = r.empNo.isEmpty() ? QStringLiteral("m:") + r.entry.mobile : r.empNo;
        if (seen.contains(key)) continue;
        seen.insert(key);
        presets_.append(r);
    }
    // stop() records for this meeting even if the current one changes during the roll.
    meetingId_ = meeting;
    pool_ = std::move(pool);
    frame_.clear();
    label2_ = DrawLayout::prizeTitle(prize.awardName, prize.num);
    // With nobody to show, the title changes but the index and buttons stay, so the operator can
    // try again.
    if (pool_.isEmpty() && presets_.isEmpty()) return false;

    // Whichever button started it, only "停  止" is live while the names roll.
    state_ = State::Rolling;
    startEnabled_ = false;
    stopEnabled_ = true;
    nextEnabled_ = false;
    undoEnabled_ = false;
    // The first frame is drawn at once, after the state is set because tick() ignores other
    // states. An immediate stop therefore already has names.
    tick();
    return true;
}

void DrawSession::tick()
{
    if (!rolling()) return;
    frame_ = picker_.pick(prizes_[index_].num, static_cast<int>(pool_.size()));
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(frame_.size()));
    for (int i : frame_) entries << pool_[i].display();
    label1_ = DrawLayout::rolled(entries);
}

void DrawSession::stop()
{
    if (!rolling()) return;
    state_ = State::Stopped;
    startEnabled_ = false;
    stopEnabled_ = false;
    nextEnabled_ = true;

    const Prize &prize = prizes_[index_];
    QStringList presetTexts;
    QStringList winners;
    for (const ResolvedPreset &r : presets_) {
        presetTexts << DrawLayout::entry(r.entry.name, r.entry.mobile);
        // A preset without a person number is displayed but cannot be recorded.
        if (!r.empNo.isEmpty()) winners << r.empNo;
    }
    const int frameSize = static_cast<int>(frame_.size());
    // Presets use up places first. With num 5, two presets and a frame of 5, keep is 3 and
    // keepFrom is 2, so entries 2 to 4 win; with a frame of 2, both win.
    const int keep = std::min(frameSize, std::max(0, prize.num - static_cast<int>(presets_.size())));
    const int keepFrom = frameSize - keep;
    QStringList frameTexts;
    for (int i = 0; i < frameSize; ++i) {
        const PoolPerson &p = pool_[frame_[static_cast<size_t>(i)]];
        frameTexts << p.display();
        if (i >= keepFrom) winners << p.empNo;
    }
    label1_ = DrawLayout::stopped(presetTexts, frameTexts, keepFrom);

    lastShown_ = winners;
    QStringList recorded;
    if (store_.record(meetingId_, winners, recorded)) {
        // Only the numbers reported back by the store are kept, so undo() does not touch marks
        // this stop did not set.
        lastRecorded_ = recorded;
        lastRecordedIndex_ = index_;
        undoEnabled_ = true;
    } else {
        lastRecorded_.clear();
        undoEnabled_ = false;
        for (const QString &e : winners) keptOut_.insert(e);
        say(QStringLiteral("对不起，更新中奖数据库失败！"), MsgIcon::Information);
    }
    ++index_;
    pool_.clear();
    frame_.clear();
}

void DrawSession::undo()
{
    if (!undoEnabled_ || rolling()) return;
    // On failure undo stays enabled and the index is unchanged, so the operator can repeat it.
    if (!store_.undo(meetingId_, lastRecorded_)) {
        say(QStringLiteral("对不起，取消本次中奖结果失败，请稍后再试！"), MsgIcon::Information);
        return;
    }
    index_ = std::max(0, lastRecordedIndex_);
    lastRecorded_.clear();
    undoEnabled_ = false;
    state_ = State::Stopped;
    stopEnabled_ = false;
    nextEnabled_ = true;
    say(QStringLiteral("取消本次中奖结果成功，请继续抽奖！"), MsgIcon::Information);
}
