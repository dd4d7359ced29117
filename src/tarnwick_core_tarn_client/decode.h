// The one place where a journal server reply becomes a JSON value or a request error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client {

// A 2xx reply gives its JSON document (any kind) or ReadResponse; any other status gives
// Message when the body is an object with "error" or "reason_code", else UnreadableError.
// Invalid UTF-8 is replaced, Unicode white space around the document is ignored. An answer whose
// value does not fit in the memory left gives OutOfMemory, whatever the status.
[[nodiscard]] std::expected<JsonValue, ZudevoError> decode_response(const ZudevoResponse& response);

// The member of an error reply's body whose text is the error's message: "error" when the body
// is an object holding one, else "reason_code".
std::string_view message_member(const JsonValue& body);

// A member's text inside an error object: a string as it is, anything else (null included)
// as compact JSON.
std::string json_member_text(const JsonValue& value);

}  // namespace tarnwick_core_tarn_client
