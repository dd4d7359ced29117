/*
 * Turns the outcome of one journal call into a JSON object or an ImportFailure. A call that failed
 * and a reply that decode_response rejects go through the same mapping, failure_of, so one kind of
 * error gives one failure wherever it arose. A reply that decodes to an array, a string or another
 * non-object counts as Unreadable, so a caller that gets a value holds an object.
 */
#include "tarnwick_core_tarn_client/handlers/import/import_reply.h"

#include "tarnwick_core_tarn_client/decode.h"
#include "tarnwick_core_tarn_client/kit/errors.h"

namespace tarnwick_core_tarn_client::handlers::import {
namespace {

ImportFailure failure_of(const ZudevoError& error) {
  if (error.is<ZudevoError::Transport>()) return {ImportFailure::Unreachable{}};
  if (const auto* timeout = error.get_if<ZudevoError::Timeout>()) {
    return {ImportFailure::Failed{std::string(kit::kTimeoutText), timeout->text}};
  }
  if (error.is<ZudevoError::AnswerTooLarge>()) return {ImportFailure::Failed{kit::answer_too_large_text(), std::nullopt}};
  if (error.is<ZudevoError::MalformedAnswer>()) {
    return {ImportFailure::Failed{std::string(kit::kMalformedAnswerText), std::nullopt}};
  }
  if (error.is<ZudevoError::OutOfMemory>()) {
    return {ImportFailure::Failed{std::string(kit::kAnswerOutOfMemoryText), std::nullopt}};
  }
  if (error.is<ZudevoError::ReadResponse>()) return {ImportFailure::Unreadable{}};
  if (error.is<ZudevoError::UnreadableError>()) {
    return {ImportFailure::Failed{std::string(kit::kUnreadableErrorText), std::nullopt}};
  }
  // The branches above have returned for the other kinds, so the error is taken to be a Message
  // here. get_if gives null for any other alternative, so a kind added to ZudevoError needs its
  // own branch before this dereference.
  const auto& message = *error.get_if<ZudevoError::Message>();  // the reason code is not used
  return {ImportFailure::Failed{message.message, message.detail}};
}

}  // namespace

std::expected<JsonValue, ImportFailure> read_import_reply(
    const std::expected<ZudevoResponse, ZudevoError>& outcome) {
  if (!outcome) return std::unexpected(failure_of(outcome.error()));
  auto decoded = decode_response(*outcome);
  if (!decoded) return std::unexpected(failure_of(decoded.error()));
  if (!decoded->is_object()) return std::unexpected(ImportFailure{ImportFailure::Unreadable{}});
  return std::move(*decoded);
}

}  // namespace tarnwick_core_tarn_client::handlers::import
