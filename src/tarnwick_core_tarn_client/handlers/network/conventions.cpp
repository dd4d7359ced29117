/*
 * Turns server replies and errors into the pieces the link commands build on. fetch_devices copies
 * the reply's array into a vector the caller owns, str_field and device_label read members of its
 * entries, and new_device_fingerprints compares a later reading with an earlier one. A member of
 * the wrong type becomes an empty text, while a failed request stays an error for the caller to
 * print.
 */
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"

#include <algorithm>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::network {

CommandOutput request_error_output_with_stdout(std::string stdout_text, const ZudevoError& error) {
  CommandOutput output = kit::not_running_error_output(error);
  output.stdout_text = std::move(stdout_text);
  return output;
}

ZudevoError state_refusal_detail(ZudevoError error) {
  const auto* message = error.get_if<ZudevoError::Message>();
  // The detail is tested last because the code below dereferences it; the rewording works on a
  // copy, as `message` points into `error`.
  if (message == nullptr || message->reason_code != "invalid_operation_for_state" || !message->detail) return error;
  ZudevoError::Message reworded = *message;
  reworded.message = *message->detail;
  reworded.body = nullptr;
  return ZudevoError{std::move(reworded)};
}

std::string str_field(const JsonValue& item, std::string_view key) {
  const JsonValue* value = kit::member(item, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string device_label(const JsonValue& device) {
  for (std::string_view key : {"display_label", "device_label"}) {
    std::string label = str_field(device, key);
    if (!label.empty()) return label;
  }
  return {};
}

std::expected<std::vector<JsonValue>, ZudevoError> fetch_devices(HttpTransport& transport, kit::Route route) {
  auto reply = kit::zudevo_request(transport, std::move(route));
  if (!reply) return std::unexpected(std::move(reply.error()));
  const JsonValue* devices = kit::member(*reply, "devices");
  if (devices == nullptr || !devices->is_array()) return std::vector<JsonValue>{};
  return std::vector<JsonValue>(devices->begin(), devices->end());
}

std::string shell_quote(std::string_view word) {
  const auto plain = [](char c) {
    return tarnwick_core_support::ascii::is_alnum(c) || std::string_view("%+,-./:=_@").find(c) != std::string_view::npos;
  };
  // An empty word has to take the quoted branch: all_of accepts it, and it would vanish from the
  // command line instead of staying one argument, ''.
  if (!word.empty() && std::ranges::all_of(word, plain)) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Ends the quoted run, adds the quote inside double quotes and opens a new run: it's becomes
      // 'it'"'"'s'.
      quoted += "'\"'\"'";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<JsonValue> new_device_fingerprints(std::span<const JsonValue> devices,
                                               std::span<const std::string> baseline) {
  std::vector<JsonValue> fresh;
  for (const JsonValue& device : devices) {
    // A device without a fingerprint reads as "", so it counts as new unless the baseline holds ""
    // too.
    if (std::ranges::find(baseline, str_field(device, "fingerprint")) == baseline.end()) fresh.push_back(device);
  }
  return fresh;
}

}  // namespace tarnwick_core_tarn_client::handlers::network
