find_package(Qt6 REQUIRED COMPONENTS Test)
if(NOT TARGET ZXing::ZXing)
  find_package(ZXing REQUIRED)
endif()
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Test ZXing::ZXing)
set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON)
# The reader library's stand-in (built with the ID-card tests), for the program's own card reads.
add_dependencies(${TEST_TARGET} idcard_standin_full)
target_compile_definitions(${TEST_TARGET} PRIVATE TALLYO_STANDIN_LIB="$<TARGET_FILE:idcard_standin_full>")
