# The retail font families, fetched from the npm registry into the build tree
# (never committed) before pos_look builds. The application looks for them in
# a "fonts/retail" folder beside or above its executable; without them it
# draws with the system fonts, so an offline build still succeeds.
set(POS_RETAIL_FONT_DIR ${CMAKE_BINARY_DIR}/fonts/retail)
add_custom_command(OUTPUT ${POS_RETAIL_FONT_DIR}/.fetched
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch_retail_fonts.sh ${POS_RETAIL_FONT_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/fetch_retail_fonts.sh
  COMMENT "Fetching the retail fonts"
  VERBATIM)
add_custom_target(retail_fonts DEPENDS ${POS_RETAIL_FONT_DIR}/.fetched)
# The files are read at run time: the programs wait for the fetch, the
# compiles do not (a slow registry held up every library above look/).
foreach(_dir src/app tests bench)
  get_property(_targets DIRECTORY ${PROJECT_SOURCE_DIR}/${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      add_dependencies(${_target} retail_fonts)
    endif()
  endforeach()
endforeach()
