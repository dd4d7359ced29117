#include "tarnwick_core_tarn_client/kit/presence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_tarn_client/decode.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/escaped_search.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// A secret this long is hidden wherever it appears; a shorter one only where it stands as a word
// of its own, so that a one-letter value does not eat the letters of ordinary words.
constexpr std::size_t kHiddenInsideWordsFrom = 8;

// True when the appearance [begin, end) is short and glued to a letter or digit on a side where it
// begins or ends with one.
bool glued(std::string_view text, std::size_t begin, std::size_t end) {
  if (end - begin >= kHiddenInsideWordsFrom) return false;
  using tarnwick_core_support::ascii::is_alnum;
  const bool before = begin > 0 && is_alnum(text[begin]) && is_alnum(text[begin - 1]);
  const bool after = end < text.size() && is_alnum(text[end - 1]) && is_alnum(text[end]);
  return before || after;
}

// The secret, the search for it in any single-level spelling, and when it is all digits the number
// it reads as: a server that takes it for a number writes that number back, and past 19 digits or
// so only as a rounded double whose text no longer holds the secret but still shows most of its
// digits.
struct Hider {
  const SentSecret& secret;
  EscapedSearch search;
  std::optional<JsonValue> as_number{};

  explicit Hider(const SentSecret& sent) : secret(sent), search(sent.value) {
    std::string_view digits = sent.value;
    if (digits.empty() || !tarnwick_core_support::ascii::all_digits(digits)) return;
    // Leading zeros are not JSON; a server that made a number of the key dropped them.
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    as_number = parse_json_document(digits);
    if (as_number && !as_number->is_number()) as_number.reset();
  }

  // True when `number`, sign aside, is the secret's number: exactly for integers, and for a
  // double when it is the double the secret itself reads as.
  bool holds_secret(const JsonValue& number) const {
    if (!as_number) return false;
    if (number.is_number_float()) return std::fabs(number.get<double>()) == as_number->get<double>();
    if (!as_number->is_number_unsigned()) return false;
    const auto key = as_number->get<std::uint64_t>();
    if (number.is_number_unsigned()) return number.get<std::uint64_t>() == key;
    const auto negative = number.get<std::int64_t>();
    return negative < 0 && static_cast<std::uint64_t>(-(negative + 1)) + 1 == key;
  }
};

// True when the appearance [begin, end) lies inside an appearance of a longer text the user gave,
// so it is part of that text.
bool inside_kept(std::string_view text, std::size_t begin, std::size_t end, const SentSecret& secret) {
  for (const std::string_view kept : secret.kept) {
    if (kept.size() <= end - begin) continue;
    const std::size_t from = end > kept.size() ? end - kept.size() : 0;
    for (std::size_t k = text.find(kept, from); k != std::string_view::npos && k <= begin; k = text.find(kept, k + 1)) {
      if (k + kept.size() >= end) return true;
    }
  }
  return false;
}

// `text` with each appearance of the secret, in any of its spellings, that stands on its own
// replaced; nothing when there is none.
std::optional<std::string> hidden(std::string_view text, const Hider& hider) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (auto found = hider.search.find(text); found; found = hider.search.find(text, found->end)) {
    if (glued(text, found->begin, found->end) || inside_kept(text, found->begin, found->end, hider.secret)) {
      found->end = found->begin + 1;  // look again from the next byte
      continue;
    }
    if (!out) out.emplace();
    out->append(text.substr(copied, found->begin - copied));
    out->append(kHiddenSecretText);
    copied = found->end;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

std::string hidden_or_same(std::string text, const Hider& hider) {
  auto changed = hidden(text, hider);
  return changed ? std::move(*changed) : std::move(text);
}

bool negative(const JsonValue& number) {
  return number.is_number_float() ? number.get<double>() < 0 : !number.is_number_unsigned() && number.get<std::int64_t>() < 0;
}

// Values reach here from the depth-limited reader, so recursing once per level is bounded.
JsonValue hidden_value(const JsonValue& reply, const Hider& hider) {
  if (reply.is_string()) return hidden_or_same(reply.get<std::string>(), hider);
  if (reply.is_number()) {
    // The server may echo a value of digits as a number.
    auto changed = hidden(reply.dump(), hider);
    if (changed) return JsonValue(std::move(*changed));
    // A number that is the secret's value stands as the secret's own text would: hidden whole.
    if (hider.holds_secret(reply)) {
      return negative(reply) ? fmt::format("-{}", kHiddenSecretText) : std::string(kHiddenSecretText);
    }
    return reply;
  }
  if (reply.is_object()) {
    JsonValue out = JsonValue::object();
    auto& members = out.get_ref<JsonValue::object_t&>();
    const auto& given = reply.get_ref<const JsonValue::object_t&>();
    const bool names_hold_secret = std::ranges::any_of(
        given, [&](const auto& member) { return hidden(member.first, hider).has_value(); });
    if (!names_hold_secret) {
      // The names stay unique: append in order rather than search for each.
      members.reserve(given.size());
      for (const auto& [key, member] : given) members.emplace_back(key, hidden_value(member, hider));
      return out;
    }
    // Two names may become one once hidden; the later member then wins, as in any object.
    for (const auto& [key, member] : given) out[hidden_or_same(key, hider)] = hidden_value(member, hider);
    return out;
  }
  if (reply.is_array()) {
    JsonValue out = JsonValue::array();
    for (const JsonValue& element : reply) out.push_back(hidden_value(element, hider));
    return out;
  }
  return reply;
}

// One text of the server's error with the secret hidden. When the error object holds it as
// another value than a string, the secret is hidden inside that value before it is written as
// JSON: in JSON text a secret may stand escaped (a quote, a backslash, a control character) or
// rounded, where no search of the text finds it.
std::string hidden_member_text(const JsonValue& body, std::string_view name, std::string text, const Hider& hider) {
  if (body.is_object()) {
    const auto it = body.find(name);
    if (it != body.end() && !it->is_string()) return json_member_text(hidden_value(*it, hider));
  }
  return hidden_or_same(std::move(text), hider);
}

}  // namespace

JsonValue presence_only(const JsonValue& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_number()) return true;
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

JsonValue hide_secret(const JsonValue& reply, const SentSecret& secret) {
  if (secret.value.empty()) return reply;
  return hidden_value(reply, Hider(secret));
}

ZudevoError hide_secret(ZudevoError error, const SentSecret& secret) {
  auto* message = std::get_if<ZudevoError::Message>(&error.value);
  if (message == nullptr || secret.value.empty()) return error;
  const Hider hider(secret);
  const JsonValue& body = message->body;
  message->message = hidden_member_text(body, message_member(body), std::move(message->message), hider);
  if (message->reason_code) {
    message->reason_code = hidden_member_text(body, "reason_code", std::move(*message->reason_code), hider);
  }
  if (message->detail) message->detail = hidden_member_text(body, "detail", std::move(*message->detail), hider);
  message->body = hidden_value(body, hider);
  return error;
}

CommandOutput credential_masked_output(const JsonValue& value) {
  JsonValue shown = value;
  mask_members_deep(shown, kCredentialMember);
  return pretty_ascii_output(shown);
}

}  // namespace tarnwick_core_tarn_client::kit
