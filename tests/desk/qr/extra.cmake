# The program's main makes a QApplication; libqrencode comes with tallyo_qr; zxing-cpp reads the
# symbols back; the seeding tests open the desk's schema through the data layer.
find_package(Qt6 REQUIRED COMPONENTS Widgets Sql)
find_package(ZXing REQUIRED)
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Widgets Qt6::Sql ZXing::ZXing tallyo_data)
