find_package(Qt6 REQUIRED COMPONENTS Test)
if(NOT TARGET ZXing::ZXing)
  find_package(ZXing REQUIRED)
endif()
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Test ZXing::ZXing)
set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON)
# The first-use trial runs the desk with every screen the program registers, so it links the
# program's screen registration and the areas behind it.
target_sources(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/desk/register_screens.cpp)
target_link_libraries(${TEST_TARGET} PRIVATE tallyo_login tallyo_signin)
target_link_libraries(${TEST_TARGET} PRIVATE tallyo_backup)
# It takes the pictures and sounds from beside the built program, as a new user's build has them.
add_dependencies(${TEST_TARGET} tallyo)
