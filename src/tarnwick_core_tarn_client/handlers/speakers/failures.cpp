/*
 * Reduces a request error to text and then to a CommandOutput. The classifying functions ask the
 * error for its Message alternative, since a detail or a reason code is read from there alone;
 * other errors fall back to the standard text. has_reason does the matching and routed_error uses
 * it to pick between the detail and the standard output, so a command supplies just the codes
 * whose detail it wants shown.
 */
#include "tarnwick_core_tarn_client/handlers/speakers/failures.h"

#include <algorithm>

#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

std::string request_error_text(const ZudevoError& error) {
  return kit::request_error_text(error, kit::Unreachable::NotRunning);
}

std::string detail_or_message(const ZudevoError& error) {
  if (const auto* message = error.get_if<ZudevoError::Message>()) {
    return message->detail ? *message->detail : message->message;
  }
  return request_error_text(error);
}

CommandOutput detail_error_output(const ZudevoError& error) { return kit::error_output(detail_or_message(error)); }

CommandOutput request_error_output_keeping(const Lines& built, const ZudevoError& error) {
  return CommandOutput{
      .stdout_text = joined_lines(built), .stderr_text = request_error_text(error) + "\n", .exit_code = 1};
}

CommandOutput owner_centroid_error_output(const Lines& built, const ZudevoError& error) {
  return CommandOutput{
      .stdout_text = joined_lines(built), .stderr_text = "Error: " + detail_or_message(error) + "\n", .exit_code = 1};
}

bool has_reason(const ZudevoError& error, std::span<const std::string_view> codes) {
  const auto* message = error.get_if<ZudevoError::Message>();
  // A Message without a reason code matches no list, so routed_error gives it the standard output
  // even when it carries a detail.
  if (message == nullptr || !message->reason_code) return false;
  return std::ranges::find(codes, std::string_view(*message->reason_code)) != codes.end();
}

bool has_reason(const ZudevoError& error, std::initializer_list<std::string_view> codes) {
  return has_reason(error, std::span<const std::string_view>(codes.begin(), codes.size()));
}

CommandOutput routed_error(const ZudevoError& error, std::initializer_list<std::string_view> detail_codes) {
  return has_reason(error, detail_codes) ? detail_error_output(error) : kit::not_running_error_output(error);
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
