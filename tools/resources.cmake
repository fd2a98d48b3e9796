# The editing tools' seventeen cursors (cursors/make_cursors.py makes them).
tarvex_resources(${lib}
  CURSOR MOVE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/move_curs.cur
  CURSOR SCISSOR_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/scissor_curs.cur
  CURSOR SEL_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/sel_curs.cur
  CURSOR DRAW_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/draw_curs.cur
  CURSOR EXPLODE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/explode_curs.cur
  CURSOR IMPLODE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/implode_curs.cur
  CURSOR ROT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/rot_curs.cur
  CURSOR ROT_CTR_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/rot_ctr_curs.cur
  CURSOR DRAW_ANN_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/draw_ann_curs.cur
  CURSOR SM_HOT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/sm_hot_curs.cur
  CURSOR MD_HOT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/md_hot_curs.cur
  CURSOR LG_HOT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/lg_hot_curs.cur
  CURSOR SM_HOT_EXPLODE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/sm_hot_explode_curs.cur
  CURSOR MD_HOT_EXPLODE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/md_hot_explode_curs.cur
  CURSOR LG_HOT_EXPLODE_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/lg_hot_explode_curs.cur
  CURSOR HOTSPOT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/hotspot_curs.cur
  CURSOR EDIT_TEXT_CURS ${CMAKE_CURRENT_LIST_DIR}/cursors/edit_text_curs.cur)
