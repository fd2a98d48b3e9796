# Per-file compile options of the sanitizer and fuzzer build (Debug with
# TARVEX_FUZZ): the hot code that fuzz targets run every input through is
# optimised, and comparisons the fuzzer cannot turn into new inputs are left
# out of its tracing. Each rule names files or folder patterns relative to
# the source folder; a name or pattern that matches no file stops the
# configuration, so that a renamed or moved file cannot silently lose its
# options. A later rule replaces an earlier one for the same file.

# tarvex_fuzz_options("<options>" [RECURSE] <file or pattern>...)
function(tarvex_fuzz_options options)
  set(recurse OFF)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "RECURSE")
      set(recurse ON)
      continue()
    endif()
    if(item MATCHES "[*]")
      if(recurse)
        file(GLOB_RECURSE matched CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${item})
      else()
        file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${item})
      endif()
    elseif(EXISTS ${CMAKE_SOURCE_DIR}/${item})
      set(matched ${CMAKE_SOURCE_DIR}/${item})
    else()
      set(matched "")
    endif()
    if(NOT matched)
      message(FATAL_ERROR "cmake/TarvexFuzzOptions.cmake: '${item}' matches no source file")
    endif()
    # Source properties belong to the folder whose targets compile the file:
    # the top folder's libraries, and the fuzz folder's targets.
    set(scopes ${CMAKE_SOURCE_DIR})
    if(TARVEX_FUZZ)
      list(APPEND scopes ${CMAKE_SOURCE_DIR}/fuzz)
    endif()
    # Such a file is compiled without its library's precompiled header,
    # whose optimisation level (__OPTIMIZE__) would not match its own.
    set_source_files_properties(${matched} DIRECTORY ${scopes} PROPERTIES COMPILE_OPTIONS "${options}"
                                SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

if(NOT (TARVEX_FUZZ AND CMAKE_BUILD_TYPE STREQUAL "Debug"))
  return()
endif()

# The stroke fonts' glyph parsers and point transforms are optimised in the
# sanitizer and fuzzer build too (as OSS-Fuzz builds with -O1): unoptimised,
# their per-point helper calls cost the font fuzzers most of their speed.
tarvex_fuzz_options("-O1" environment/fonts/*.cpp)
# So are the office readers' tokenizer loops and the plot and metafile
# interpreters (the fuzz targets run every byte of their input through them).
tarvex_fuzz_options("-O1" import/office/*.cpp import/plot/*.cpp)
# The RTF tokenizer compares one byte at a time (with the delimiters, and
# with the keywords of the control word table in its binary search) and
# positions with lengths: single bytes give the fuzzer no replacement to
# insert, so their tracing only cost time (a tenth of the token target's,
# which runs every input through it). Its edges still guide the fuzzer.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp"
                    import/office/rtf_source.cpp import/office/control_words.cpp)
# And the element drawing and editing walks, the DXF and DGN readers, the
# profile reader, the user-interface compiler and the preference groups'
# tables, which read every key of a master or a group through string
# helpers that stay calls when unoptimised.
tarvex_fuzz_options("-O1" RECURSE elements/*.cpp import/autocad/*.cpp import/dgn/*.cpp
                    preferences/uiconfig/*.cpp preferences/groups/*.cpp platform/profile/*.cpp)
# Of these, the element class lookups, list and layer walks, bounding
# rectangles and the drawing engine compare element types with the class
# table and coordinates with clip bounds, which the fuzzer's comparison
# tracing cannot turn into new inputs; every formatted-text sheet passes
# its whole element tree through them (a twentieth of the layout target's
# time went to their traced comparisons). Their edges still guide it.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp"
                    elements/core/records.cpp elements/core/put.cpp elements/core/lists.cpp
                    elements/geometry/mer.cpp elements/draw/layer_draw.cpp elements/draw/engine.cpp
                    elements/draw/shapes.cpp elements/draw/lines.cpp)
# So are the font services every drawn run of formatted text passes
# through: placing a string's characters (coordinates, alignments), the
# system font driver's face lookups (name hashes) and the font handle
# cache (a list walk). The font files' readers keep their tracing.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp"
                    environment/fonts/fontdraw.cpp environment/fonts/systemfont.cpp
                    environment/fonts/gdifonts.cpp)
# The view registry, which every drawn run of formatted text asks for its
# view's map, and the colour tables' searches are optimised and left out of
# the tracing too: unoptimised, their container helpers stay calls, each
# with a traced bounds comparison.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp"
                    documents/views/registry.cpp environment/colour/colour.cpp)
# And the helpers that nearly every input passes through many times: the
# map transforms of coordinates, the message and name tables (binary
# searches), tagged records, streams, file names and paths, and the
# preference store's value reads. Their comparisons are of coordinates with
# clip bounds, of positions with lengths and of ids with table entries,
# which the tracing cannot turn into new inputs, yet each costs a call into
# the fuzzer; together they were a third of the profile and preference
# targets' time and three quarters of the DXF target's (whose bytes all
# pass through the streams). Their edges still guide the fuzzer.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp"
                    environment/maps/*.cpp environment/messages/*.cpp environment/tagged/*.cpp
                    environment/streams/*.cpp environment/files/*.cpp preferences/store/*.cpp
                    platform/fs/*.cpp)
# The rasteriser at -O2, out of the comparison tracing: at -O1 its span and
# region loops keep the standard containers' element access and the row
# callbacks as calls.
tarvex_fuzz_options("-O2;-fno-sanitize-coverage=trace-cmp" platform/gdi/*.cpp)
# The memory status reads /proc at most every 20 ms: how often it does so
# within one input depends on time, not on the input, and its edges'
# counters would show the fuzzer new behaviour at random.
tarvex_fuzz_options("-fno-sanitize-coverage=inline-8bit-counters,pc-table,trace-cmp,indirect-calls,stack-depth"
                    platform/proc/memory.cpp)
# The formatted text engine runs every token of its fuzz target's input
# through the reader state's slot tables and frame copies: optimised at
# -O2, since this compiler's -O1 leaves the element access of the standard
# arrays as calls, each with a traced bounds comparison.
tarvex_fuzz_options("-O2" formattedtext/*.cpp)
# Its object walks, reader state slots, run texts and layout compare
# object types with the operations table, slot numbers with the slot
# ranges, UTF-8 lead bytes with their classes and coordinates with page
# and column bounds: left out of the fuzzer's comparison tracing as the
# rasteriser is (they were a fifth of the layout target's time). The
# readers keep it: they compare token parameters the fuzzer can steer.
tarvex_fuzz_options("-O2;-fno-sanitize-coverage=trace-cmp"
                    formattedtext/facade.cpp formattedtext/objects.cpp formattedtext/object_pool.cpp
                    formattedtext/reader_state.cpp formattedtext/runs.cpp formattedtext/layout_line.cpp
                    formattedtext/layout_para.cpp formattedtext/layout_page.cpp formattedtext/layout_probe.cpp
                    formattedtext/tables_layout.cpp formattedtext/ftxt_element.cpp)
# The formatted-text fuzz targets parse their input into token batches and
# copy each batch as a reader's buffer: their own code, left without
# coverage feedback, is optimised as the engine it feeds.
tarvex_fuzz_options("-O2" fuzz/etx_tokens.cpp fuzz/etx_layout.cpp fuzz/etx_render.cpp)
# The IGES reader compares entity types with its tables, cells' statuses
# with their constants, positions with the parameter text's length and
# coordinates with the extents: those comparisons (two fifths of the IGES
# target's time) are left out of the fuzzer's tracing; its edges still
# guide it. It is optimised as the other readers are.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp" iges/*.cpp)
# The window manager compares handles, message numbers and styles with its
# constants, and the progress box its levels with their handles: a quarter
# of the progress target's time went to tracing those comparisons, which
# the fuzzer cannot turn into inputs. Their edges still guide it.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp" RECURSE platform/win/*.cpp)
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp" dialogs/progress/*.cpp dialogs/info/*.cpp)
# The MI reader takes every field from a line of its own: the line reader
# and the number parsers run once per line, and the reader itself (its
# parser, geometry, areas and texts files) once per field. All three are
# optimised; the line reader's and the parsers' byte comparisons are left
# out of the tracing (the reader's keyword compares stay in, so that the
# fuzzer finds the keywords).
tarvex_fuzz_options("-O1" vectorformats/mi_read.cpp vectorformats/mi_geometry.cpp vectorformats/mi_areas.cpp
                    vectorformats/mi_text.cpp)
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp" environment/textio/chars.cpp environment/system/numtext.cpp)
# The contents window compares line numbers, flags and message ids with its
# constants for every line of each display pass: a sixth of its target's
# time went to tracing them.
tarvex_fuzz_options("-O1;-fno-sanitize-coverage=trace-cmp" dialogs/contents/*.cpp)
# The editing tools run every event of the tool events target; their
# handlers call small helpers (the window's tool state, its map, saturated
# arithmetic) for each point, which stay calls when unoptimised. Their
# comparisons stay traced: they decide which tool gets the event.
tarvex_fuzz_options("-O1" RECURSE tools/*.cpp)
# The Excel target checks every token of every batch; its own loop needs no
# comparison tracing.
tarvex_fuzz_options("-O2;-fno-sanitize-coverage=trace-cmp" fuzz/excel.cpp)
