find_package(Qt6 REQUIRED COMPONENTS Test Network)
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Test Qt6::Network)
set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON)
