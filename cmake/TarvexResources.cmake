# Resources compiled into a module. tarvex_resources(<target> <KIND> <name>
# <file> ...) takes triples: KIND is BITMAP (a .bmp file: its DIB is kept,
# the 14-byte file header dropped), ICON (.ico), CURSOR (.cur), MENU or
# RCDATA (the file's bytes as they are); the name is a text, or a number
# when it has digits only. The files become byte arrays of one generated
# source in the target, which registers its table with the platform layer
# when the module loads (tarvexplat/resource.h).
set(TARVEX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)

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
    if(NOT kind MATCHES "^(BITMAP|ICON|CURSOR|MENU|RCDATA)$")
      message(FATAL_ERROR "tarvex_resources(${target}): unknown kind ${kind}")
    endif()
    if(NOT name MATCHES "^[A-Za-z0-9_]+$")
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
    COMMAND ${CMAKE_COMMAND} -DLIST=${dir}/list.txt -DOUT=${dir}/resources.cpp -P ${TARVEX_EMBED_SCRIPT}
    DEPENDS ${deps} ${dir}/list.txt ${TARVEX_EMBED_SCRIPT}
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/resources.cpp)
endfunction()
