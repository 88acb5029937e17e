# The import tests write their spreadsheet fixtures with libxlsxwriter and minizip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::XLSXWRITER PkgConfig::MINIZIP)
