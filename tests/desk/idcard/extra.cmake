# The reader library's stand-in, built twice into folders of their own (never beside a program, whose
# folder a bare library name is looked up in): complete, and without Syn_ReadMsg.
# Its programs share the widget tests' main(), which makes a QApplication.
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::Widgets)
set(_standin_src ${CMAKE_CURRENT_SOURCE_DIR}/desk/idcard/standin/standin.c)
foreach(_variant full partial)
  add_library(idcard_standin_${_variant} SHARED ${_standin_src})
  set_target_properties(idcard_standin_${_variant} PROPERTIES
    OUTPUT_NAME SynIDCardAPI
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/idcard_standin/${_variant})
  add_dependencies(${TEST_TARGET} idcard_standin_${_variant})
endforeach()
target_compile_definitions(idcard_standin_partial PRIVATE STANDIN_WITHOUT_READMSG)
target_compile_definitions(${TEST_TARGET} PRIVATE
  TALLYO_STANDIN_LIB="$<TARGET_FILE:idcard_standin_full>"
  TALLYO_STANDIN_PARTIAL_LIB="$<TARGET_FILE:idcard_standin_partial>")
