/*
 * Finds a header by a linear, case-sensitive search; the returned pointer refers into the caller's
 * list.
 */
#include "vorn_core/http_headers.h"

#include <algorithm>

namespace vorn_core::http {

const std::string* first_header(const Headers& headers, std::string_view name) {
  const auto it = std::ranges::find_if(headers, [name](const Header& h) { return h.first == name; });
  return it == headers.end() ? nullptr : &it->second;
}

}  // namespace vorn_core::http
