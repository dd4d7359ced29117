// What a relay answers: a control request's reply (parsed, judged complete, its token or refusal
// reason read) and a listen session's message announcing a tunnel.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tarnwick_core_vorn/relay_control.h"
#include "vorn_core/http.h"
#include "vorn_transport/relay_http.h"
#include "vorn_transport/relay_pairing.h"
#include "vorn_transport/relay_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto response = vorn_core::http::parse_response({reinterpret_cast<const std::byte*>(data), size})) {
    (void)vorn_transport::relay_http::response_is_complete(*response);
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
    (void)vorn_transport::relay_pairing::device_token_of(body);
    (void)vorn_transport::relay_token::expired_reason(body);
  }
  if (const auto token = vorn_transport::relay_pairing::device_token_of(text)) {
    if (token->size() > size) std::abort();
  }
  (void)vorn_transport::relay_token::expired_reason(text);
  // A string id is the relay's text unchanged, so only emptiness is wrong here.
  if (const auto id = tarnwick_core_vorn::relay_control::announced_tunnel_id(text)) {
    if (id->empty()) std::abort();
  }
  return 0;
}
