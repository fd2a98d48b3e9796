# Script mode, run after a test program is built (see TarvexGTestSuites.cmake):
# lists the program's tests and writes one CTest test per suite.
# Inputs: PROGRAM, TARGET, CTEST_FILE, WORKING_DIRECTORY, TIMEOUT,
# ENVIRONMENT ('|'-separated NAME=VALUE), XML_DIR.
string(REPLACE "|" ";" env "${ENVIRONMENT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM} --gtest_list_tests
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 120)
set(out "# Made by TarvexGTestSuitesList.cmake from ${PROGRAM} --gtest_list_tests\n")
if(NOT status EQUAL 0)
  # Only plain characters of the message go into the shell command.
  string(REGEX REPLACE "[^A-Za-z0-9 _.:/=,()-]" " " errors "${errors}")
  string(APPEND out "add_test(\"${TARGET}.LISTING\" sh -c \"echo '${TARGET} --gtest_list_tests failed (${status}): ${errors}'; exit 1\")\n")
  file(WRITE ${CTEST_FILE} "${out}")
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and its name ends with '.'
  # (a typed or parameterised suite may have "  # ..." after it).
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT suite MATCHES "/DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
include(${CMAKE_CURRENT_LIST_DIR}/TarvexSuiteCosts.cmake)
# The variables go into one quoted argument, ';' between them: the
# property's list (quoted apart, each after the first would be read as a
# property name of its own).
foreach(suite IN LISTS suites)
  set(cost "")
  foreach(entry IN LISTS TARVEX_SUITE_COSTS)
    if(entry MATCHES "^${TARGET}\\.${suite}=([0-9]+)$")
      set(cost " COST ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" file_name "${TARGET}.${suite}")
  string(APPEND out "add_test(\"${TARGET}.${suite}\" \"${PROGRAM}\" \"--gtest_filter=${suite}.*\" "
                    "\"--gtest_output=xml:${XML_DIR}/${file_name}.xml\")\n")
  string(APPEND out "set_tests_properties(\"${TARGET}.${suite}\" PROPERTIES WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" "
                    "TIMEOUT ${TIMEOUT}${cost} ENVIRONMENT \"${env}\")\n")
endforeach()
file(WRITE ${CTEST_FILE} "${out}")
