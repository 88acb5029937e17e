# Turns the Han Xin block and alignment tables (CSV, '#' comment lines and one header line) into
# a C++ source with two arrays. Run with -DBLOCKS=... -DALIGNMENT=... -DOUT=... -P.
function(read_rows FILE FIELDS OUT_VAR OUT_COUNT)
  file(STRINGS ${FILE} _lines)
  set(_rows "")
  set(_count 0)
  set(_header_seen FALSE)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
      continue()
    endif()
    if(NOT _header_seen)
      set(_header_seen TRUE)
      continue()
    endif()
    string(REPLACE "," ";" _cells "${_line}")
    list(LENGTH _cells _n)
    if(NOT _n EQUAL FIELDS)
      message(FATAL_ERROR "${FILE}: expected ${FIELDS} fields in '${_line}'")
    endif()
    foreach(_c IN LISTS _cells)
      if(NOT _c MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${FILE}: not a number '${_c}' in '${_line}'")
      endif()
    endforeach()
    string(REPLACE ";" ", " _cells "${_cells}")
    string(APPEND _rows "    {${_cells}},\n")
    math(EXPR _count "${_count} + 1")
  endforeach()
  set(${OUT_VAR} "${_rows}" PARENT_SCOPE)
  set(${OUT_COUNT} ${_count} PARENT_SCOPE)
endfunction()

read_rows(${BLOCKS} 6 _block_rows _block_count)
read_rows(${ALIGNMENT} 5 _align_rows _align_count)

set(_text "// Generated from data/hanxin-blocks.csv and data/hanxin-alignment.csv; do not edit.
#include \"hanxin/hx_table_data.h\"

namespace pyxora {

const HanXinBlockGroupRow kHanXinBlockGroups[] = {
${_block_rows}};
const int kHanXinBlockGroupCount = ${_block_count};

const HanXinAlignmentRow kHanXinAlignmentRows[] = {
${_align_rows}};
const int kHanXinAlignmentRowCount = ${_align_count};

}  // namespace pyxora
")
# Only rewrite when the content changes, so an unchanged table recompiles nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${_text}")
