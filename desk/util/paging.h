#pragma once
// Paging of the desk's lists: one page size and one page count for every paged list.

namespace util {

// Rows on one page of a paged list (the sign-in desk's participant list).
inline constexpr int RowsPerPage = 50;

// Pages needed for `rows` rows at `perPage` rows a page: 0 for no rows, and 0 for a count or page size
// below 1 (a failed count shows as an empty list, never as a page).
constexpr int pageCount(int rows, int perPage = RowsPerPage)
{
    if (rows <= 0 || perPage <= 0) return 0;
    return rows / perPage + (rows % perPage != 0 ? 1 : 0);
}

// The page buttons of a paged list.
enum class PageMove { First, Previous, Next, Last };

// The page shown after `move` from `current` of `pages` pages. Equal to `current` when the button has
// nothing to do (first page already, last page already, no pages).
constexpr int movePage(PageMove move, int current, int pages)
{
    switch (move) {
    case PageMove::First:
        return current > 1 ? 1 : current;
    case PageMove::Previous:
        return current > 1 ? current - 1 : current;
    case PageMove::Next:
        return current < pages ? current + 1 : current;
    case PageMove::Last:
        return current < pages ? pages : current;
    }
    return current;
}

}  // namespace util
