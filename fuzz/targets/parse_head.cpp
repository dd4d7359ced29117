// Parses arbitrary bytes as a response head and as a whole response.
#include <cstdlib>

#include "vorn_core/http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core;
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  if (const auto head = http::parse_head(input)) {
    for (const auto& [name, value] : head->headers) {
      for (const char c : name) {
        if (c >= 'A' && c <= 'Z') std::abort();  // names are stored lower-case
      }
    }
  }
  if (const auto response = http::parse_response(input)) {
    if (response->body.size() > size) std::abort();
  }
  return 0;
}
