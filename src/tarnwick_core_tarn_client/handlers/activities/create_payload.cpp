/*
 * Turns the piped JSON object into a request body that holds only known top-level members.
 * build_create_payload parses the text, requires a title and an activity, copies the optional
 * members and passes each participant through checked_participant, which returns a rebuilt copy or
 * an error text. The first fault stops the work and is wrapped as the command's output, so no
 * partial body gets out. The segment-key check stands apart and only looks at text.
 */
#include "tarnwick_core_tarn_client/handlers/activities/create_payload.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// The refusal texts in checked_participant spell out these values by hand, so a change here must
// be made there too.
constexpr std::array<std::string_view, 2> kRoles = {"attendee", "mentioned"};
constexpr std::array<std::string_view, 5> kSources = {"other", "screen", "speaker_label", "transcript", "voice"};

// Needs digits at both positions, which the caller has to check first: "23" gives 2 * 10 + 3 = 23.
int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// The member's string trimmed of white space, or the empty text when it is not a string.
std::string trimmed_string(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !value->is_string()) return "";
  return std::string(tarnwick_core_support::trim_unicode_white_space(value->get_ref<const std::string&>()));
}

bool is_one_of(const JsonValue* value, std::span<const std::string_view> allowed) {
  return value != nullptr && value->is_string() &&
         std::ranges::find(allowed, value->get_ref<const std::string&>()) != allowed.end();
}

// How a refused role or source is quoted: the string, "None" for null, compact JSON for other
// values, and "null" when the member is missing.
std::string shown_value(const JsonValue* value) {
  if (value == nullptr) return "null";
  if (value->is_null()) return "None";
  if (value->is_string()) return value->get<std::string>();
  return kit::compact_json(*value);
}

// Checks one participant in a fixed order, name, role, source, confidence, context, so an element
// with several faults reports the earliest. The index i, counted from 0, appears in the text.
[[nodiscard]] std::expected<JsonValue, std::string> checked_participant(const JsonValue& element, std::size_t i) {
  if (!element.is_object()) return std::unexpected(fmt::format("Error: participation[{}] must be an object", i));
  const std::string name = trimmed_string(element, "name");
  if (name.empty()) return std::unexpected(fmt::format("Error: participation[{}] requires a non-empty string 'name'", i));
  const JsonValue* role = kit::member(element, "role");
  if (!is_one_of(role, kRoles)) {
    return std::unexpected(fmt::format(
        "Error: participation[{}] has invalid role '{}' (must be one of ['attendee', 'mentioned'])", i, shown_value(role)));
  }
  const JsonValue* source = kit::member(element, "source");
  if (!is_one_of(source, kSources)) {
    return std::unexpected(fmt::format("Error: participation[{}] has invalid source '{}' (must be one of ['other', "
                                       "'screen', 'speaker_label', 'transcript', 'voice'])",
                                       i, shown_value(source)));
  }
  const JsonValue* confidence = kit::member(element, "confidence");
  if (confidence == nullptr || !confidence->is_number()) {
    return std::unexpected(fmt::format("Error: participation[{}] 'confidence' must be a number", i));
  }
  const JsonValue* context = kit::member(element, "context");
  if (context == nullptr || !context->is_string()) {
    return std::unexpected(fmt::format("Error: participation[{}] 'context' must be a string", i));
  }
  // Participants travel by name; the server resolves them, so an entity id is not sent.
  JsonValue rebuilt = JsonValue::object();
  // Members not checked above are carried over as they are; of those kept, only the name changes,
  // to its trimmed form.
  for (auto it = element.begin(); it != element.end(); ++it) {
    if (it.key() == "entity_id") continue;
    rebuilt[it.key()] = it.key() == "name" ? JsonValue(name) : it.value();
  }
  return rebuilt;
}

}  // namespace

std::expected<JsonValue, CommandOutput> build_create_payload(std::string_view stdin_text, std::string_view source) {
  auto object = parse_stdin_object(stdin_text, /*allow_empty=*/false);
  if (!object) return std::unexpected(kit::error_output(object.error()));
  const std::string title = trimmed_string(*object, "title");
  if (title.empty()) return std::unexpected(kit::error_output("Error: title is required."));
  const std::string activity = trimmed_string(*object, "activity");
  if (activity.empty()) return std::unexpected(kit::error_output("Error: activity is required."));

  JsonValue body = JsonValue::object();
  body["title"] = title;
  body["activity"] = activity;
  body["source"] = source;
  // These are copied whatever their JSON type; a missing one stays out of the body.
  for (std::string_view key : {"description", "details"}) {
    if (const JsonValue* value = kit::member(*object, key)) body[std::string(key)] = *value;
  }
  // No participation member means no key in the body, while an empty array is sent as an empty
  // array.
  if (const JsonValue* participation = kit::member(*object, "participation")) {
    if (!participation->is_array()) return std::unexpected(kit::error_output("Error: participation must be an array"));
    JsonValue participants = JsonValue::array();
    for (std::size_t i = 0; i < participation->size(); ++i) {
      auto participant = checked_participant((*participation)[i], i);
      if (!participant) return std::unexpected(kit::error_output(participant.error()));
      participants.push_back(std::move(*participant));
    }
    body["participation"] = std::move(participants);
  }
  return body;
}

bool is_segment_key(std::string_view text) {
  const std::size_t underscore = text.find('_');
  // find gives the first underscore, so this also refuses text without one and guarantees the
  // seven characters that both substr calls rely on.
  if (underscore != 6) return false;
  const std::string_view time = text.substr(0, 6);
  const std::string_view length = text.substr(7);
  // This test must precede two_digits, whose arithmetic is only meaningful on digits.
  if (!tarnwick_core_support::ascii::all_digits(time) || !tarnwick_core_support::ascii::all_digits(length)) return false;
  // For "093000_300" the parts are 9, 30 and 0, so it passes; "240000_300" fails because 24 is not
  // below 24.
  return two_digits(time, 0) < 24 && two_digits(time, 2) < 60 && two_digits(time, 4) < 60;
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
