// Which known entity a name met in a journal file refers to.
//
// Eight tiers, from exact equality to fuzzy similarity; the first tier that yields a
// candidate decides. Tiers 5-7 accept only an unambiguous answer, so a name that could
// mean two entities falls through or stays unmatched rather than being attached wrongly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick_core_indexer::entity_name_matcher {

struct EntityNameCandidate {
  std::string name;                 // empty: the candidate takes no part in matching
  std::vector<std::string> aka;     // empty entries ignored
  std::vector<std::string> emails;  // empty entries ignored
  std::optional<std::string> id;    // an empty id counts as absent

  bool operator==(const EntityNameCandidate&) const = default;
};

struct EntityMatch {
  std::size_t position;  // index into the candidate list
  int tier;              // 1 (exact) to 8 (fuzzy)

  bool operator==(const EntityMatch&) const = default;
};

// The lookup tables over one candidate list. They depend on the list alone, so a caller
// that matches many names against the same list builds them once (see EdgeResolver).
// Every position refers to the list the tables were built from.
class MatchTables {
 public:
  explicit MatchTables(const std::vector<EntityNameCandidate>& candidates);

  // One fuzzy choice: a name or alias in order of first appearance, with the last
  // candidate that offered it.
  struct FuzzyChoice {
    std::u32string sort_key;  // token_sort_key of the text, as code points
    std::size_t position;
  };
  // What tiers 5-7 need of one candidate with a non-empty name.
  struct NamedCandidate {
    std::size_t position;
    std::vector<std::string> distinct_tokens;  // of lower(name), sorted, unique
    std::vector<std::string> sorted_tokens;    // of lower(name), sorted, duplicates kept
  };

  std::size_t candidate_count() const { return candidate_count_; }
  const std::unordered_map<std::string, std::size_t>& exact() const { return exact_; }
  const std::unordered_map<std::string, std::size_t>& case_insensitive() const { return case_insensitive_; }
  const std::unordered_map<std::string, std::size_t>& email() const { return email_; }
  const std::unordered_map<std::string, std::size_t>& id() const { return id_; }
  const std::unordered_map<std::string, std::vector<std::size_t>>& first_name() const { return first_name_; }
  const std::vector<FuzzyChoice>& fuzzy_choices() const { return fuzzy_choices_; }
  const std::vector<NamedCandidate>& named() const { return named_; }
  // Number of whitespace tokens of the name of the candidate at `position`.
  std::size_t name_token_count(std::size_t position) const { return name_token_counts_[position]; }

 private:
  std::size_t candidate_count_ = 0;
  std::unordered_map<std::string, std::size_t> exact_;
  std::unordered_map<std::string, std::size_t> case_insensitive_;
  std::unordered_map<std::string, std::size_t> email_;
  std::unordered_map<std::string, std::size_t> id_;
  std::unordered_map<std::string, std::vector<std::size_t>> first_name_;
  std::vector<FuzzyChoice> fuzzy_choices_;
  std::vector<NamedCandidate> named_;
  std::vector<std::size_t> name_token_counts_;  // by position
};

// The candidate `query` names, with the tier that chose it; nothing when no tier does.
// The query is used as given (not trimmed). `threshold` is the least fuzzy score, 0-100.
std::optional<EntityMatch> find_matching_entity(std::string_view query,
                                                const std::vector<EntityNameCandidate>& candidates,
                                                double threshold);

// The same with tables built beforehand from the same candidate list.
std::optional<EntityMatch> find_matching_entity(std::string_view query, const MatchTables& tables,
                                                double threshold);

// The pieces of `text` between runs of Unicode White_Space, empty pieces dropped.
std::vector<std::string_view> whitespace_tokens(std::string_view text);

// Tokens sorted bytewise (duplicates kept) and joined with single spaces; case is kept.
std::string token_sort_key(std::string_view text);

// 2·LCS(a, b) / (|a| + |b|) over code points, as the numerator and denominator
// (0 / 0 when both are empty, which counts as full similarity).
struct Similarity {
  std::size_t twice_common;
  std::size_t total_length;
};
Similarity indel_similarity(std::u32string_view a, std::u32string_view b);

}  // namespace tarnwick_core_indexer::entity_name_matcher
