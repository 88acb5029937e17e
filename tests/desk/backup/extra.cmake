find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Test)
# The restore hooks' test checks that the SMS runner tells the main window whether it is sending.
target_link_libraries(${TEST_TARGET} PRIVATE tallyo_sms)
