/*
 * Turns the journal's entity files into the index that transcript sentences are searched with.
 * load_journal_entities walks the entity directories, parses each entity.json and passes the
 * results to build_candidate_index, which splits names and aliases into variants, refuses unusable
 * ones and drops those that two entities share. casefold_name gives the key under which two
 * spellings count as one, both here and when matched text is looked up. candidate_order fixes the
 * order in which patterns are tried, so the lists for scanning are filled only once `by_key` is
 * final.
 */
#include "tarnwick_core_indexer/edges/speaker.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::edges::speaker {
namespace {

constexpr std::size_t kMinPatternChars = 3;

namespace ascii = tarnwick_core_support::ascii;

// Refuses variants that are too short, hold no ASCII letter, or hold a character outside the small
// set below: "Bo" is too short, "007" has no letter, and "Zoë" fails on its ë.
// pattern_char_matches relies on this, since it folds the case of ASCII pattern letters only.
bool is_acceptable_variant(std::u32string_view chars) {
  if (chars.size() < kMinPatternChars) return false;
  bool has_letter = false;
  for (char32_t c : chars) {
    if (ascii::is_letter(c)) {
      has_letter = true;
    } else if (!(ascii::is_digit(c) || tarnwick_core_support::is_unicode_white_space(c) || c == '\'' || c == '-' ||
                 c == '.')) {
      return false;
    }
  }
  return has_letter;
}

std::string lossy_name(const std::filesystem::path& p) {
  return tarnwick_core_support::utf8::to_lossy(p.filename().native());
}

}  // namespace

std::string casefold_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The loop has no increment of its own: next_code_point moves `i` past the character it returns.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode_text::next_code_point(text, i);
    // The plain lower-case mapping leaves ß as it is, so without its own case "Straße" and
    // "STRASSE" would get different keys; here both give "strasse".
    switch (c) {
      case 0x00DF:
      case 0x1E9E: out += "ss"; break;
      case 0x017F: out += "s"; break;
      case 0x212A: out += "k"; break;
      default:
        for (char32_t m : tarnwick_core_text::lower_case_char(c)) unicode_text::append_utf8(out, m);
    }
  }
  return out;
}

std::strong_ordering candidate_order(std::string_view a, std::string_view b) {
  // Length is counted in characters, not bytes: "Zoë" counts 3 although UTF-8 stores it in 4
  // bytes.
  const std::size_t chars_a = unicode_text::count_code_points(a);
  const std::size_t chars_b = unicode_text::count_code_points(b);
  if (chars_a != chars_b) return chars_b <=> chars_a;  // more characters first
  if (auto c = casefold_name(a) <=> casefold_name(b); c != 0) return c;
  return a <=> b;
}

// Walks the name once, moving bracketed text out of the base: "Robert (Bob, Rob) Smith" offers
// "Robert Smith", "Bob" and "Rob", in that order.
std::vector<std::string> name_variants(std::string_view name) {
  const std::u32string chars = unicode_text::decode_utf8(name);
  std::u32string base;
  std::vector<std::u32string> brackets;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == '(') {
      // The first ')' closes the bracket, so brackets do not nest: "A (b (c) d)" gives the bracket
      // "b (c" and the base "A d)". A '(' that is never closed stays in the base as ordinary text.
      const std::size_t close = chars.find(')', i + 1);
      if (close != std::u32string::npos) {
        while (!base.empty() && tarnwick_core_support::is_unicode_white_space(base.back())) base.pop_back();
        brackets.push_back(chars.substr(i + 1, close - i - 1));
        i = close;
        continue;
      }
    }
    base.push_back(chars[i]);
  }
  std::vector<std::string> variants;
  const auto offer = [&](std::u32string_view piece) {
    const std::string text = unicode_text::encode_utf8(piece);
    const std::string_view stripped = python_strip(text);
    if (!stripped.empty()) variants.emplace_back(stripped);
  };
  offer(base);
  for (const auto& bracket : brackets) {
    std::size_t start = 0;
    // One more piece than there are commas; the piece after the last comma runs to the end of the
    // bracket.
    for (;;) {
      const std::size_t comma = bracket.find(',', start);
      offer(std::u32string_view(bracket).substr(start, comma == std::u32string::npos ? std::u32string::npos
                                                                                     : comma - start));
      if (comma == std::u32string::npos) break;
      start = comma + 1;
    }
  }
  return variants;
}

