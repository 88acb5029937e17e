# The export is read back with the test spreadsheet reader (QuaZip unpacks the file).
target_link_libraries(${TEST_TARGET} PRIVATE QuaZip::QuaZip)
