# One desktop test program: linked with the X test support, the program and the x11 backend,
# told where the real program is, and given the time its own X servers take; labelled x11, or
# x11-LABEL (one label: a discovered test keeps only one, and ctest -L matches a pattern).
function(fennimaw_x11_test name timeout)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LABEL" "")
  set(label x11)
  if(arg_LABEL)
    set(label x11-${arg_LABEL})
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/x11)
  target_link_libraries(${name} PRIVATE fm_x11_test_support fm_program fm_win_x11
    GTest::gtest GTest::gtest_main)
  add_dependencies(${name} fennimaw)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "FENNIMAW_BINARY=$<TARGET_FILE:fennimaw>" TIMEOUT ${timeout} LABELS ${label})
endfunction()
