/*
 * Resolves a free-form name to one entry of a candidate list by trying lookups from strict to
 * loose and stopping at the first that answers. MatchTables does the per-list work up front: hash
 * tables for direct keys, plus token lists and decoded sort keys for the slower scans.
 * find_matching_entity normalises the query the same way the tables were keyed, so the two sides
 * have to change together. The hash tiers run first, then the scans over token lists, and last a
 * similarity search in which one LcsPattern built from the query is compared with many texts.
 */
#include "tarnwick_core_indexer/entity_name_matcher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "tarnwick_core_indexer/entity_slug.h"
#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::entity_name_matcher {
namespace {

using unicode_text::count_code_points;
using tarnwick_core_text::lower_case_text;

// Lengths here are in code points, not bytes, so "Zoë" reaches the minimum of three although it
// takes four bytes in UTF-8.
constexpr std::size_t kMinFirstNameChars = 3;
constexpr std::size_t kMinPrefixChars = 4;
constexpr std::size_t kMinFuzzyQueryChars = 4;

// Copies the tokens because whitespace_tokens returns views into `text`, while these lists are
// stored in the tables beyond the life of the string they came from.
std::vector<std::string> owned_tokens(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view t : whitespace_tokens(text)) out.emplace_back(t);
  return out;
}

std::vector<std::string> sorted_tokens(std::string_view text) {
  std::vector<std::string> tokens = owned_tokens(text);
  std::sort(tokens.begin(), tokens.end());
  return tokens;
}

std::vector<std::string> distinct_tokens(std::string_view text) {
  std::vector<std::string> tokens = sorted_tokens(text);
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

// "Mary Smith" gives "mary"; "Al Jones" gives nothing, since "al" is below the minimum. The length
// is checked after lower-casing, on the key that is actually stored.
std::optional<std::string> first_name_key(std::string_view name) {
  const auto tokens = whitespace_tokens(name);
  if (tokens.empty()) return std::nullopt;
  std::string key = lower_case_text(tokens.front());
  if (count_code_points(key) < kMinFirstNameChars) return std::nullopt;
  return key;
}

// Works in either direction: {john, smith} matches {john, michael, smith} whichever side is the
// query. Both lists must be sorted and free of duplicates, as std::includes needs the order and
// the size checks are meant to count different words; "john john" has one and is refused.
bool token_subset_match(const std::vector<std::string>& query, const std::vector<std::string>& name) {
  if (query.size() < 2 || name.size() < 2) return false;
  const auto& smaller = query.size() <= name.size() ? query : name;
  const auto& larger = query.size() <= name.size() ? name : query;
  return std::includes(larger.begin(), larger.end(), smaller.begin(), smaller.end());
}

// Equal tokens agree at any length, but a prefix needs four code points: "dani" agrees with
// "daniel", "rob" does not agree with "robert".
bool tokens_agree(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto& shorter = a.size() <= b.size() ? a : b;
  const auto& longer = a.size() <= b.size() ? b : a;
  return longer.starts_with(shorter) && count_code_points(shorter) >= kMinPrefixChars;
}

// Compares tokens index by index after sorting, so word order is irrelevant but the counts must be
// equal. "smith dani" against "Daniel Smith" becomes {dani, smith} against {daniel, smith} and
// matches.
bool token_sorted_match(const std::vector<std::string>& query, const std::vector<std::string>& name) {
  if (query.size() != name.size()) return false;
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (!tokens_agree(query[i], name[i])) return false;
  }
  return true;
}

