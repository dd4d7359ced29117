# The command table is checked in as data (command_table/commands.json) and turned at build time
# into a header (every handler's declaration, parameter tables and, for the commands read the
# classic way, usage and help texts) and a source of the constant records, each holding its
# handler. The header is reached as "tarnwick_core_tarn_client/generated/commands.h".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(table_script ${CMAKE_CURRENT_SOURCE_DIR}/command_table/generate.py)
set(table_layout_script ${CMAKE_CURRENT_SOURCE_DIR}/command_table/classic_help.py)
set(table_records ${CMAKE_CURRENT_SOURCE_DIR}/command_table/commands.json)
set(table_include ${CMAKE_CURRENT_BINARY_DIR}/include)
set(table_header ${table_include}/tarnwick_core_tarn_client/generated/commands.h)
set(table_output ${CMAKE_CURRENT_BINARY_DIR}/generated/command_table.cpp)
add_custom_command(
  OUTPUT ${table_output} ${table_header}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E make_directory ${table_include}/tarnwick_core_tarn_client/generated
  COMMAND ${Python3_EXECUTABLE} ${table_script} --records ${table_records}
          --header ${table_header} --output ${table_output}
  DEPENDS ${table_script} ${table_layout_script} ${table_records}
  COMMENT "Generating the tarn command table"
  VERBATIM)
target_sources(${name} PRIVATE ${table_output} ${table_header})
target_include_directories(${name} PUBLIC ${table_include})
