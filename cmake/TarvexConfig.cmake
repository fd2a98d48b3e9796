# The Tarvex client library as installed (component "client"): the target
# Tarvex::TARVEXPI, a shared library with the headers under include/tarvex
# (tarvexpi.h), which brings the platform layer Tarvex::tarvexplat along.
# Usage: find_package(Tarvex REQUIRED) and
# target_link_libraries(<program> PRIVATE Tarvex::TARVEXPI).
include("${CMAKE_CURRENT_LIST_DIR}/TarvexTargets.cmake")
