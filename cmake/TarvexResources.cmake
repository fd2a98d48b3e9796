# Resources compiled into a module. tarvex_resources(<target> <KIND> <name>
# <file> ...) takes triples: KIND is BITMAP (a .bmp file: its DIB is kept,
# the 14-byte file header dropped), ICON (.ico), CURSOR (.cur), MENU or
# RCDATA (the file's bytes as they are); the name is a text, or a number
# when it has digits only. DIALOG takes a resource script (.rc text): its
# DIALOG and DIALOGEX statements become RT_DIALOG templates under their own
# names, all of them for the name *, else the one of that name
# (scripts/rc_dialogs.py). The files become byte arrays of one generated
# source in the target, which registers its table with the platform layer
# when the module loads (tarvexplat/resource.h).
set(TARVEX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)
set(TARVEX_RC_DIALOGS ${CMAKE_CURRENT_LIST_DIR}/../scripts/rc_dialogs.py)
find_program(TARVEX_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TARVEX_PYTHON3 python3)

function(tarvex_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "tarvex_resources(${target}): give KIND name file triples")
  endif()
  set(listing "")
  set(deps "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} kind)
    list(GET args ${j} name)
    list(GET args ${k} file)
    if(NOT kind MATCHES "^(BITMAP|ICON|CURSOR|MENU|RCDATA|DIALOG)$")
      message(FATAL_ERROR "tarvex_resources(${target}): unknown kind ${kind}")
    endif()
    if(kind STREQUAL "DIALOG" AND name STREQUAL "*")
      # Every dialog of the script.
    elseif(NOT name MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "tarvex_resources(${target}): name ${name} needs letters, digits or _")
    endif()
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND listing "${kind} ${name} ${file}\n")
    list(APPEND deps ${file})
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/list.txt.new "${listing}")
  file(COPY_FILE ${dir}/list.txt.new ${dir}/list.txt ONLY_IF_DIFFERENT)
  add_custom_command(
    OUTPUT ${dir}/resources.cpp
    COMMAND ${CMAKE_COMMAND} -DLIST=${dir}/list.txt -DOUT=${dir}/resources.cpp
            -DPYTHON=${TARVEX_PYTHON3} -DRC_DIALOGS=${TARVEX_RC_DIALOGS} -DWORK=${dir}
            -P ${TARVEX_EMBED_SCRIPT}
    DEPENDS ${deps} ${dir}/list.txt ${TARVEX_EMBED_SCRIPT} ${TARVEX_RC_DIALOGS}
    DEPFILE ${dir}/resources.cpp.d
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/resources.cpp)
  # Generated: it keeps a translation unit of its own in a unity build.
  set_source_files_properties(${dir}/resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
