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

}  // namespace util
