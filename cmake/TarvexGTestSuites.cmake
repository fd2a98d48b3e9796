# Registers a GoogleTest program with CTest as one test per test suite.
#
# Each test case used to run in a process of its own; a process of the
# sanitizer build spends about half a CPU-second starting (the sanitizer
# runtime, binding every symbol of the system's libraries, global set-up)
# before its first test runs. One process per suite pays that once for all of
# the suite's cases, and the suites still spread over the cores.
#
# After each build of the program, its list of tests (--gtest_list_tests) is
# turned into <program>_suites.cmake in the build folder, which CTest reads:
# one add_test per suite, running "<program> --gtest_filter=<suite>.*" with
# its results written to <program>.<suite>.xml under TARVEX_GTEST_XML_DIR,
# which the test command sums up. The suites named in TarvexSuiteCosts.cmake
# get their COST, so that a build folder without CTest's own cost data still
# starts the longest suites first. A program that cannot list its tests
# registers one test that fails with what it printed.
set(TARVEX_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TarvexGTestSuitesList.cmake)

function(tarvex_gtest_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(xml_dir ${CMAKE_BINARY_DIR}/gtest-xml)
  string(REPLACE ";" "|" env "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D PROGRAM=$<TARGET_FILE:${target}>
      -D TARGET=${target}
      -D CTEST_FILE=${ctest_file}
      -D WORKING_DIRECTORY=${ARG_WORKING_DIRECTORY}
      -D TIMEOUT=${ARG_TIMEOUT}
      -D "ENVIRONMENT=${env}"
      -D XML_DIR=${xml_dir}
      -P ${TARVEX_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # Before the first build the file does not exist: CTest then finds no test
  # of this program (the include is optional).
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
