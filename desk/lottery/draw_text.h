#pragma once
// The texts of the prize draw that need no database: the preset winners of a prize, the check of the
// prize editor's save, and the layout of the draw screen's name label.

#include "app/messenger.h"

#include <QList>
#include <QString>
#include <QStringList>

// One preset winner: "name(mobile)" in the prize's DefaultEmp.
struct PresetEntry {
    QString name;
    QString mobile;

    QString display() const { return name + QLatin1Char('(') + mobile + QLatin1Char(')'); }
    bool operator==(const PresetEntry &) const = default;
};

struct PresetList {
    // Splits DefaultEmp at ",", "，" and line breaks. Every non-empty piece, trimmed, of the shape
    // name "(" mobile ")" (full-width brackets accepted too; the name may hold blanks) gives an entry
    // with name and mobile trimmed; pieces of any other shape (no name, no mobile, stray brackets) are
    // left out, as older data may hold them.
    static QList<PresetEntry> parse(const QString &defaultEmp);
};

// Outcome of the prize editor's "保 存": ok with the number, or the message to show.
struct PrizeCheck {
    bool ok = false;
    int num = 0;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Information;
};

// The name must not be empty once trimmed, and the number box must read as a whole number above 0
// (unreadable counts as 0).
PrizeCheck checkPrize(const QString &name, const QString &numText);

namespace DrawLayout {
// Longest name shown; longer stored names are cut so one odd row cannot blow up the screen.
inline constexpr int MaxNameLength = 50;

// "name(mobile)" of a person, the name cut to MaxNameLength.
QString entry(const QString &name, const QString &mobile);

// Label 1 while rolling: entry k (from 1) is followed by blanks up to 23 GBK bytes, or by one blank and
// two line feeds when k is a multiple of 5.
QString rolled(const QStringList &entries);

// Label 1 after the stop: the presets first (entry j followed by blanks up to 21 characters, or by one
// blank and two line feeds when j is a multiple of 5), then the rolled entries from index keepFrom on,
// laid out at their places in the frame, the rolled part trimmed.
QString stopped(const QStringList &presets, const QStringList &frame, int keepFrom);

// Label 2 while a prize is drawn: "AwardName:Num名".
QString prizeTitle(const QString &awardName, int num);
// Label 2 once every prize is drawn.
QString allDrawn();

// The name label's point size: 12 for 0 or less (no settings file), at most 200.
int fontSize(int setting);
}  // namespace DrawLayout
