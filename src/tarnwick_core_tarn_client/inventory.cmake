# The command table is checked in as data (generated/inventory.json) and turned at build time into
# a header (every handler's declaration, parameter tables and, for the commands read the classic
# way, usage and help texts) and a source of the constant records,
# each holding its handler. The header is reached as
# "tarnwick_core_tarn_client/generated/commands.h".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(inventory_script ${CMAKE_CURRENT_SOURCE_DIR}/generate_inventory.py)
set(inventory_layout_script ${CMAKE_CURRENT_SOURCE_DIR}/classic_help.py)
set(inventory_records ${CMAKE_CURRENT_SOURCE_DIR}/generated/inventory.json)
set(inventory_include ${CMAKE_CURRENT_BINARY_DIR}/include)
set(inventory_header ${inventory_include}/tarnwick_core_tarn_client/generated/commands.h)
set(inventory_output ${CMAKE_CURRENT_BINARY_DIR}/generated/inventory_table.cpp)
add_custom_command(
  OUTPUT ${inventory_output} ${inventory_header}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E make_directory ${inventory_include}/tarnwick_core_tarn_client/generated
  COMMAND ${Python3_EXECUTABLE} ${inventory_script} --records ${inventory_records}
          --header ${inventory_header} --output ${inventory_output}
  DEPENDS ${inventory_script} ${inventory_layout_script} ${inventory_records}
  COMMENT "Generating the tarn command table"
  VERBATIM)
target_sources(${name} PRIVATE ${inventory_output} ${inventory_header})
target_include_directories(${name} PUBLIC ${inventory_include})
