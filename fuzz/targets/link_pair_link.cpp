// Pair links arrive as text typed or pasted by a person; the blob inside came from a home.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vorn_core/crockford.h"
#include "vorn_core/pairlink.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_link(const vorn_core::pairlink::PairLink& link) {
  if (const auto* lan = std::get_if<vorn_core::pairlink::Lan>(&link)) {
    check(!lan->endpoints.empty() && lan->endpoints.size() <= 4);
    check(lan->pin_prefix_hex.size() == 32);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto link = vorn_core::pairlink::parse(text)) check_link(*link);
  if (const auto link = vorn_core::pairlink::parse_blob({data, size})) check_link(*link);
  if (const auto bytes = vorn_core::crockford::decode(text)) check(bytes->size() <= size * 5 / 8);
  return 0;
}