// Returns an optional because 0 is a valid position and could not double as a miss.
template <typename Map>
std::optional<std::size_t> lookup(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Bit-parallel LCS length (Allison-Dix, Hyyrö) of a fixed pattern against many texts:
// one bit per pattern position, one pass of word additions per text character.
class LcsPattern {
 public:
  // Rounds up to whole words: 70 characters take two. The slot table has to be filled with kNoSlot
  // first, because its zero default would point each ASCII character at slot 0.
  explicit LcsPattern(std::u32string_view pattern)
      : length_(pattern.size()), words_((pattern.size() + 63) / 64) {
    ascii_slot_.fill(kNoSlot);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      std::uint64_t* mask = mask_for_insert(pattern[i]);
      mask[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }

  // Bits of `v` start at one, and a bit turned to zero marks one more character of common
  // subsequence. For pattern "ab" and text "b" the mask is binary 10: adding it to all ones wraps
  // to 1, OR-ing the unmasked bits back leaves only bit 1 clear, and the length is 1.
  std::size_t lcs_length(std::u32string_view text) const {
    if (length_ == 0 || text.empty()) return 0;
    std::vector<std::uint64_t> v(words_, ~std::uint64_t{0});
    for (char32_t c : text) {
      const std::uint64_t* mask = mask_for(c);
      if (mask == nullptr) continue;  // no match: V & ~M == V and V + 0 == V
      // The words form one long integer, so the carry out of each addition has to enter the next
      // higher word; it starts afresh for each text character.
      bool carry = false;
      for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t u = v[w] & mask[w];
        std::uint64_t sum = 0;
        const bool c1 = __builtin_add_overflow(v[w], u, &sum);
        const bool c2 = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
        carry = c1 || c2;
        v[w] = sum | (v[w] & ~mask[w]);
      }
    }
    std::size_t zeros = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      // The last word may be partly used: for length 70 its count is 6 and the live mask 0x3F. A
      // full word is handled apart because shifting a 64-bit value by 64 is undefined.
      const std::size_t bits = std::min<std::size_t>(64, length_ - w * 64);
      const std::uint64_t live = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
      zeros += static_cast<std::size_t>(__builtin_popcountll(~v[w] & live));
    }
    return zeros;
  }

 private:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

  const std::uint64_t* mask_for(char32_t c) const {
    std::uint32_t slot = kNoSlot;
    if (c < 128) {
      slot = ascii_slot_[c];
    } else {
      // Searching with slot 0 lands on the entry for `c` whatever its slot, since no pair with
      // that character sorts before it.
      const auto it = std::lower_bound(other_slots_.begin(), other_slots_.end(), std::pair{c, std::uint32_t{0}});
      if (it != other_slots_.end() && it->first == c) slot = it->second;
    }
    return slot == kNoSlot ? nullptr : masks_.data() + std::size_t{slot} * words_;
  }

  std::uint64_t* mask_for_insert(char32_t c) {
    if (const std::uint64_t* existing = mask_for(c)) return const_cast<std::uint64_t*>(existing);
    const auto slot = static_cast<std::uint32_t>(masks_.size() / words_);
    // Growing the vector can move the masks, so a pointer returned earlier is no longer valid
    // after this call. The constructor uses each pointer before asking for the next.
    masks_.resize(masks_.size() + words_, 0);
    if (c < 128) {
      ascii_slot_[c] = slot;
    } else {
      const std::pair entry{c, slot};
      other_slots_.insert(std::upper_bound(other_slots_.begin(), other_slots_.end(), entry), entry);
    }
    return masks_.data() + std::size_t{slot} * words_;
  }

  std::size_t length_;
  std::size_t words_;
  std::array<std::uint32_t, 128> ascii_slot_{};
  std::vector<std::pair<char32_t, std::uint32_t>> other_slots_;  // sorted by character
  std::vector<std::uint64_t> masks_;                             // words_ per slot
};

// Both-empty texts are fully similar; as a fraction that is 1/1.
Similarity as_fraction(Similarity s) { return s.total_length == 0 ? Similarity{1, 1} : s; }

// a > b between similarities, compared as exact fractions.
bool greater_than(const Similarity& a, const Similarity& b) {
  // Cross-multiplying avoids rounding: 2/3 against 4/6 compares 12 with 12 and is not greater.
  // Both totals must be non-zero, which as_fraction ensures.
  return a.twice_common * b.total_length > b.twice_common * a.total_length;
}

// 100 × the fraction; the product is taken before the division so that the one rounding
// step gives the nearest double to the exact score.
double score_of(const Similarity& s) {
  return 100.0 * static_cast<double>(s.twice_common) / static_cast<double>(s.total_length);
}