CandidateIndex build_candidate_index(const std::vector<std::pair<std::string, Json>>& entities) {
  CandidateIndex index;
  // Keys already claimed by two entities. Erasing such a key from the index is not enough: a third
  // entity with the same variant would find it free and take it.
  std::set<std::string> ambiguous;
  for (const auto& [entity_id, record] : entities) {
    const auto blocked = record.find("blocked");
    if (is_truthy(blocked == record.end() ? nullptr : &*blocked)) continue;
    const auto name_member = record.find("name");
    if (name_member == record.end() || !name_member->is_string()) continue;
    const auto& name = name_member->get_ref<const std::string&>();
    if (python_strip(name).empty()) continue;

    // The main name goes first, so its spelling is the one kept when an alias folds to the same
    // key.
    std::vector<std::string> names{name};
    if (const auto aka = record.find("aka"); aka != record.end() && aka->is_array()) {
      for (const auto& alias : *aka) {
        if (alias.is_string()) names.push_back(alias.get<std::string>());
      }
    }
    std::set<std::string> accepted_keys;
    std::vector<std::pair<std::string, std::string>> accepted;  // (key, variant)
    for (const auto& n : names) {
      for (auto& variant : name_variants(n)) {
        if (!is_acceptable_variant(unicode_text::decode_utf8(variant))) continue;
        std::string key = casefold_name(variant);
        // Within one entity a repeated key is no conflict: of "Ann Lee" and the alias "ANN LEE"
        // the first is kept.
        if (!accepted_keys.insert(key).second) continue;
        accepted.emplace_back(std::move(key), std::move(variant));
      }
    }
    for (auto& [key, variant] : accepted) {
      if (ambiguous.contains(key)) continue;
      const auto existing = index.by_key.find(key);
      if (existing != index.by_key.end()) {
        // A key met again under the same id keeps its earlier candidate; only a different id makes
        // it ambiguous.
        if (existing->second.entity_id != entity_id) {
          index.by_key.erase(existing);
          ambiguous.insert(key);
        }
        continue;
      }
      index.by_key.emplace(key, MentionCandidate{entity_id, name, std::move(variant)});
    }
  }

  // Copied, not moved: find_mentions looks its matches up in `by_key` and returns pointers into
  // it.
  for (const auto& [key, candidate] : index.by_key) index.ordered.push_back(candidate);
  std::stable_sort(index.ordered.begin(), index.ordered.end(), [](const auto& a, const auto& b) {
    return candidate_order(a.pattern, b.pattern) < 0;
  });
  // Walking the sorted list keeps `patterns` parallel to `ordered` and appends positions in
  // ascending order, so each first character lists its longest patterns first.
  for (std::size_t p = 0; p < index.ordered.size(); ++p) {
    index.patterns.push_back(unicode_text::decode_utf8(index.ordered[p].pattern));
    // Only ASCII capitals are folded; the first-character map is a coarse filter.
    const std::u32string& pattern = index.patterns.back();
    if (!pattern.empty()) index.by_first_char[ascii::to_lower(pattern.front())].push_back(p);
  }
  return index;
}

std::expected<CandidateIndex, EdgeError> load_journal_entities(const std::filesystem::path& journal) {
  namespace fs = std::filesystem;
  const fs::path dir = journal / "entities";
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // A failed status call counts like an absent directory and gives the empty index; only an
  // existing path of another type is an error.
  if (ec || !fs::exists(status)) return CandidateIndex{};
  if (!fs::is_directory(status)) return std::unexpected(EdgeError::io(fmt::format("{} is not a directory", dir.string())));

  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(io_failure("entity directory read", dir.string(), ec));
  std::vector<std::pair<std::string, fs::path>> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // symlink_status does not follow links, so a link to a directory is skipped, while the
    // entity.json inside a real directory may itself be a link.
    const fs::file_status own = it->symlink_status(ec);
    if (ec) return std::unexpected(io_failure("entity file type read", it->path().string(), ec));
    if (!fs::is_directory(own)) continue;
    fs::path file = it->path() / "entity.json";
    // A separate error code, because a missing entity.json only skips this directory, whereas `ec`
    // reports a failure of the walk.
    std::error_code file_ec;
    if (!fs::is_regular_file(file, file_ec)) continue;
    files.emplace_back(lossy_name(it->path()), std::move(file));
  }
  // A failed increment can end the loop by turning the iterator into the end iterator, so the
  // error has to be checked again here.
  if (ec) return std::unexpected(io_failure("entity directory entry read", dir.string(), ec));
  // Directory order is unspecified; sorting by id and then path makes the load order, and so the
  // index, repeatable.
  std::sort(files.begin(), files.end());

  std::vector<std::pair<std::string, Json>> entities;
  for (auto& [id, file] : files) {
    auto text = file_read::read_text(file, file_read::kSettingsFileBytes);
    if (!text) return std::unexpected(EdgeError::io(fmt::format("entity read failed for {}: {}", file.string(), text.error().text)));
    // A file that is not JSON (or nests too deep) leaves this entity out; the others still count.
    auto value = content::parse_json_value(*text);
    if (value && value->is_object()) entities.emplace_back(id, std::move(*value));
  }
  return build_candidate_index(entities);
}

}  // namespace tarnwick_core_indexer::edges::speaker
