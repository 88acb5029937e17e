#include "admin/admin_outcome.h"

#include "util/text.h"

namespace admin {

QString cleaned(const QString &typed)
{
    return trimmed(util::withoutControls(typed));
}

int characterCount(const QString &s)
{
    return static_cast<int>(s.toUcs4().size());
}

AdminOutcome tooLong(const QString &label)
{
    return AdminOutcome::hint(QStringLiteral("“%1”的内容过长，请重新输入！").arg(label));
}

}  // namespace admin
