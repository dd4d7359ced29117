#include "tarnwick_core_tarn_client/kit/presence.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// A secret this long is hidden wherever it appears; a shorter one only where it stands as a word
// of its own, so that a one-letter value does not eat the letters of ordinary words.
constexpr std::size_t kHiddenInsideWordsFrom = 8;

bool glued(std::string_view text, std::size_t at, std::string_view secret) {
  if (secret.size() >= kHiddenInsideWordsFrom) return false;
  using tarnwick_core_support::ascii::is_alnum;
  const bool before = at > 0 && is_alnum(secret.front()) && is_alnum(text[at - 1]);
  const std::size_t end = at + secret.size();
  const bool after = end < text.size() && is_alnum(secret.back()) && is_alnum(text[end]);
  return before || after;
}

// Values reach here from the depth-limited reader, so recursing once per level is bounded.
std::string hidden(std::string text, std::string_view secret) {
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    if (glued(text, at, secret)) {
      ++at;
      continue;
    }
    text.replace(at, secret.size(), kHiddenSecretText);
    at += kHiddenSecretText.size();
  }
  return text;
}

}  // namespace

JsonValue presence_only(const JsonValue& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_object()) {
    JsonValue out = JsonValue::object();
    // The keys are unique already: append in order rather than search for each.
    auto& members = out.get_ref<JsonValue::object_t&>();
    members.reserve(value.size());
    for (const auto& [key, member] : value.items()) members.emplace_back(key, presence_only(member));
    return out;
  }
  if (value.is_array()) {
    JsonValue out = JsonValue::array();
    for (const JsonValue& element : value) out.push_back(presence_only(element));
    return out;
  }
  return value;
}

void mask_member(JsonValue& object, std::string_view key) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it != object.end()) *it = presence_only(*it);
}

void mask_members_deep(JsonValue& value, std::string_view key) {
  if (value.is_object()) {
    for (auto& [name, member] : value.get_ref<JsonValue::object_t&>()) {
      if (name == key) {
        member = presence_only(member);
      } else {
        mask_members_deep(member, key);
      }
    }
  } else if (value.is_array()) {
    for (JsonValue& element : value) mask_members_deep(element, key);
  }
}

JsonValue hide_secret(const JsonValue& value, std::string_view secret) {
  if (secret.empty()) return value;
  if (value.is_string()) return hidden(value.get<std::string>(), secret);
  if (value.is_object()) {
    JsonValue out = JsonValue::object();
    auto& members = out.get_ref<JsonValue::object_t&>();
    const auto& given = value.get_ref<const JsonValue::object_t&>();
    const bool names_hold_secret = std::ranges::any_of(
        given, [&](const auto& member) { return member.first.find(secret) != std::string::npos; });
    if (!names_hold_secret) {
      // The names stay unique: append in order rather than search for each.
      members.reserve(given.size());
      for (const auto& [key, member] : given) members.emplace_back(key, hide_secret(member, secret));
      return out;
    }
    // Two names may become one once hidden; the later member then wins, as in any object.
    for (const auto& [key, member] : given) out[hidden(key, secret)] = hide_secret(member, secret);
    return out;
  }
  if (value.is_array()) {
    JsonValue out = JsonValue::array();
    for (const JsonValue& element : value) out.push_back(hide_secret(element, secret));
    return out;
  }
  return value;
}

CommandOutput hide_secret(CommandOutput output, std::string_view secret) {
  if (secret.empty()) return output;
  output.stdout_text = hidden(std::move(output.stdout_text), secret);
  output.stderr_text = hidden(std::move(output.stderr_text), secret);
  return output;
}

CommandOutput credential_masked_output(const JsonValue& value) {
  JsonValue shown = value;
  mask_members_deep(shown, kCredentialMember);
  return pretty_ascii_output(shown);
}

}  // namespace tarnwick_core_tarn_client::kit
