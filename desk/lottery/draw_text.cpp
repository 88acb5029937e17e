/*
 * Turns preset lists and prize input into checked values and lays out the draw screen's texts.
 * Names are set in rows of five, padded with spaces into columns, which relies on a monospaced
 * font. Malformed presets are dropped silently, while bad prize input yields a message for the
 * caller to show.
 */
#include "lottery/draw_text.h"

#include "util/text.h"

#include <QRegularExpression>

QList<PresetEntry> PresetList::parse(const QString &defaultEmp)
{
    static const QRegularExpression separators(QStringLiteral("[,\\x{FF0C}\\r\\n]"));
    // Neither part may contain a bracket, and half-width and full-width brackets may be mixed.
    // "A(1),B,C(2)" gives A and C; B has no number and is skipped.
    static const QRegularExpression shape(
        QStringLiteral("^([^()\\x{FF08}\\x{FF09}]+)[(\\x{FF08}]([^()\\x{FF08}\\x{FF09}]+)[)\\x{FF09}]$"));
    QList<PresetEntry> out;
    for (const QString &raw : defaultEmp.split(separators)) {
        const QString piece = trimmed(raw);
        if (piece.isEmpty()) continue;
        const auto m = shape.match(piece);
        if (!m.hasMatch()) continue;
        PresetEntry e{trimmed(m.captured(1)), trimmed(m.captured(2))};
        if (e.name.isEmpty() || e.mobile.isEmpty()) continue;
        out.append(e);
    }
    return out;
}

PrizeCheck checkPrize(const QString &name, const QString &numText)
{
    PrizeCheck r;
    if (trimmed(name).isEmpty()) {
        r.text = QStringLiteral("奖项名称不能为空，请重新输入！");
        r.caption = QStringLiteral("操作提示");
        return r;
    }
    bool readable = false;
    const int num = numText.toInt(&readable);
    // toInt() also reports failure for fractions and numbers too large for an int.
    if (!readable || num <= 0) {
        r.text = QStringLiteral("对不起，中奖人数填写错误，请重新填写！");
        r.caption = QStringLiteral("提示");
        return r;
    }
    r.ok = true;
    r.num = num;
    return r;
}

namespace DrawLayout {

QString entry(const QString &name, const QString &mobile)
{
    return name.left(MaxNameLength) + QLatin1Char('(') + mobile + QLatin1Char(')');
}

namespace {

const QString lineEnd = QStringLiteral(" \n\n");

void appendRolled(QString &out, const QString &e, int k)
{
    out += e;
    if (k % 5 == 0) {
        out += lineEnd;
        return;
    }
    // Width is counted in GBK bytes, where a Chinese character takes two, as it does in columns.
    // Three such characters with an 11-digit mobile in brackets make 6 + 13 = 19 bytes, so 4
    // spaces follow.
    const int bytes = Gbk::byteLength(e);
    if (bytes < 23) out += QString(23 - bytes, QLatin1Char(' '));
}

}  // namespace

QString rolled(const QStringList &entries)
{
    QString out;
    for (int i = 0; i < entries.size(); ++i) appendRolled(out, entries[i], i + 1);
    return out;
}

QString stopped(const QStringList &presets, const QStringList &frame, int keepFrom)
{
    QString out;
    for (int j = 1; j <= presets.size(); ++j) {
        const QString &e = presets[j - 1];
        out += e;
        if (j % 5 == 0)
            out += lineEnd;
        else if (e.size() < 21)
            out += QString(21 - e.size(), QLatin1Char(' '));
    }
    QString rest;
    // Kept entries retain their frame position: with keepFrom 2, the third kept entry has k = 5
    // and ends the row.
    for (int i = std::max(0, keepFrom); i < frame.size(); ++i) appendRolled(rest, frame[i], i + 1);
    return out + trimmed(rest);
}

QString prizeTitle(const QString &awardName, int num)
{
    return awardName + QLatin1Char(':') + QString::number(num) + QStringLiteral("名");
}

QString allDrawn()
{
    return QStringLiteral("对不起，奖项已经全部抽完！");
}

int fontSize(int setting)
{
    // Zero or a negative setting selects 12; 500 is cut to 200.
    if (setting <= 0) return 12;
    return std::min(setting, 200);
}

}  // namespace DrawLayout
