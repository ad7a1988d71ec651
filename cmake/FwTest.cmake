# fw_add_test(name SOURCES ... LIBS ... [GUI] [LOCK resource] [TIMEOUT s])
# One GoogleTest executable; every discovered test gets a timeout, and tests
# that bind the fixed provisioning ports share a resource lock.
# The font set every test sees (see tests/fonts/fonts.conf).
set(FW_TEST_FONTS_CONF "${CMAKE_SOURCE_DIR}/tests/fonts/fonts.conf")

function(fw_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LOCK" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  # ThreadSanitizer runs every thread several times slower.
  if(FW_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE fw_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE fw_test_main)
  endif()
  target_compile_definitions(${name} PRIVATE FW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             FW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The environment a test needs is set by its main() (tests/support), so a
  # test run by hand behaves as under ctest. The fonts are the project's own
  # set (tests/fonts/fonts.conf) under ctest whatever the caller's
  # environment holds; a test run by hand takes the caller's FONTCONFIG_FILE
  # when one is set, so that the host's fonts can be tried.
  target_compile_definitions(${name} PRIVATE FW_TEST_FONTS_CONF="${FW_TEST_FONTS_CONF}")
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "FONTCONFIG_FILE=${FW_TEST_FONTS_CONF}")
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_LOCK}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
endfunction()
