/*
 * Appends the closing sections of a summary to the caller's `lines`, reading counts and errors out
 * of a server reply. The render functions add to the end and share no state, so the order of the
 * calls is the order of the output. An absent or empty speaker or error section adds nothing, not
 * even its separating empty line. Ranking is left to members_by_count, which does not cut its
 * result, so each caller applies its own limit.
 */
#include "tarnwick_core_tarn_client/handlers/speakers/count_sections.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {
namespace {

constexpr std::size_t kSpeakerCountsShown = 15;

}  // namespace

std::vector<std::pair<std::string_view, const JsonValue*>> members_by_count(const JsonValue* object) {
  std::vector<std::pair<std::string_view, const JsonValue*>> members;
  if (object == nullptr || !object->is_object()) return members;
  // Borrows from `object`: the value pointers refer to its elements, so it must outlive the
  // result.
  for (auto it = object->begin(); it != object->end(); ++it) members.emplace_back(it.key(), &it.value());
  std::ranges::stable_sort(members, [](const auto& a, const auto& b) {
    const auto left = json_i64(a.second);
    const auto right = json_i64(b.second);
    // Two counts that are not integers must compare as equal here, or the sort would lack a strict
    // weak order. Counts 2, "x", 5 come out as 5, 2, "x".
    if (!right) return left.has_value();
    return left && *left > *right;
  });
  return members;
}

void render_speaker_counts(Lines& lines, const JsonValue* value, std::string_view title) {
  if (value == nullptr || !value->is_object() || value->empty()) return;
  lines.emplace_back();
  lines.emplace_back(title);
  const auto members = members_by_count(value);
  for (std::size_t i = 0; i < members.size() && i < kSpeakerCountsShown; ++i) {
    lines.push_back(fmt::format("  {}: {}", members[i].first, kit::value_text_json_bools(members[i].second)));
  }
}

void render_error_list(Lines& lines, const JsonValue* value) {
  if (value == nullptr || !value->is_array() || value->empty()) return;
  lines.emplace_back();
  lines.push_back(fmt::format("Errors ({}):", value->size()));
  for (const JsonValue& element : *value) lines.push_back("  " + kit::value_text_json_bools(&element));
}

void render_embedding_counts(Lines& lines, const JsonValue& reply, std::string_view title) {
  lines.push_back("Embeddings saved: " + field_text(reply, "embeddings_saved"));
  lines.push_back("Embeddings skipped (owner): " + field_text(reply, "embeddings_skipped_owner"));
  lines.push_back("Embeddings skipped (duplicate): " + field_text(reply, "embeddings_skipped_duplicate"));
  render_speaker_counts(lines, kit::member(reply, "speakers_found"), title);
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
