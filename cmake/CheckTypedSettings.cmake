# cmake -DLIBRARY=<name> -DFILES=<list file> -DSOURCE_ROOT=<dir> -DSTAMP=<file>
#       -P CheckTypedSettings.cmake
# Fails when a file of a view library includes the preference store: views
# read and write their settings through the typed settings classes of their
# area. Writes STAMP when clean.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${FILES} _files)
set(_problems "")
foreach(f ${_files})
  if(NOT EXISTS "${f}")
    continue()
  endif()
  file(STRINGS "${f}" _all)
  set(_no 0)
  foreach(l IN LISTS _all)
    math(EXPR _no "${_no} + 1")
    if(l MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]core/prefs_store\\.h[>\"]")
      file(RELATIVE_PATH _rel "${SOURCE_ROOT}" "${f}")
      string(APPEND _problems "  ${_rel}:${_no}: includes <core/prefs_store.h>\n")
    endif()
  endforeach()
endforeach()
if(_problems)
  file(REMOVE "${STAMP}")
  message(FATAL_ERROR "${LIBRARY} reads its settings through typed settings classes, not the preference store:\n${_problems}"
                      "Read or write the setting through its area's settings class (see docs/architecture.md).")
endif()
file(TOUCH "${STAMP}")
