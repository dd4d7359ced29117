# The TLS trust anchors of the relay connections are compiled in from Debian's copy of the public web roots
# (package ca-certificates), so the system trust store and SSL_CERT_FILE never widen them.
set(_tarnwick_roots_dir /usr/share/ca-certificates/mozilla)
file(GLOB _tarnwick_root_files CONFIGURE_DEPENDS ${_tarnwick_roots_dir}/*.crt)
if(NOT _tarnwick_root_files)
  message(FATAL_ERROR "no root certificates in ${_tarnwick_roots_dir}: install ca-certificates (scripts/setup)")
endif()
set(_tarnwick_roots_out ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_root_certificates.cpp)
add_custom_command(
  OUTPUT ${_tarnwick_roots_out}
  COMMAND ${CMAKE_COMMAND} -DROOTS_DIR=${_tarnwick_roots_dir} -DOUTPUT=${_tarnwick_roots_out}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/generate_builtin_roots.cmake
  DEPENDS ${_tarnwick_root_files} ${CMAKE_CURRENT_SOURCE_DIR}/tools/generate_builtin_roots.cmake
  COMMENT "Generating the built-in TLS root store"
  VERBATIM)
target_sources(tarnwick_core_net PRIVATE ${_tarnwick_roots_out})
