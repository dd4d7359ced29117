// How `tarn import` reads the outcome of one journal call (the stage or the start): a JSON
// object, or one of the module's three failures.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "tarnwick_core_tarn_client/io_error.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::import {

struct ImportFailure {
  struct Unreachable {};  // the transport's own text is dropped
  struct Unreadable {};   // the reply could not be read, or is not a JSON object
  struct Failed {
    std::string message;
    std::optional<std::string> detail;
  };
  std::variant<Unreachable, Unreadable, Failed> kind;

  // A local file that could not be read: its I/O error's text, no detail.
  static ImportFailure read_failed(const IoError& error) { return {Failed{error.describe(), std::nullopt}}; }
};

// The reply object, or the failure the call's outcome stands for.
[[nodiscard]] std::expected<JsonValue, ImportFailure> read_import_reply(
    const std::expected<ZudevoResponse, ZudevoError>& outcome);

}  // namespace tarnwick_core_tarn_client::handlers::import
