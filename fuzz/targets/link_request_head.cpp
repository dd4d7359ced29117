// Request heads come from any local client of the bridge; everything the bridge does with an
// accepted head runs here too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_core/bridge.h"
#include "vorn_core/bridge_rewrite.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_core::bridge;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_request_head(bytes);
  if (!parsed) return 0;
  const RequestHead& head = parsed->head;
  check(!head.method.empty() && !head.target.empty());
  const BridgeSettings settings{"__tarnwick_link_cap", "j_", "x-tarnwick-observer", "x-tarnwick-protocol-version"};
  (void)head.path();
  (void)head.cookie(settings.cap_cookie_name);
  (void)authorize(head, "0123456789abcdef", 7000, settings);
  (void)bootstrap_cap(head.target);
  const std::vector<std::string> allowed = {"accept"};
  (void)upstream_request_headers(head, settings, std::nullopt);
  (void)upstream_request_headers(head, settings, std::span<const std::string>(allowed));
  // The head's headers stand in for a response's: same shape, same guarantees.
  const std::vector<std::string> origins = {"https://home.example", "home.example:8443", head.target};
  (void)response_headers(head.headers, origins, "http://127.0.0.1:7000/", settings);
  for (const auto& [name, value] : head.headers) {
    (void)rewrite_redirect(value, origins, "http://127.0.0.1:7000");
    (void)rewrite_set_cookie(value, settings);
  }
  return 0;
}
