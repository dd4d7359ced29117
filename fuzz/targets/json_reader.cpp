// Every JSON text from outside the process goes through the shared depth-limited reader (the
// strict one for link documents). Whatever either accepts must print and copy without running
// out of stack, and the two agree on what nests too deep.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tarnwick_core_support/json_reader.h"
#include "vorn_core/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string too_deep = tarnwick_core_support::json_reader::too_deep_text();
  const auto value = tarnwick_core_support::json_reader::parse_json_value(text);
  if (value) {
    const auto copy = *value;
    (void)copy.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  }
  const auto strict = vorn_core::strict_json::read(text);
  if (strict) {
    (void)strict->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (!value) std::abort();  // the strict reader never takes what the ordinary one refuses
  } else if (strict.error().message == too_deep && value) {
    std::abort();
  }
  return 0;
}
