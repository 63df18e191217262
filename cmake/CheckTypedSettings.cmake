# cmake -DLIBRARY=<name> -DFILES=<list file> -DSOURCE_ROOT=<dir> [-DALLOWED=<files, comma-separated>] -DSTAMP=<file>
#       -P CheckTypedSettings.cmake
# Fails when a file of a library under the typed-settings rule includes the
# preference store or names it: its files read and write their settings
# through the typed settings classes of their area. The ALLOWED files (the
# library's own settings classes, full paths) may. Writes STAMP when clean.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${FILES} _files)
string(REPLACE "," ";" _allowed "${ALLOWED}")
set(_problems "")
foreach(f ${_files})
  if(NOT EXISTS "${f}" OR f IN_LIST _allowed)
    continue()
  endif()
  file(STRINGS "${f}" _all)
  set(_no 0)
  foreach(l IN LISTS _all)
    math(EXPR _no "${_no} + 1")
    set(_why "")
    if(l MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]core/prefs_store\\.h[>\"]")
      set(_why "includes <core/prefs_store.h>")
    else()
      # The code of the line, without a trailing comment.
      string(REGEX REPLACE "//.*$" "" _code "${l}")
      if(_code MATCHES "(^|[^A-Za-z0-9_])PrefsStore([^A-Za-z0-9_]|$)")
        set(_why "uses PrefsStore")
      endif()
    endif()
    if(_why)
      file(RELATIVE_PATH _rel "${SOURCE_ROOT}" "${f}")
      string(APPEND _problems "  ${_rel}:${_no}: ${_why}\n")
    endif()
  endforeach()
endforeach()
if(_problems)
  file(REMOVE "${STAMP}")
  message(FATAL_ERROR "${LIBRARY} reads its settings through typed settings classes, not the preference store:\n${_problems}"
                      "Read or write the setting through its area's settings class (see docs/architecture.md).")
endif()
file(TOUCH "${STAMP}")
