# The headers a widget-free library may not include: every header of Qt
# Widgets and Qt Print Support that Qt Core and Qt Gui do not also have.
function(_pos_widget_header_list out)
  set(_names "")
  foreach(mod Widgets PrintSupport)
    get_target_property(_dirs Qt6::${mod} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(d ${_dirs})
      if(d MATCHES "/Qt${mod}$" AND IS_DIRECTORY "${d}")
        file(GLOB _files RELATIVE "${d}" "${d}/*")
        list(APPEND _names ${_files})
      endif()
    endforeach()
  endforeach()
  foreach(mod Core Gui)
    get_target_property(_dirs Qt6::${mod} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(d ${_dirs})
      if(d MATCHES "/Qt${mod}$" AND IS_DIRECTORY "${d}")
        file(GLOB _files RELATIVE "${d}" "${d}/*")
        if(_files)
          list(REMOVE_ITEM _names ${_files})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _names)
  list(FILTER _names INCLUDE REGEX "^[A-Za-z0-9_.]+$")
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# Fails the configure step when `target`'s link closure reaches Qt Widgets or
# Qt Print Support (a widget-free library must not make them visible above).
function(_pos_check_link_closure name target)
  set(_todo ${target})
  set(_seen "")
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen OR _t MATCHES "\\$<")
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t MATCHES "^Qt6?::(Widgets|PrintSupport)(Private)?$")
      message(FATAL_ERROR "${name} must stay widget-free but links ${_t} (through ${target}'s dependencies). "
                          "Widgets belong in look/ and above; see docs/architecture.md.")
    endif()
    if(TARGET ${_t})
      get_target_property(_aliased ${_t} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _todo ${_aliased})
      endif()
      get_target_property(_deps ${_t} INTERFACE_LINK_LIBRARIES)
      if(_deps)
        list(APPEND _todo ${_deps})
      endif()
    endif()
  endwhile()
endfunction()

# Runs `script` over the library's files at build time, before the library
# compiles, and again whenever one of them changes; `kind` names its folder and
# target, ARGN are further -D arguments of the script.
function(_pos_source_check name sources kind script comment)
  set(_files ${CMAKE_BINARY_DIR}/${kind}/${name}_files.txt)
  string(REPLACE ";" "\n" _text "${sources}")
  file(WRITE ${_files} "${_text}\n")
  set(_stamp ${CMAKE_BINARY_DIR}/${kind}/${name}.checked)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} -DFILES=${_files} ${ARGN}
            -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${_stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/${script}
    DEPENDS ${sources} ${_files} ${PROJECT_SOURCE_DIR}/cmake/${script}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name}_${kind} DEPENDS ${_stamp})
  add_dependencies(${name} ${name}_${kind})
endfunction()

