# cmake -DSOURCE_DIR=<repo>/src -DLINKS=<build>/tests/layering/component_links.cmake -P check_includes.cmake
# Fails, listing each offending file and line, when a component's source includes a header of a
# component that its target does not link directly (a link through another component does not
# count).

cmake_minimum_required(VERSION 3.25)
include(${LINKS})
list(LENGTH tarnwick_components component_count)
if(component_count EQUAL 0)
  message(FATAL_ERROR "no components found in ${LINKS}")
endif()

set(failures "")
set(checked 0)
foreach(component IN LISTS tarnwick_components)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${component}/*.h ${SOURCE_DIR}/${component}/*.hpp
       ${SOURCE_DIR}/${component}/*.cpp ${SOURCE_DIR}/${component}/*.inc)
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
      if(NOT included IN_LIST tarnwick_components OR included STREQUAL component)
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      if(NOT included IN_LIST tarnwick_links_${component})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        list(APPEND failures "src/${shown}: ${line} (${component} does not list ${included} among its links)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no include of another component found under ${SOURCE_DIR}")
endif()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes of components the including component's target does not link directly:\n  ${text}")
endif()
message(STATUS "${checked} includes across ${component_count} components follow the target links")
