// The journal entity mention index: the names that transcript sentences are searched for.
//
// Built from the journal-level entity files. Each entity offers the usable variants of its
// name and aliases; a variant two different entities share is dropped for good, so a
// mention is never attributed to the wrong entity.
#pragma once

#include <compare>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_error.h"
#include "tarnwick_core_indexer/edges/python_values.h"

namespace tarnwick_core_indexer::edges::speaker {

struct MentionCandidate {
  std::string entity_id;  // the entity's directory name
  std::string name;       // the entity's `name` member as written
  std::string pattern;    // the accepted variant

  bool operator==(const MentionCandidate&) const = default;
};

struct CandidateIndex {
  // casefold_name(pattern) → its candidate; one entry per key.
  std::map<std::string, MentionCandidate> by_key;
  // The candidates of by_key in candidate_order, each pattern as code points.
  std::vector<std::u32string> patterns;
  // First character of a pattern (ASCII capitals folded to small letters) → ascending
  // positions in `patterns`, so a scan tries only patterns that can start at a position,
  // already in the order they must be tried.
  std::map<char32_t, std::vector<std::size_t>> by_first_char;
  // The candidates themselves, parallel to `patterns`.
  std::vector<MentionCandidate> ordered;
};

// The key form of a name, character by character: ß and ẞ → "ss", ſ → "s", K (Kelvin)
// → "k", anything else its full lower-case mapping taken alone (İ → "i̇").
std::string casefold_name(std::string_view text);

// Longer patterns first, then by casefold_name, then by the raw text (both bytewise).
std::strong_ordering candidate_order(std::string_view a, std::string_view b);

// The index over (entity id, entity.json object) pairs, in load order.
CandidateIndex build_candidate_index(const std::vector<std::pair<std::string, Json>>& entities);

// Reads entities/<id>/entity.json under `journal` and builds the index. A journal
// without an entities directory gives the empty index.
[[nodiscard]] std::expected<CandidateIndex, EdgeError> load_journal_entities(const std::filesystem::path& journal);

// The variants one name offers, before the acceptance rules: the text outside brackets,
// then each comma-separated piece inside them, each stripped, empty ones dropped.
std::vector<std::string> name_variants(std::string_view name);

}  // namespace tarnwick_core_indexer::edges::speaker
