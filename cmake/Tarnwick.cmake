# Helpers shared by every component, test and benchmark directory.

# Warnings stay on everywhere; only the developer and CI builds turn them into errors, so a
# user's build never stops on a warning that another compiler version invents.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)
set(TARNWICK_WARNINGS -Wall -Wextra)
if(TARNWICK_WERROR)
  list(APPEND TARNWICK_WARNINGS -Werror)
endif()
# Designated initialisers may leave members at their defaults on purpose.
list(APPEND TARNWICK_WARNINGS -Wno-missing-field-initializers)

# tarnwick_component(NAME SOURCES a.cpp ... DEPS target ...)
# One library per component; includes are rooted at src/.
function(tarnwick_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tarnwick_test(NAME SOURCES a.cpp ... DEPS target ... [LABELS l ...] [RESOURCE_LOCK r])
# A GoogleTest executable registered with CTest test by test.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main)
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# Adds every direct subdirectory of the current directory that has a CMakeLists.txt,
# so components and test folders join the build without editing a shared list.
function(tarnwick_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tarnwick_globbed_component(NAME DEPS target ...)
# A component built from every .cpp below its directory, so several people can add modules
# without touching one list. Any *.cmake file in the directory is included afterwards, for
# build-time generated sources or extra settings of the target.
function(tarnwick_globbed_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # Nothing written yet: a header-only target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  tarnwick_component(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT extras)
  foreach(extra IN LISTS extras)
    include(${extra})
  endforeach()
endfunction()

# tarnwick_globbed_test(NAME DEPS target ... [RESOURCE_LOCK r])
# One test executable from every .cpp below the current test directory.
function(tarnwick_globbed_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(ARG_RESOURCE_LOCK)
    tarnwick_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS} RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  else()
    tarnwick_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  endif()
endfunction()
