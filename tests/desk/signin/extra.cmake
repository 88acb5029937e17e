find_package(Qt6 REQUIRED COMPONENTS Test Network)
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Test Qt6::Network)
set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON)
# The end-to-end ID-card test loads the reader library's stand-in (built by the idcard tests' folder).
if(TARGET test_desk_idcard OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/desk/idcard/standin/standin.c)
  target_compile_definitions(${TEST_TARGET} PRIVATE TALLYO_STANDIN_LIB="$<TARGET_FILE:idcard_standin_full>")
  add_dependencies(${TEST_TARGET} idcard_standin_full)
endif()
