// Secrets shown as presence only. Replies that describe API keys or credentials may carry the
// secret itself; a command prints whether each one is set, never its text, because a secret on
// a terminal or in a log cannot be taken back.
#pragma once

#include <span>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::kit {

// The member name under which replies carry a credential, at any depth.
inline constexpr std::string_view kCredentialMember = "credential";

// What stands where a secret the command sent would have been printed.
inline constexpr std::string_view kHiddenSecretText = "***";

// `value` with every string, at any depth, replaced by true when it is non-empty and false when
// it is empty, and every number by true: a secret may be written as digits. Objects and arrays
// keep their members and order; booleans and null stay.
JsonValue presence_only(const JsonValue& value);

// When `object` is an object holding `key`, that member becomes its presence_only form.
void mask_member(JsonValue& object, std::string_view key);

// Every member named `key`, at any depth (inside arrays too), becomes its presence_only form.
void mask_members_deep(JsonValue& value, std::string_view key);

// A value a command sent that the server may echo anywhere in its answer.
struct SentSecret {
  std::string_view value;  // empty: nothing was sent, nothing is hidden
  // Texts the user gave besides it (the key name, other options' values): where the value
  // appears inside one of them, it is that text and not the value, and stays.
  std::span<const std::string_view> kept = {};
};

// A part of the server's reply with every appearance of the sent value in its strings, numbers
// (as written) and member names replaced by kHiddenSecretText; also where the server wrote it in
// any single-level spelling, each character its own way (see EscapedSearch: percent- or
// form-encoded, JSON or HTML escaped). An appearance shorter than 8 bytes is hidden only where no
// letter or digit is glued to it. A number that held it becomes the string of its hidden text. A
// value of digits is also the number it reads as: a number equal to it, sign aside (a double
// rounded from it included), becomes kHiddenSecretText as a string, after a "-" when it is
// negative.
JsonValue hide_secret(const JsonValue& reply, const SentSecret& secret);

// The server's error with the sent value hidden in everything the server wrote (its message,
// reason code, detail and error object); the client's own texts (Transport, Timeout) stay. A
// message, reason code or detail the server sent as another value than a string has the value
// hidden inside it before it becomes its JSON text.
ZudevoError hide_secret(ZudevoError error, const SentSecret& secret);

// Pretty JSON, members in their order, non-ASCII escaped, with every member named
// kCredentialMember, at any depth, in its presence_only form: how modules whose replies may
// carry credentials print JSON.
CommandOutput credential_masked_output(const JsonValue& value);

}  // namespace tarnwick_core_tarn_client::kit
