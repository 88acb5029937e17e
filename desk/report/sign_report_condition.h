#pragma once
// The search condition of the sign-in statistics report, as text and as a filter.
//
// The text is the report's wire format between the search dialog, the report source and the export: a run
// of terms " <column>=<value> and ", in a fixed column order, each at most once. Numbers are written as
// they are, texts as single-quoted literals with their quotes doubled. An empty text selects every row.
//
// The text is never pasted into SQL. parse() reads it strictly back into a filter, and the source and the
// export bind the filter's values; a text parse() refuses (an unknown column, a term out of order or
// repeated, anything between terms such as "or" or ";", an unterminated literal, a text over MaxBytes)
// runs nothing.

#include <QString>
#include <QVariantList>

#include <optional>

// What the search dialog asks for. Texts are taken as typed; build() trims them.
struct SearchInput {
    std::optional<int> meetingId;  // the meeting chosen from the list; none adds no term
    QString depId;                 // category code; empty for "所有分类"
    QString empNo;
    QString mobile;
    QString name;
    std::optional<int> isSign;  // 1 "已签到", 0 "未签到", none "所有人员"
};

// The condition read back: one value per term present.
struct SignReportFilter {
    std::optional<int> meetingId;
    std::optional<int> isSign;
    std::optional<QString> depId;
    std::optional<QString> empNo;
    std::optional<QString> mobile;
    std::optional<QString> name;

    bool operator==(const SignReportFilter &) const = default;
};

class SignReportCondition {
public:
    // Longest condition text accepted, in UTF-8 bytes.
    static constexpr int MaxBytes = 4096;

    // The condition text of the input: the terms of the meeting, the category, the trimmed person number,
    // mobile and name (each only when not empty), and the sign state, in that order.
    static QString build(const SearchInput &input);

    // The filter a condition text names; nullopt when the text is refused (see the top of this file).
    static std::optional<SignReportFilter> parse(const QString &text);

    // The filter as SQL: one " AND <column> = ?" per value present, in the term order, with the values
    // appended to binds. Empty for the filter of an empty text.
    static QString whereTerms(const SignReportFilter &filter, QVariantList &binds);
};
