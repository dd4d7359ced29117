# The command table is checked in as data (generated/inventory.json) and turned into constant
# arrays at build time, together with the handler tables (generated/built_handlers.txt).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(inventory_script ${CMAKE_CURRENT_SOURCE_DIR}/generate_inventory.py)
set(inventory_records ${CMAKE_CURRENT_SOURCE_DIR}/generated/inventory.json)
set(inventory_handlers ${CMAKE_CURRENT_SOURCE_DIR}/generated/built_handlers.txt)
set(inventory_output ${CMAKE_CURRENT_BINARY_DIR}/generated/inventory_table.cpp)
add_custom_command(
  OUTPUT ${inventory_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${Python3_EXECUTABLE} ${inventory_script} --records ${inventory_records}
          --handlers ${inventory_handlers} --output ${inventory_output}
  DEPENDS ${inventory_script} ${inventory_records} ${inventory_handlers}
  COMMENT "Generating the tarn command table"
  VERBATIM)
target_sources(${name} PRIVATE ${inventory_output})
