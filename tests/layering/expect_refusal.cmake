# cmake -DSOURCE_DIR=<repo>/src -DLINKS=<component_links.cmake> -DCHECK=<check_includes.cmake>
#       -DWORK_DIR=<scratch> -P expect_refusal.cmake
# The check must refuse a component's include of a header it reaches only through another
# component's links: the `tarn` front end links the link client, which links the link's I/O, yet
# the front end itself may not include the link's I/O. A copy of the front end passes the check as
# it is and fails it with that one include added.

cmake_minimum_required(VERSION 3.25)
set(copy ${WORK_DIR}/src/tarnwick_core_tarn/front_end.cpp)
file(REMOVE_RECURSE ${WORK_DIR})
file(READ ${SOURCE_DIR}/tarnwick_core_tarn/front_end.cpp original)

function(run_check result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/src -DLINKS=${LINKS} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

file(WRITE ${copy} "${original}")
run_check(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the front end as it is should pass the check:\n${output}")
endif()

set(forbidden "#include \"vorn_transport/journal_bridge.h\"")
file(WRITE ${copy} "${original}${forbidden}\n")
run_check(result output)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed an include of vorn_transport in the tarn front end")
endif()
string(FIND "${output}" "src/tarnwick_core_tarn/front_end.cpp: ${forbidden}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check failed without naming the front end's include:\n${output}")
endif()
message(STATUS "the front end's include of vorn_transport is refused")
