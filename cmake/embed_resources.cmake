# Writes the resource table of one module (see TarvexResources.cmake): run
# as cmake -DLIST=<list> -DOUT=<source> -DPYTHON=<python3>
# -DRC_DIALOGS=<rc_dialogs.py> -DWORK=<folder> -P embed_resources.cmake.
# A DIALOG line names a resource script: the converter writes its dialog
# templates into WORK/dialogs<n> and lists them, each becoming one line.
file(STRINGS ${LIST} given)
set(lines "")
set(depends "")
set(script 0)
foreach(line IN LISTS given)
  if(line MATCHES "^DIALOG ([A-Za-z0-9_*]+) (.*)$")
    set(select "")
    if(NOT CMAKE_MATCH_1 STREQUAL "*")
      set(select --name ${CMAKE_MATCH_1})
    endif()
    set(rc ${CMAKE_MATCH_2})
    execute_process(
      COMMAND ${PYTHON} ${RC_DIALOGS} ${select} --depends ${WORK}/dialogs${script}.read
              --out-dir ${WORK}/dialogs${script} ${rc}
      OUTPUT_VARIABLE made RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "the dialogs of ${rc} could not be made")
    endif()
    # The script and the headers it includes are what the source depends on.
    file(STRINGS ${WORK}/dialogs${script}.read read)
    foreach(file IN LISTS read)
      string(REPLACE " " "\\ " file "${file}")
      string(APPEND depends " ${file}")
    endforeach()
    string(REPLACE "\n" ";" made "${made}")
    foreach(dialog IN LISTS made)
      if(NOT dialog STREQUAL "")
        list(APPEND lines "DIALOG ${dialog}")
      endif()
    endforeach()
    math(EXPR script "${script} + 1")
  else()
    list(APPEND lines "${line}")
  endif()
endforeach()
set(types_BITMAP 2)
set(types_DIALOG 5)
set(types_CURSOR 12)
set(types_ICON 14)
set(types_MENU 4)
set(types_RCDATA 10)
set(arrays "")
set(entries "")
set(index 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([A-Z]+) ([A-Za-z0-9_]+) (.*)$" ok "${line}")
  if(NOT ok)
    message(FATAL_ERROR "bad resource line: ${line}")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(file ${CMAKE_MATCH_3})
  set(offset 0)
  if(kind STREQUAL "BITMAP")
    # A bitmap resource holds the DIB: the file header (14 bytes) goes.
    file(READ ${file} magic LIMIT 2 HEX)
    if(NOT magic STREQUAL "424d")
      message(FATAL_ERROR "${file} is no BMP file")
    endif()
    set(offset 14)
  endif()
  file(READ ${file} hex OFFSET ${offset} HEX)
  string(LENGTH "${hex}" hexlen)
  if(hexlen EQUAL 0)
    message(FATAL_ERROR "${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const BYTE kData${index}[] = {\n    ${bytes}};\n")
  if(name MATCHES "^[0-9]+$")
    if(name GREATER 65535)
      message(FATAL_ERROR "resource number ${name} is above 65535")
    endif()
    string(APPEND entries "    {${types_${kind}}, nullptr, ${name}, kData${index}, sizeof kData${index}},\n")
  else()
    string(APPEND entries "    {${types_${kind}}, \"${name}\", 0, kData${index}, sizeof kData${index}},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT} "// Generated from ${LIST} by embed_resources.cmake: do not edit.
#include \"tarvexplat.h\"

namespace {

${arrays}
const PLAT_RESOURCE kEntries[] = {
${entries}};

const PLAT_RESOURCE_TABLE kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};

__attribute__((constructor)) void registerResources() { plat_RegisterResources(&kTable); }
__attribute__((destructor)) void unregisterResources() { plat_UnregisterResources(&kTable); }

}  // namespace
")
# The list is named too: the depfile of a rule without dependencies would
# not be written on, and the rule would run each time.
file(WRITE ${OUT}.d "${OUT}: ${LIST}${depends}\n")
