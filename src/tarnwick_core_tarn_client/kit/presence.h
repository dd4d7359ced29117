// Secrets shown as presence only. Replies that describe API keys or credentials may carry the
// secret itself; a command prints whether each one is set, never its text, because a secret on
// a terminal or in a log cannot be taken back.
#pragma once

#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// The member name under which replies carry a credential, at any depth.
inline constexpr std::string_view kCredentialMember = "credential";

// What stands where a secret the command sent would have been printed.
inline constexpr std::string_view kHiddenSecretText = "***";

// `value` with every string, at any depth, replaced by true when it is non-empty and false when
// it is empty. Objects and arrays keep their members and order; booleans, numbers and null stay.
JsonValue presence_only(const JsonValue& value);

// When `object` is an object holding `key`, that member becomes its presence_only form.
void mask_member(JsonValue& object, std::string_view key);

// Every member named `key`, at any depth (inside arrays too), becomes its presence_only form.
void mask_members_deep(JsonValue& value, std::string_view key);

// `value` with every appearance of `secret` in its strings and member names replaced by
// kHiddenSecretText: a server may echo what it was sent anywhere in a reply. A secret shorter
// than 8 characters is hidden only where no letter or digit is glued to it; an empty secret
// hides nothing.
JsonValue hide_secret(const JsonValue& value, std::string_view secret);

// The same for every text of an output (error messages quote what the server said).
CommandOutput hide_secret(CommandOutput output, std::string_view secret);

// Pretty JSON, members in their order, non-ASCII escaped, with every member named
// kCredentialMember, at any depth, in its presence_only form: how modules whose replies may
// carry credentials print JSON.
CommandOutput credential_masked_output(const JsonValue& value);

}  // namespace tarnwick_core_tarn_client::kit
