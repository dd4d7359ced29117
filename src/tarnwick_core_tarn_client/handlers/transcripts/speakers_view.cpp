/*
 * Reshapes the reply about one segment into a result object of fixed shape, then renders that
 * object as text. Audio chunks become sentences in the reply's order, with some members renamed
 * and gaps filled, so each sentence has the same seven keys. The text step relies on that shape
 * and reads the top-level keys without testing for them, so it must be given an object that
 * speakers_result built.
 */
#include "tarnwick_core_tarn_client/handlers/transcripts/speakers_view.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/transcripts/conventions.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
namespace {

// An absent member becomes an explicit null, which keeps the key in the result.
JsonValue member_or_null(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr ? *value : JsonValue(nullptr);
}

// Only a JSON true counts: 1, "true" and a missing member are all false.
bool is_true(const JsonValue* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

std::string string_or(const JsonValue* value, std::string_view fallback) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

// The speaker's name and confidence state as a sentence line shows them.
std::pair<std::string, std::string> speaker_name_and_state(const JsonValue* speaker) {
  // Looked up before the null test below, so kit::member has to accept a missing or null speaker.
  const JsonValue* state = kit::member(speaker, "confidence_state");
  if (speaker == nullptr || speaker->is_null() || (state != nullptr && *state == "unknown")) {
    return {"unknown voice", "unknown"};
  }
  const JsonValue* name = kit::member(speaker, "name");
  // The first member present wins, whatever its type: a numeric `name` shows as "unknown voice"
  // even when there is an `entity_id`.
  if (name == nullptr) name = kit::member(speaker, "entity_id");
  // `confidence` is read only when there is no confidence_state. If it says "unknown", the name is
  // still shown, unlike the case above.
  if (state == nullptr) state = kit::member(speaker, "confidence");
  return {string_or(name, "unknown voice"), string_or(state, "unknown")};
}

}  // namespace

JsonValue speakers_result(std::string_view day, std::string_view stream, std::string_view segment,
                          const JsonValue& reply) {
  JsonValue sentences = JsonValue::array();
  for (const JsonValue& chunk : array_member(reply, "chunks")) {
    const JsonValue* type = kit::member(chunk, "type");
    // Other chunks are dropped, so `sentences` can be empty although the reply has chunks. A
    // `type` that is not a string simply compares unequal.
    if (type == nullptr || *type != "audio") continue;
    JsonValue sentence = JsonValue::object();
    sentence["sentence_id"] = member_or_null(chunk, "sentence_id");
    sentence["speaker_source"] = member_or_null(chunk, "speaker_source");
    sentence["time"] = kit::value_text(kit::member(chunk, "time"));
    sentence["text"] = kit::value_text(kit::member(chunk, "markdown"));
    sentence["has_embedding"] = is_true(kit::member(chunk, "has_embedding"));
    sentence["actionable"] = is_true(kit::member(chunk, "speaker_actionable"));
    // The label is copied whole, because speaker_name_and_state later picks from several of its
    // members.
    sentence["speaker"] = member_or_null(chunk, "speaker_label");
    sentences.push_back(std::move(sentence));
  }
  const JsonValue* labels = kit::member(reply, "speaker_labels");
  JsonValue result = JsonValue::object();
  result["day"] = day;
  result["stream"] = stream;
  result["segment_key"] = segment;
  // Missing or null labels become {}; a value of another type passes through as it is.
  result["speaker_labels"] = labels != nullptr && !labels->is_null() ? *labels : JsonValue::object();
  result["sentences"] = std::move(sentences);
  return result;
}

std::vector<std::string> speakers_lines(const JsonValue& result) {
  // operator[] on a const object does not check for a missing key, so these keys must exist, and
  // the conversion throws unless they hold strings.
  const std::string day = result["day"], stream = result["stream"], segment = result["segment_key"];
  std::vector<std::string> lines = {fmt::format("Speakers for {}/{}/{}:", day, stream, segment)};
  const JsonValue& sentences = result["sentences"];
  for (const JsonValue& sentence : sentences) {
    const auto [name, state] = speaker_name_and_state(kit::member(sentence, "speaker"));
    // An actionable sentence with a null speaker reads "  * #3 SOURCE TIME unknown voice [unknown]
    // TEXT".
    lines.push_back(fmt::format("  {} #{} {} {} {} [{}] {}", is_true(kit::member(sentence, "actionable")) ? "*" : "-",
                                kit::value_text(kit::member(sentence, "sentence_id")),
                                kit::value_text(kit::member(sentence, "speaker_source")),
                                kit::value_text(kit::member(sentence, "time")), name, state,
                                kit::value_text(kit::member(sentence, "text"))));
  }
  if (sentences.empty()) lines.emplace_back("  (none)");
  // The legend for the two marks follows even an empty list.
  lines.emplace_back("");
  lines.emplace_back("* actionable: tarn call speakers correct <day> <stream> <segment> <source> <sentence-id> <new-speaker>");
  lines.emplace_back("- not actionable: tarn call speakers tag-owner <day> <stream> <segment> <source> <sentence-id>");
  return lines;
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
