# One desktop test program: linked with the X test support, the program and the x11 backend,
# told where the real program is, and given the time its own X servers take.
function(fennimaw_x11_test name timeout)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/x11)
  target_link_libraries(${name} PRIVATE fm_x11_test_support fm_program fm_win_x11
    GTest::gtest GTest::gtest_main)
  add_dependencies(${name} fennimaw)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "FENNIMAW_BINARY=$<TARGET_FILE:fennimaw>" TIMEOUT ${timeout})
endfunction()
