# Writes the names of the services that are not built yet, one a line: every
# function a pending.cpp of the sources defines (ROOT is the source folder,
# OUT the list). The tests read it to tell a skip for a missing service from
# a skip whose service has been built since.
file(GLOB sources ${ROOT}/*/pending.cpp ${ROOT}/*/*/pending.cpp)
set(names "")
foreach(src IN LISTS sources)
  file(READ ${src} text)
  # "TARVEX_API <result type> NAME(" of each definition.
  string(REGEX MATCHALL "TARVEX_API[^(;{}]*\\(" heads "${text}")
  foreach(head IN LISTS heads)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\($" name "${head}")
    if(CMAKE_MATCH_1)
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names "\n" body)
file(WRITE ${OUT} "${body}\n")
