# cmake -DROOTS_DIR=dir -DOUTPUT=file.cpp -P generate_builtin_roots.cmake
# Writes every PEM certificate of ROOTS_DIR, in file-name order, into a C++ table.
file(GLOB files ${ROOTS_DIR}/*.crt)
list(SORT files)
set(body "")
set(count 0)
foreach(f IN LISTS files)
  file(READ ${f} pem)
  string(FIND "${pem}" "-----BEGIN CERTIFICATE-----" begin)
  if(begin EQUAL -1)
    continue()
  endif()
  get_filename_component(name ${f} NAME)
  string(APPEND body "    // ${name}\n    R\"PEM(${pem})PEM\",\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no PEM certificates found in ${ROOTS_DIR}")
endif()
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from ${ROOTS_DIR}; do not edit.
#include <span>
#include <string_view>

namespace tarnwick_core_net::tls_roots {

std::span<const std::string_view> builtin_root_pems() {
  static constexpr std::string_view kRoots[] = {
${body}  };
  return kRoots;
}

}  // namespace tarnwick_core_net::tls_roots
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