// Scans the choices in order and replaces the best only on a strictly higher fraction, so the
// earliest of equal scores wins. For a query key of 4 characters and a choice of 10, the bound is
// 8/14, about 57, and a threshold of 80 skips it without computing the LCS. Case is not folded
// here.
std::optional<std::size_t> fuzzy_tier(std::string_view query, const MatchTables& tables, double threshold) {
  const std::u32string query_key = unicode_text::decode_utf8(token_sort_key(query));
  const LcsPattern pattern(query_key);
  std::optional<Similarity> best;
  std::optional<std::size_t> best_position;
  const auto worth_taking = [&](const Similarity& s) {
    return score_of(s) >= threshold && (!best || greater_than(s, *best));
  };
  for (const auto& choice : tables.fuzzy_choices()) {
    const std::size_t total = query_key.size() + choice.sort_key.size();
    // The common subsequence is never longer than the shorter text: skip choices that
    // could neither reach the threshold nor beat the best so far.
    const Similarity bound = as_fraction({2 * std::min(query_key.size(), choice.sort_key.size()), total});
    if (!worth_taking(bound)) continue;
    const Similarity s = as_fraction({2 * pattern.lcs_length(choice.sort_key), total});
    if (!worth_taking(s)) continue;
    best = s;
    best_position = choice.position;
  }
  return best_position;
}

}  // namespace

// The views point into `text`, which must outlive them. `at` is the byte where the current
// character begins and `start` the byte after the last white space, so in "a  b" the second space
// finds at == start and adds no empty token.
std::vector<std::string_view> whitespace_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = unicode_text::next_code_point(text, i);
    if (tarnwick_core_support::is_unicode_white_space(c)) {
      if (at > start) tokens.push_back(text.substr(start, at - start));
      start = i;
    }
  }
  if (text.size() > start) tokens.push_back(text.substr(start));
  return tokens;
}

// Makes comparison independent of word order, though the bytewise sort puts ASCII capitals first:
// "john Smith" becomes "Smith john".
std::string token_sort_key(std::string_view text) {
  auto tokens = whitespace_tokens(text);
  std::sort(tokens.begin(), tokens.end());
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(tokens[i]);
  }
  return out;
}

// For "abc" and "abd" the LCS is 2, giving 4 over 6. Two empty texts give 0 over 0, which the
// caller must handle before dividing.
Similarity indel_similarity(std::u32string_view a, std::u32string_view b) {
  const LcsPattern pattern(a);
  return Similarity{2 * pattern.lcs_length(b), a.size() + b.size()};
}

// Plain assignment into the tables means the last candidate offering a key owns it: if candidate 0
// is named "Ann" and candidate 1 has the alias "Ann", the exact key leads to 1. Candidates with an
// empty name are skipped entirely, yet still occupy their position, so indexes stay those of the
// caller's list.
MatchTables::MatchTables(const std::vector<EntityNameCandidate>& candidates)
    : candidate_count_(candidates.size()), name_token_counts_(candidates.size(), 0) {
  std::unordered_map<std::string, std::size_t> fuzzy_index;  // text → slot in fuzzy_choices_
  // Most candidates offer a name, an id and an alias or two: size the tables once.
  const std::size_t expected_keys = 3 * candidates.size();
  exact_.reserve(expected_keys);
  case_insensitive_.reserve(expected_keys);
  id_.reserve(candidates.size());
  fuzzy_index.reserve(2 * candidates.size());
  fuzzy_choices_.reserve(2 * candidates.size());
  named_.reserve(candidates.size());
  // Keyed by the text as written, so a repeated text updates the position in its existing slot
  // instead of adding a choice. Keeping the slot matters because fuzzy_tier settles ties by order.
  const auto offer_fuzzy = [&](const std::string& text, std::size_t position) {
    const auto [it, inserted] = fuzzy_index.try_emplace(text, fuzzy_choices_.size());
    if (inserted) {
      fuzzy_choices_.push_back({unicode_text::decode_utf8(token_sort_key(text)), position});
    } else {
      fuzzy_choices_[it->second].position = position;
    }
  };
  for (std::size_t pos = 0; pos < candidates.size(); ++pos) {
    const EntityNameCandidate& c = candidates[pos];
    if (c.name.empty()) continue;
    const bool has_id = c.id.has_value() && !c.id->empty();
    const std::string lower_name = lower_case_text(c.name);

    exact_[c.name] = pos;
    case_insensitive_[lower_name] = pos;
    if (has_id) {
      exact_[*c.id] = pos;
      case_insensitive_[lower_case_text(*c.id)] = pos;
    }
    for (const auto& alias : c.aka) {
      if (alias.empty()) continue;
      exact_[alias] = pos;
      case_insensitive_[lower_case_text(alias)] = pos;
    }
    for (const auto& email : c.emails) {
      if (!email.empty()) email_[lower_case_text(email)] = pos;
    }
    // The name's slug is only a fallback for a missing id; a candidate with an id cannot be
    // reached through its name's slug in tier 4.
    if (has_id) {
      id_[*c.id] = pos;
    } else if (std::string slug = entity_slug::entity_slug(c.name); !slug.empty()) {
      id_[std::move(slug)] = pos;
    }
    // Collects positions instead of overwriting, since tier 5 needs to see that a first name is
    // shared.
    if (auto key = first_name_key(c.name)) first_name_[*key].push_back(pos);

    offer_fuzzy(c.name, pos);
    for (const auto& alias : c.aka) {
      if (!alias.empty()) offer_fuzzy(alias, pos);
    }
    named_.push_back({pos, distinct_tokens(lower_name), sorted_tokens(lower_name)});
    name_token_counts_[pos] = whitespace_tokens(c.name).size();
  }
}

