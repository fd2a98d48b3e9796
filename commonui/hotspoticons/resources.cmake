# Icons of the hotspot icon library (made by scripts/make_resources.py): the
# ten hotspot marks in three sizes, "LG1".."LG10", "MD1".."MD10" and
# "SM1".."SM10", and the numbered icons "ICON1".."ICON100".
set(_icons ${CMAKE_CURRENT_LIST_DIR}/icons)
set(_args "")
foreach(i RANGE 1 10)
  list(APPEND _args ICON LG${i} ${_icons}/lg${i}.ico ICON MD${i} ${_icons}/md${i}.ico ICON SM${i} ${_icons}/sm${i}.ico)
endforeach()
foreach(i RANGE 1 100)
  list(APPEND _args ICON ICON${i} ${_icons}/icon${i}.ico)
endforeach()
tarvex_resources(${lib} ${_args})
