// The count and error sections several speakers summaries end with.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

// The members of an object ordered by their count, largest first: counts that are JSON
// integers within the signed 64-bit range by value, every other count after them; equal
// counts keep the server's order. Not an object: nothing.
std::vector<std::pair<std::string_view, const JsonValue*>> members_by_count(const JsonValue* object);

// A non-empty object: an empty line, `title`, then "  {key}: {count}" for the first 15
// members by count. Anything else: nothing.
void render_speaker_counts(Lines& lines, const JsonValue* value, std::string_view title);

// The embedding summary of the voiceprint seeding jobs: saved and skipped (owner, duplicate)
// embeddings, then render_speaker_counts of "speakers_found" under `title`.
void render_embedding_counts(Lines& lines, const JsonValue& reply, std::string_view title);

// A non-empty array: an empty line, "Errors ({n}):", then "  {element}" for every element.
void render_error_list(Lines& lines, const JsonValue* value);

}  // namespace tarnwick_core_tarn_client::handlers::speakers
