# The standard headers the product sources include most, precompiled once
# per library: parsing them took most of each source's compile time (some
# 34,000 lines of standard headers for a typical source). Each library has a
# header of its own, compiled with its own definitions; only declarations
# are added ahead of each source, so what a source means is unchanged.
# Sources with compile options of their own (cmake/TarvexFuzzOptions.cmake)
# are compiled without it: an optimisation level of their own would not
# match the header's.
set(TARVEX_PRODUCT_PCH_HEADERS
  <cstddef> <cstdint> <cstdlib> <cstring> <cstdio> <cmath> <limits>
  <string> <string_view> <vector> <array> <algorithm> <memory> <mutex>)

# tarvex_product_pch(<target>): the product header for the target's C++
# sources (a C source, should a library get one, goes without).
function(tarvex_product_pch target)
  set(headers "")
  foreach(header IN LISTS TARVEX_PRODUCT_PCH_HEADERS)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The compiler cache can keep what is compiled against the header.
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()
