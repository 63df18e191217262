# cmake -DSOURCE_ROOT=<project> -DWORK=<scratch dir> -P TestCheckTypedSettings.cmake
# Runs cmake/CheckTypedSettings.cmake over small files: the store's header or
# its name in a library file fails the check, naming file and line; a comment,
# a longer name and the library's own settings class pass.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/lib)

set(_failures "")
# run(<case> <expected: pass or the text the failure names> <allowed files> <file|content>...)
# (contents without semicolons: they would split the argument)
function(run name expected allowed)
  file(REMOVE_RECURSE ${WORK}/lib)
  set(_list "")
  foreach(spec ${ARGN})
    string(FIND "${spec}" "|" _bar)
    string(SUBSTRING "${spec}" 0 ${_bar} _file)
    math(EXPR _from "${_bar} + 1")
    string(SUBSTRING "${spec}" ${_from} -1 _text)
    string(REPLACE "\\n" "\n" _text "${_text}")
    file(WRITE ${WORK}/lib/${_file} "${_text}\n")
    string(APPEND _list "${WORK}/lib/${_file}\n")
  endforeach()
  file(WRITE ${WORK}/files.txt "${_list}")
  set(_allowed "")
  foreach(a ${allowed})
    list(APPEND _allowed ${WORK}/lib/${a})
  endforeach()
  string(REPLACE ";" "," _allowed "${_allowed}")
  file(REMOVE ${WORK}/stamp)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=pos_sample -DFILES=${WORK}/files.txt -DSOURCE_ROOT=${WORK}
            -DALLOWED=${_allowed} -DSTAMP=${WORK}/stamp -P ${SOURCE_ROOT}/cmake/CheckTypedSettings.cmake
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  string(REGEX REPLACE "[ \t\r\n]+" " " _said "${_out}${_err}")
  if(expected STREQUAL "pass")
    if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
      set(_failures "${_failures}${name}: expected to pass, got: ${_said}\n" PARENT_SCOPE)
    endif()
  else()
    string(FIND "${_said}" "${expected}" _at)
    if(_rc EQUAL 0 OR EXISTS ${WORK}/stamp OR _at EQUAL -1)
      set(_failures "${_failures}${name}: expected a failure naming \"${expected}\", got: ${_said}\n" PARENT_SCOPE)
    endif()
  endif()
endfunction()

run("clean file" pass "" "a.cpp|#include \"printing/printer_settings.h\"\\nint x = 1")
run("includes the store" "lib/a.cpp:2: includes <core/prefs_store.h>" ""
    "a.cpp|#include <QString>\\n#include \"core/prefs_store.h\"")
run("include with spaces" "lib/a.cpp:1: includes <core/prefs_store.h>" "" "a.cpp|  #  include <core/prefs_store.h>")
run("names the store" "lib/b.cpp:3: uses PrefsStore" ""
    "a.cpp|int a" "b.cpp|void f()\\n{\\n    PrefsStore::instance().setString(key, text)\\n}")
run("forward declaration" "lib/b.h:1: uses PrefsStore" "" "b.h|class PrefsStore")
run("in a comment" pass "" "a.cpp|int a // not read from PrefsStore any more\\n// PrefsStore")
run("a longer name" pass "" "a.cpp|int PrefsStoreHelper = 0\\nint myPrefsStore = 1")
run("the settings class" pass "s.h;s.cpp"
    "s.h|class PrefsStore" "s.cpp|#include \"core/prefs_store.h\"\\nint v = PrefsStore::instance().isOpen()")
run("another file beside the settings class" "lib/a.cpp:1: includes <core/prefs_store.h>" "s.cpp"
    "s.cpp|#include \"core/prefs_store.h\"" "a.cpp|#include \"core/prefs_store.h\"")

file(REMOVE_RECURSE ${WORK})
if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
message(STATUS "typed-settings check: all cases as expected")
