# Fixtures are written in the tests: libxlsxwriter for ordinary workbooks, minizip for hand-made packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::XLSXWRITER PkgConfig::MINIZIP)