# No widget header in a widget-free library (cmake/CheckWidgetFree.cmake).
function(_pos_widget_free_check name sources allowed)
  set(_list ${CMAKE_BINARY_DIR}/widget_free/widget_headers.txt)
  if(NOT EXISTS ${_list})
    _pos_widget_header_list(_headers)
    string(REPLACE ";" "\n" _text "${_headers}")
    file(WRITE ${_list} "${_text}\n")
  endif()
  file(RELATIVE_PATH _own ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  _pos_source_check(${name} "${sources}" widget_free CheckWidgetFree.cmake
                    "Checking that ${name} includes no widget header"
                    -DHEADERS=${_list} -DOWN_FOLDER=${_own} "-DALLOWED=${allowed}")
endfunction()

# No preference store outside the library's own settings classes
# (cmake/CheckTypedSettings.cmake). `classes` name them by their path from the
# library's folder without the extension (their .h and .cpp may use the store).
function(_pos_typed_settings_check name sources classes)
  set(_allowed "")
  foreach(c ${classes})
    set(_found FALSE)
    foreach(ext h cpp)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${c}.${ext})
        list(APPEND _allowed ${CMAKE_CURRENT_SOURCE_DIR}/${c}.${ext})
        set(_found TRUE)
      endif()
    endforeach()
    if(NOT _found)
      message(FATAL_ERROR "${name}: the allowed file ${c} has no ${c}.h or ${c}.cpp in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  string(REPLACE ";" "," _allowed "${_allowed}")
  _pos_source_check(${name} "${sources}" typed_settings CheckTypedSettings.cmake
                    "Checking that ${name} uses typed settings" "-DALLOWED=${_allowed}")
endfunction()

# No include loop among the files of `folder` under src/ (a header and its
# source file being one unit): checked before `target` compiles, and again
# whenever one of them changes (cmake/CheckIncludeLoops.cmake).
function(pos_no_include_loops target folder)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  _pos_source_check(${target} "${_files}" include_loops CheckIncludeLoops.cmake
                    "Checking that ${folder}/ has no include loop"
                    -DINCLUDE_ROOT=${PROJECT_SOURCE_DIR}/src -DFOLDER=${folder})
endfunction()

# One precompiled header per set, built once by its owner (the lowest library
# that uses it) and reused by the others: each one costs half a minute and
# 190 MB. GCC takes a precompiled header only when every macro defined where
# it was built is defined alike where it is used, so the owner is the library
# with the fewest Qt modules. The header is named in angle brackets so that the
# generated wrapper holds no absolute path and ccache hits from any folder.
function(_pos_precompiled_header name owner header)
  if(name STREQUAL owner)
    target_precompile_headers(${name} PRIVATE <${header}>)
  else()
    target_precompile_headers(${name} REUSE_FROM ${owner})
  endif()
endfunction()

# Unity batches: with POS_UNITY_BUILD on, a target's .cpp files compile in
# batches of POS_UNITY_BATCH, each batch one generated file that includes its
# sources by their path from the project root. A file's fixed cost (the Qt
# headers, the JSON and coroutine templates) then counts once a batch, about
# three times less compiler time for a clean build; an edit recompiles its
# whole batch, so the edit loop keeps it off. The batches are written only when
# their list changes and name no absolute path, so ccache hits from a clone in
# any folder (CMake's own unity files name absolute paths).
# A file that cannot share a batch sets the source property POS_UNITY_ALONE.
option(POS_UNITY_BUILD "Compile each target's files in batches (clean builds)" OFF)
set(POS_UNITY_BATCH 8 CACHE STRING "Files per unity batch")
# POS_BATCH_PCH: batches take the precompiled headers too. Cold, a batch
# spends a third of its time parsing the Qt, JSON and coroutine headers; read
# from the precompiled header it compiles about a fifth faster. Through ccache
# it does not pay: hashing the 180 MB header for each compile made a warm-cache
# hit take 2 s instead of a tenth of one. So it is on by default only when no
# compile cache is used (no ccache, or CCACHE_DISABLE set when configuring);
# CI turns it on (.ci/run).
set(_pos_batch_pch_default ON)
if(CCACHE_PROGRAM AND NOT DEFINED ENV{CCACHE_DISABLE})
  set(_pos_batch_pch_default OFF)
endif()
option(POS_BATCH_PCH "Unity batches use the precompiled headers (cold builds without a compile cache)"
       ${_pos_batch_pch_default})
if(POS_UNITY_BUILD AND NOT POS_BATCH_PCH)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

function(pos_unity_batches target)
  if(NOT POS_UNITY_BUILD)
    return()
  endif()
  get_target_property(_all ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_cpp "")
  foreach(src ${_all})
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${_dir}/${src}")
    endif()
    get_source_file_property(_alone ${src} TARGET_DIRECTORY ${target} POS_UNITY_ALONE)
    get_source_file_property(_generated ${src} TARGET_DIRECTORY ${target} GENERATED)
    if(_alone OR _generated OR NOT src MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue()
    endif()
    list(APPEND _cpp ${src})
  endforeach()
  list(SORT _cpp)
  list(LENGTH _cpp _count)
  if(_count LESS 2)
    return()
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(_batch 0)
  set(_in 0)
  set(_text "")
  set(_batches "")
  set(_folder "")
  foreach(src ${_cpp})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(_here ${_rel} DIRECTORY)
    # A batch holds one folder's files: names private to a file are unique
    # within its folder, not across folders.
    if(_in EQUAL POS_UNITY_BATCH OR (_in GREATER 0 AND NOT _here STREQUAL _folder))
      file(CONFIGURE OUTPUT ${_out}/batch_${_batch}.cpp CONTENT "${_text}")
      list(APPEND _batches ${_out}/batch_${_batch}.cpp)
      math(EXPR _batch "${_batch} + 1")
      set(_in 0)
      set(_text "")
    endif()
    set(_folder ${_here})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
  endforeach()
  if(_in GREATER 0)
    file(CONFIGURE OUTPUT ${_out}/batch_${_batch}.cpp CONTENT "${_text}")
    list(APPEND _batches ${_out}/batch_${_batch}.cpp)
  endif()
  set_source_files_properties(${_cpp} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${_batches})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # GCC takes an included .cpp for a header and warns of every anonymous type
  # held by a coroutine frame; a batch is not a header.
  set_source_files_properties(${_batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
endfunction()

# pos_library(<name> [WIDGET_FREE] [TYPED_SETTINGS [SETTINGS_CLASSES <files...>] [STORE_OWNERS <files...>]]
#             [EXCLUDE <sub-folders...>] [ALLOW <folders...>] DEPS <targets...>)
# One static library per folder under src/: every .cpp of the folder (and its
# sub-folders) is compiled in, so adding a file needs no CMake edit. A
# sub-folder that is a library of its own (a feature's model) is excluded.
# WIDGET_FREE marks a library without widgets (every library below look/, and
# the features' models): it gets the precompiled header without widgets, may
# not link Qt Widgets or Print Support, and the build fails when one of its
# files includes a widget header or a header of a folder at look/ or above
# other than its own and those under ALLOW (other widget-free models it builds on).
# TYPED_SETTINGS marks a library whose files may not include core/prefs_store.h
# nor name the store: they go through their area's settings classes. The
# library's own settings classes, listed under SETTINGS_CLASSES (path from its
# folder without the extension), are the files that may, with the STORE_OWNERS:
# the few files that keep the area's stored records (money lists, tickets,
# queues) and write a money step in one store batch.
function(pos_library name)
  cmake_parse_arguments(ARG "WIDGET_FREE;TYPED_SETTINGS" "" "DEPS;EXCLUDE;ALLOW;SETTINGS_CLASSES;STORE_OWNERS"
                        ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pos_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _qrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$|\\.h$")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER _sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # A folder whose code has not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_sources} ${_qrc})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_WIDGET_FREE)
    _pos_precompiled_header(${name} pos_platform pch_core.h)
    _pos_check_link_closure(${name} ${name})
    string(REPLACE ";" "," _allowed "${ARG_ALLOW}")
    _pos_widget_free_check(${name} "${_sources}" "${_allowed}")
  else()
    _pos_precompiled_header(${name} pos_platform_gui pch.h)
  endif()
  if(ARG_TYPED_SETTINGS)
    _pos_typed_settings_check(${name} "${_sources}" "${ARG_SETTINGS_CLASSES};${ARG_STORE_OWNERS}")
  elseif(ARG_SETTINGS_CLASSES OR ARG_STORE_OWNERS)
    message(FATAL_ERROR "${name}: SETTINGS_CLASSES and STORE_OWNERS go with TYPED_SETTINGS")
  endif()
  # Its folder's files include each other in no loop.
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  pos_no_include_loops(${name} ${_folder})
  pos_unity_batches(${name})
endfunction()

# pos_test_executable(<name> FOLDERS <tests sub-folders...> DEPS <targets...>)
# Several QtTest classes share one executable; ctest runs each class on its own.
function(pos_test_executable name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  set(_sources "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB_RECURSE _f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND _sources ${_f})
  endforeach()
  list(FILTER _sources INCLUDE REGEX "\\.cpp$|\\.h$")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE pos_test_support ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM pos_test_support)
  pos_unity_batches(${name})
  # Each test class becomes one ctest entry; the class list is read from the
  # sources so a new class needs no CMake edit.
  set(_classes "")
  foreach(src ${_sources})
    file(STRINGS ${src} _lines REGEX "^POS_TEST_CLASS\\(")
    foreach(line ${_lines})
      string(REGEX REPLACE "^POS_TEST_CLASS\\(([A-Za-z0-9_]+)\\).*" "\\1" _cls "${line}")
      list(APPEND _classes ${_cls})
    endforeach()
  endforeach()
  foreach(cls ${_classes})
    add_test(NAME ${cls} COMMAND ${name} ${cls})
    set_tests_properties(${cls} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;POS_TEST_HARNESS=1;QT_LOGGING_RULES=qt.qpa.*=false;POS_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
