# The version table is compiled in: the block and alignment tables in data/ become a source file
# at build time, so the library reads no file when it runs.
set(_hx_dir ${CMAKE_CURRENT_LIST_DIR})
set(_hx_out ${CMAKE_CURRENT_BINARY_DIR}/hanxin_generated/hx_table_data.cpp)
add_custom_command(
  OUTPUT ${_hx_out}
  COMMAND ${CMAKE_COMMAND} -DBLOCKS=${_hx_dir}/data/hanxin-blocks.csv
          -DALIGNMENT=${_hx_dir}/data/hanxin-alignment.csv -DOUT=${_hx_out}
          -P ${_hx_dir}/gen_tables.cmake
  DEPENDS ${_hx_dir}/data/hanxin-blocks.csv ${_hx_dir}/data/hanxin-alignment.csv
          ${_hx_dir}/gen_tables.cmake
  COMMENT "Han Xin version table from data/*.csv"
  VERBATIM)
target_sources(${AREA_TARGET} PRIVATE ${_hx_out})
