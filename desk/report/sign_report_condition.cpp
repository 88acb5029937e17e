/*
 * Converts search input to condition text, reads such text back into a filter, and renders the
 * filter as SQL with bound values. All three directions share kTerms: its indexes choose the
 * column names, fix the term order and tell parse() how to read each value. A change to the table
 * therefore has to be carried into the index numbers used in build(), parse() and whereTerms().
 */
#include "report/sign_report_condition.h"

#include "util/text.h"

#include <array>

namespace {

// Decides how parse() reads a value: Id takes up to nine digits, Flag a single 0 or 1, and Text a
// quoted literal.
enum class ValueKind { Id, Flag, Text };

struct Term {
    const char *column;
    ValueKind kind;
};

// The terms in the only order they may come.
constexpr std::array<Term, 6> kTerms = {{
    {"Participants.MeetingId", ValueKind::Id},
    {"Employee.DepId", ValueKind::Text},
    {"Participants.EmpNo", ValueKind::Text},
    {"Employee.Mobile", ValueKind::Text},
    {"Employee.Name", ValueKind::Text},
    {"Participants.IsSign", ValueKind::Flag},
}};

// Closes every term, the last one included, so a lone sign state reads " Participants.IsSign=1 and
// " and parse() needs no special case for the end.
const QString kTermEnd = QStringLiteral(" and ");

// Doubling the quotes lets readLiteral() tell a quote in the value from the closing one: O'Neil
// becomes 'O''Neil'.
QString literal(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString term(int index, const QString &value)
{
    return QLatin1Char(' ') + QLatin1String(kTerms[index].column) + QLatin1Char('=') + value + kTermEnd;
}

// Reads a quoted literal starting at pos (on the opening quote); on success pos is just past the closing
// quote.
std::optional<QString> readLiteral(const QString &text, qsizetype &pos)
{
    if (pos >= text.size() || text.at(pos) != QLatin1Char('\'')) return std::nullopt;
    QString value;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\'')) {
            value += text.at(i);
            continue;
        }
        // Two quotes in a row stand for one in the value; the extra step of i skips the second,
        // which would otherwise be taken as the end.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
            value += QLatin1Char('\'');
            ++i;
            continue;
        }
        pos = i + 1;
        return value;
    }
    return std::nullopt;  // unterminated
}

// Reads 1 to maxDigits ASCII digits at pos.
std::optional<int> readNumber(const QString &text, qsizetype &pos, int maxDigits)
{
    // The scan goes one digit past the limit so that an overlong number is refused, not cut short:
    // with maxDigits 1, "12" counts two digits and fails.
    qsizetype end = pos;
    while (end < text.size() && end - pos < maxDigits + 1 && text.at(end) >= QLatin1Char('0') &&
           text.at(end) <= QLatin1Char('9'))
        ++end;
    const qsizetype digits = end - pos;
    if (digits < 1 || digits > maxDigits) return std::nullopt;
    const int value = text.mid(pos, digits).toInt();
    pos = end;
    return value;
}

}  // namespace

QString SignReportCondition::build(const SearchInput &input)
{
    QString out;
    if (input.meetingId) out += term(0, QString::number(*input.meetingId));
    if (!input.depId.isEmpty()) out += term(1, literal(input.depId));
    // The array order must follow kTerms from index 2 on: person number, mobile, name.
    const QString texts[3] = {trimmed(input.empNo), trimmed(input.mobile), trimmed(input.name)};
    for (int i = 0; i < 3; ++i)
        if (!texts[i].isEmpty()) out += term(2 + i, literal(texts[i]));
    if (input.isSign) out += term(5, QString::number(*input.isSign != 0 ? 1 : 0));
    return out;
}

std::optional<SignReportFilter> SignReportCondition::parse(const QString &text)
{
    if (text.toUtf8().size() > MaxBytes) return std::nullopt;
    SignReportFilter f;
    qsizetype pos = 0;
    int nextTerm = 0;  // terms before this index may no longer come
    while (pos < text.size()) {
        if (text.at(pos) != QLatin1Char(' ')) return std::nullopt;
        ++pos;
        int index = -1;
        // Starting at nextTerm enforces both order and uniqueness. After the person number (index
        // 2) the search begins at 3, so a second person number or a late meeting id finds no
        // match.
        for (int i = nextTerm; i < static_cast<int>(kTerms.size()); ++i) {
            const QString head = QLatin1String(kTerms[i].column) + QLatin1Char('=');
            if (text.mid(pos, head.size()) == head) {
                index = i;
                pos += head.size();
                break;
            }
        }
        if (index < 0) return std::nullopt;  // unknown, repeated or out of order
        nextTerm = index + 1;

        switch (kTerms[index].kind) {
        case ValueKind::Id: {
            // Nine digits reach at most 999999999, which fits an int.
            const auto id = readNumber(text, pos, 9);
            if (!id) return std::nullopt;
            f.meetingId = *id;
            break;
        }
        case ValueKind::Flag: {
            const auto flag = readNumber(text, pos, 1);
            if (!flag || *flag > 1) return std::nullopt;
            f.isSign = *flag;
            break;
        }
        case ValueKind::Text: {
            auto value = readLiteral(text, pos);
            if (!value) return std::nullopt;
            // Text terms occupy indexes 1 to 4 of kTerms, so index - 1 selects the target, and
            // this list must keep the same order.
            std::optional<QString> *targets[4] = {&f.depId, &f.empNo, &f.mobile, &f.name};
            *targets[index - 1] = std::move(*value);
            break;
        }
        }
        if (text.mid(pos, kTermEnd.size()) != kTermEnd) return std::nullopt;
        pos += kTermEnd.size();
    }
    return f;
}

QString SignReportCondition::whereTerms(const SignReportFilter &f, QVariantList &binds)
{
    QString sql;
    auto add = [&](int index, const QVariant &value) {
        // Only column names from kTerms enter the SQL. Each placeholder is added together with its
        // bind, which keeps the two in step, and the leading AND means the result has to follow an
        // existing condition.
        sql += QStringLiteral(" AND %1 = ?").arg(QLatin1String(kTerms[index].column));
        binds << value;
    };
    if (f.meetingId) add(0, *f.meetingId);
    if (f.depId) add(1, *f.depId);
    if (f.empNo) add(2, *f.empNo);
    if (f.mobile) add(3, *f.mobile);
    if (f.name) add(4, *f.name);
    if (f.isSign) add(5, *f.isSign);
    return sql;
}
