# The transliteration and named-reference tables of entity slugs are generated from
# Debian's python3-unidecode data (a build dependency; no copy lives in the tree).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_path(TARNWICK_UNIDECODE_DATA_DIR NAMES x000.py x04e.py
  PATHS /usr/lib/python3/dist-packages/unidecode
  NO_DEFAULT_PATH REQUIRED)

set(_slug_tables_script ${CMAKE_CURRENT_LIST_DIR}/entity_slug_tables.py)
set(_slug_tables_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/entity_slug_tables.cpp)
file(GLOB _unidecode_blocks ${TARNWICK_UNIDECODE_DATA_DIR}/x*.py)
add_custom_command(
  OUTPUT ${_slug_tables_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${_slug_tables_script} ${TARNWICK_UNIDECODE_DATA_DIR} ${_slug_tables_cpp}
  DEPENDS ${_slug_tables_script} ${_unidecode_blocks}
  COMMENT "Generating entity slug tables from unidecode data"
  VERBATIM)
target_sources(tarnwick_core_indexer PRIVATE ${_slug_tables_cpp})
