// The API-key commands an app keeps on the server (`keys set`, `keys clear`, `keys validate`):
// one implementation, each app giving its key table, how it stores a key and its texts; validation
// goes to the command's own route. A key's value goes to the server once, in the body of `keys set`; nothing reads one back.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::key_commands {

// A key name and the provider its validation is reported under ("plaud").
struct Key {
  std::string_view name;
  std::string_view provider;
};

struct KeyApp {
  std::span<const Key> keys;
  std::string_view keys_listed;    // the names as the refusal "Invalid env var: …" lists them
  // Stores `value` under the key `name` (clearing is storing "") by the command's `route`; the
  // reply decoded.
  std::expected<JsonValue, ZudevoError> (*store)(const CommandInvocation& invocation, kit::Route route,
                                                 const std::string& name, std::string value);
  CommandOutput (*set_error)(const ZudevoError& error);  // a failed `keys set`
  CommandOutput (*error)(const ZudevoError& error);      // every other failure
  // The printed "key_validation" from the validate reply's member (absent: nullptr).
  JsonValue (*validation)(const JsonValue* member);
  CommandOutput (*json_output)(const JsonValue& value);
};

// The apps that keep keys on the server, each defined beside its group's other commands. The
// records of their `keys set|clear|validate` name the handlers here (the table's `handler_group`);
// a command finds its app by its record.
extern const KeyApp kSettingsKeys;
extern const KeyApp kThinkingKeys;

// The handlers, declared with the command table's (generated/commands.h):
// `keys set ENV_VAR VALUE`: {"env_var", "set": true, "validation": the reply's key_validation[provider]};
// `keys clear ENV_VAR`: {"env_var", "cleared": true};
// `keys validate [--cache-result]`: {"key_validation"}.

}  // namespace tarnwick_core_tarn_client::handlers::key_commands
