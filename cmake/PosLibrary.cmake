# pos_library(<name> [EXCLUDE <sub-folders...>] DEPS <targets...>)
# One static library per folder under src/: every .cpp of the folder (and its
# sub-folders) is compiled in, so adding a file needs no CMake edit. A
# sub-folder that is a library of its own (a feature's model) is excluded.
function(pos_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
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
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/pch.h)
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
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;POS_TEST_HARNESS=1;QT_LOGGING_RULES=qt.qpa.*=false"
      TIMEOUT 300)
  endforeach()
endfunction()