std::optional<EntityMatch> find_matching_entity(std::string_view query,
                                                const std::vector<EntityNameCandidate>& candidates,
                                                double threshold) {
  if (query.empty() || candidates.empty()) return std::nullopt;
  return find_matching_entity(query, MatchTables(candidates), threshold);
}

// Each tier returns as soon as it answers, so the order of these blocks is the precedence. An
// ambiguous result in tiers 5 to 7 is treated as a miss and the next tier is tried.
std::optional<EntityMatch> find_matching_entity(std::string_view query, const MatchTables& tables,
                                                double threshold) {
  if (query.empty() || tables.candidate_count() == 0) return std::nullopt;
  const std::string query_text(query);
  const std::string lower_query = lower_case_text(query);
  const std::string query_slug = entity_slug::entity_slug(query);
  const std::size_t query_chars = count_code_points(query);
  const auto found = [](std::size_t position, int tier) { return EntityMatch{position, tier}; };

  if (auto p = lookup(tables.exact(), query_text)) return found(*p, 1);
  if (auto p = lookup(tables.case_insensitive(), lower_query)) return found(*p, 2);
  if (query.find('@') != std::string_view::npos) {
    if (auto p = lookup(tables.email(), lower_query)) return found(*p, 3);
  }
  if (!query_slug.empty()) {
    if (auto p = lookup(tables.id(), query_slug)) return found(*p, 4);
  }

  if (query_chars >= kMinFirstNameChars) {
    const auto& first_name = tables.first_name();
    // Two or more candidates under the same first name give nothing, rather than the first or last
    // of them.
    const auto unique_under = [&](const std::string& key) -> std::optional<std::size_t> {
      const auto it = first_name.find(key);
      if (it == first_name.end() || it->second.size() != 1) return std::nullopt;
      return it->second.front();
    };
    if (auto p = unique_under(lower_query)) return found(*p, 5);
    const auto query_tokens = whitespace_tokens(query);
    if (!query_tokens.empty()) {
      const std::string first = lower_case_text(query_tokens.front());
      if (first != lower_query && count_code_points(first) >= kMinFirstNameChars) {
        // A longer query may match on its first word only when the candidate's whole name is one
        // token: "Mary Jones" can find "Mary" but not "Mary Smith".
        if (auto p = unique_under(first); p && tables.name_token_count(*p) == 1) return found(*p, 5);
      }
    }
  }

  // Stops at the second accepted candidate, as the answer can no longer be unique. It counts
  // candidates, not names, so two entries with the same name block each other.
  const auto unique_named = [&](auto&& accepts) -> std::optional<std::size_t> {
    std::optional<std::size_t> hit;
    for (const auto& n : tables.named()) {
      if (!accepts(n)) continue;
      if (hit) return std::nullopt;
      hit = n.position;
    }
    return hit;
  };
  const auto query_distinct = distinct_tokens(lower_query);
  if (auto p = unique_named([&](const auto& n) { return token_subset_match(query_distinct, n.distinct_tokens); })) {
    return found(*p, 6);
  }
  const auto query_sorted = sorted_tokens(lower_query);
  if (auto p = unique_named([&](const auto& n) { return token_sorted_match(query_sorted, n.sorted_tokens); })) {
    return found(*p, 7);
  }

  // Counts the query as given, spaces included; shorter queries end unmatched here whatever the
  // threshold.
  if (query_chars >= kMinFuzzyQueryChars) {
    if (auto p = fuzzy_tier(query, tables, threshold)) return found(*p, 8);
  }
  return std::nullopt;
}

}  // namespace tarnwick_core_indexer::entity_name_matcher
