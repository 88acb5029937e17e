# The program's main makes a QApplication; libqrencode comes with tallyo_qr; zxing-cpp reads the
# stored JPEG form back.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(ZXing REQUIRED)
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Widgets ZXing::ZXing)
