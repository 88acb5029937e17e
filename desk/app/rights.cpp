/*
 * Reads and builds operator rights texts, turning a position counted from 1 into an index counted
 * from 0; granted() and boxChecked() test the range first, while compose() relies on kRoleBoxes
 * staying within Length.
 */
#include "app/rights.h"

namespace Rights {

bool granted(const QString &rights, int pos)
{
    if (pos < 1 || pos > rights.size()) {
        return true;
    }
    return rights.at(pos - 1) != QLatin1Char('0');
}

QString deniedText()
{
    return QStringLiteral("对不起，您的账号操作权限不足，请联系系统管理员！");
}

QString compose(const QList<int> &positions)
{
    QString out(Length, QLatin1Char('0'));
    for (const RoleBox &box : kRoleBoxes) {
        if (positions.contains(box.pos)) out[box.pos - 1] = QLatin1Char('1');
    }
    return out;
}

bool boxChecked(const QString &rights, int pos)
{
    return pos >= 1 && pos <= rights.size() && rights.at(pos - 1) == QLatin1Char('1');
}

}  // namespace Rights
