#include "admin/admin_outcome.h"

#include "util/text.h"

namespace admin {

QString cleaned(const QString &typed)
{
    // Never null: an empty box is stored as an empty text, not as NULL.
    const QString out = trimmed(util::withoutControls(typed));
    return out.isNull() ? QStringLiteral("") : out;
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
