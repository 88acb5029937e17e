# The export is read back with the test spreadsheet reader (minizip unpacks the file).
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::MINIZIP)
