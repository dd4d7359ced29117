#include "tarnwick_core_tarn_client/decode.h"

#include <new>
#include <optional>

#include "tarnwick_core_support/json_reader.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_tarn_client {
namespace {

// The body's one document, or nothing when it holds none. A journal's answer is valid UTF-8 and
// is read where it lies; only an answer that is not is copied, with its bad bytes replaced. An
// answer whose copy or value does not fit in the memory left is OutOfMemory.
[[nodiscard]] std::expected<std::optional<JsonValue>, ZudevoError> parse_document(const std::string& body) {
  std::string repaired;
  std::string_view text = body;
  if (!tarnwick_core_support::utf8::is_valid(body)) {
    try {
      repaired = tarnwick_core_support::utf8::to_lossy(body);
    } catch (const std::bad_alloc&) {
      return std::unexpected(ZudevoError{ZudevoError::OutOfMemory{}});
    }
    text = repaired;
  }
  const std::string_view trimmed = tarnwick_core_support::trim_unicode_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  auto value = read_json_document(trimmed);
  if (value) return std::optional<JsonValue>(std::move(*value));
  if (value.error() == tarnwick_core_support::json_reader::out_of_memory_text()) {
    return std::unexpected(ZudevoError{ZudevoError::OutOfMemory{}});
  }
  return std::nullopt;  // the parser's message is not shown
}

std::optional<std::string> member_text(const JsonValue& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return json_member_text(*it);
}

}  // namespace

std::string_view message_member(const JsonValue& body) {
  return body.is_object() && body.contains("error") ? "error" : "reason_code";
}

std::string json_member_text(const JsonValue& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

std::expected<JsonValue, ZudevoError> decode_response(const ZudevoResponse& response) {
  auto document = parse_document(response.body);
  if (!document) return std::unexpected(std::move(document.error()));
  std::optional<JsonValue>& parsed = *document;
  if (response.status >= 200 && response.status <= 299) {
    if (!parsed) return std::unexpected(ZudevoError{ZudevoError::ReadResponse{response.status}});
    return std::move(*parsed);
  }
  const bool usable = parsed && parsed->is_object() && (parsed->contains("error") || parsed->contains("reason_code"));
  if (!usable) return std::unexpected(ZudevoError{ZudevoError::UnreadableError{response.status}});

  // A usable body holds the message member, so its text is there.
  std::string text = *member_text(*parsed, message_member(*parsed));
  ZudevoError::Message message{
      .message = std::move(text),
      .reason_code = member_text(*parsed, "reason_code"),
      .detail = member_text(*parsed, "detail"),
      .body = std::move(*parsed),
      .status = response.status,
  };
  return std::unexpected(ZudevoError{std::move(message)});
}

}  // namespace tarnwick_core_tarn_client
