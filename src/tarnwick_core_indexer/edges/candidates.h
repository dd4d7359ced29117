// Names met in edge sources → entity ids, for one pass over one journal.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_error.h"
#include "tarnwick_core_indexer/edges/edge_records.h"
#include "tarnwick_core_indexer/edges/journal_time.h"
#include "tarnwick_core_indexer/edges/python_values.h"
#include "tarnwick_core_indexer/edges/speaker.h"
#include "tarnwick_core_indexer/entity_name_matcher.h"

namespace tarnwick_core_indexer::edges::candidates {

using entity_name_matcher::EntityNameCandidate;

// Lives for one edge pass or one single-file rescan. Every cache only grows: entity files
// that change meanwhile are not seen until the next resolver.
class EdgeResolver {
 public:
  explicit EdgeResolver(std::filesystem::path journal);  // touches no file

  const std::filesystem::path& journal() const { return journal_; }

  // The id of the entity `name` refers to within the context's facet, or nothing (then
  // `unresolved_names` grows by one). The facet's candidates are loaded on first use.
  [[nodiscard]] std::expected<std::optional<std::string>, EdgeError> resolve(const EdgeFileContext& context,
                                                                             std::string_view name);

  // The journal's mention index, built on first use; a failed build is retried next time.
  [[nodiscard]] std::expected<std::reference_wrapper<const speaker::CandidateIndex>, EdgeError> mention_index();

  // The journal time zone, loaded on first use and never reloaded.
  const JournalTimeZone& timezone();

  // Read and written directly by extractors and the edge phase: names left unresolved
  // (reset per file by the store), and the journal time zone slot.
  std::uint64_t unresolved_names = 0;
  std::optional<JournalTimeZone> journal_timezone;

 private:
  // A facet's candidates with the matcher's lookup tables over them, built once.
  struct FacetCandidates {
    std::vector<EntityNameCandidate> candidates;
    entity_name_matcher::MatchTables tables;
  };

  std::filesystem::path journal_;
  std::optional<speaker::CandidateIndex> mention_index_;
  std::map<std::string, FacetCandidates> candidate_cache_;
};

// The entity candidates of `facet` (journal-level records when empty), in the byte order
// of their directory names; the error text of a directory listing failure.
[[nodiscard]] std::expected<std::vector<EntityNameCandidate>, std::string> load_facet_candidates(
    const std::filesystem::path& journal, std::string_view facet);

// The child directories (symbolic links excluded) of `dir` as (name, path), by name. A
// missing directory gives none; a path that is not a directory is an error
// "{} is not a directory".
[[nodiscard]] std::expected<std::vector<std::pair<std::string, std::filesystem::path>>, std::string> sorted_child_dirs(
    const std::filesystem::path& dir);

// The same with each path as a plain string ("dir/name"), for walks over thousands of
// directories.
[[nodiscard]] std::expected<std::vector<std::pair<std::string, std::string>>, std::string> sorted_child_dir_paths(
    const std::filesystem::path& dir);

// The candidate an entity record makes, if its "name" is a non-empty string.
std::optional<EntityNameCandidate> candidate_from_object(const Json& record);

}  // namespace tarnwick_core_indexer::edges::candidates
