// A journal server's reply, status and body, becomes a JSON value or a request error. The first
// two bytes are the status; the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarnwick_core_tarn_client/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick_core_tarn_client;
  if (size < 2) return 0;
  ZudevoResponse response;
  response.status = static_cast<std::uint16_t>((data[0] << 8 | data[1]) % 600);
  response.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto decoded = decode_response(response);
  if (decoded) {
    (void)json_member_text(*decoded);
  } else {
    (void)decoded.error().describe();
  }
  return 0;
}
