// What every `tarn call settings` command shares beyond the handler kit: the plain error texts,
// the configuration update and the API-key status. Every success but `zudevo status` prints
// pretty JSON with non-ASCII escaped.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/handlers/key_commands/key_commands.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::settings {

// The API keys the settings manage and report, with the provider each validates under; their
// values are never read out.
inline constexpr std::array<key_commands::Key, 1> kSupportedKeys = {{{"PLAUD_ACCESS_TOKEN", "plaud"}}};
inline constexpr std::string_view kSupportedKeysListed = "PLAUD_ACCESS_TOKEN";

// The command's POST (to the configuration) of {"section", "data" when given, "key" and "value"
// when a key is given}. Without a key the value is not sent.
[[nodiscard]] std::expected<JsonValue, ZudevoError> config_update(const CommandInvocation& invocation, kit::Route route,
                                                                  std::string_view section,
                                                                  std::optional<JsonValue> data,
                                                                  std::optional<std::string> key = std::nullopt,
                                                                  JsonValue value = nullptr);

// {name: whether the configuration's env holds a truthy value under it} for each supported key.
JsonValue key_status(const JsonValue& config);

// The command's GET printed as JSON (kit::credential_masked_output) after `shape` made the
// printed value from the reply.
CommandOutput shown(const CommandInvocation& invocation, kit::Route route, JsonValue (*shape)(const JsonValue& reply));

// A copy of reply[outer][inner] when both exist and the inner one is an object, else {}.
JsonValue nested_object(const JsonValue& reply, std::string_view outer, std::string_view inner);

}  // namespace tarnwick_core_tarn_client::handlers::settings
