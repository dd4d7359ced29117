/*
 * Resolves names to entity ids within a facet, using candidates read from the entity.json files
 * under the journal. EdgeResolver loads a facet's candidates on first use, builds match tables
 * from them and keeps both for later lookups; the mention index and time zone are likewise loaded
 * once on demand. Loading lists child directories in sorted order, reads their records and, for a
 * named facet, lays journal values over the facet's own. A name that finds no id is counted and is
 * not an error, whereas a failed load is.
 */
#include "tarnwick_core_indexer/edges/candidates.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges::candidates {
namespace {

namespace fs = std::filesystem;

constexpr double kMatchThreshold = 90.0;

// The pointer refers into `object` and is null only when the key is absent. A stored JSON null
// still gives a pointer, so callers test the type or truthiness too.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::vector<std::string> string_elements(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& element : *value) {
    // Elements of other types are dropped and the order is kept: ["a", 3, "b"] gives a, b. Empty
    // strings stay.
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// Each child directory's entity.json, when it is a file (links followed) holding an
// object, with the directory name as the record's "id".
[[nodiscard]] std::expected<std::vector<std::pair<std::string, Json>>, std::string> read_entity_records(const fs::path& dir) {
  auto children = sorted_child_dirs(dir);
  if (!children) return std::unexpected(children.error());
  std::vector<std::pair<std::string, Json>> records;
  for (auto& [id, path] : *children) {
    const fs::path file = path / "entity.json";
    std::error_code ec;
    // With an error code passed in, a status failure does not throw; it just makes the entry count
    // as having no file. One bad entity is thus skipped, while a failed listing of the directory
    // fails the load.
    if (!fs::is_regular_file(file, ec)) continue;
    auto record = read_json_object_lenient(file);
    if (!record) continue;
    (*record)["id"] = id;
    records.emplace_back(id, std::move(*record));
  }
  return records;
}

// Guards a name about to be joined into a path: "work" passes, while "..", "a/b" and the empty
// name do not. An embedded NUL would cut the path short in system calls.
bool is_single_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

EdgeResolver::EdgeResolver(std::filesystem::path journal) : journal_(std::move(journal)) {}

// An empty optional means the name has no id, and each such outcome raises `unresolved_names`. A
// load error is returned without counting, and as nothing is cached then, the next call for that
// facet loads again.
std::expected<std::optional<std::string>, EdgeError> EdgeResolver::resolve(const EdgeFileContext& context,
                                                                           std::string_view name) {
  if (tarnwick_core_support::trim_unicode_white_space(name).empty()) {
    ++unresolved_names;
    return std::nullopt;
  }
  auto cached = candidate_cache_.find(context.facet);
  if (cached == candidate_cache_.end()) {
    auto loaded = load_facet_candidates(journal_, context.facet);
    if (!loaded) {
      return std::unexpected(
          EdgeError::io(fmt::format("candidate load failed for facet {}: {}", context.facet, loaded.error())));
    }
    // The tables must be built before `loaded` is moved away on the next line. A match position
    // indexes this same candidate list, so the two are stored together and the list must not be
    // reordered.
    entity_name_matcher::MatchTables tables(*loaded);
    cached = candidate_cache_.emplace(context.facet, FacetCandidates{std::move(*loaded), std::move(tables)}).first;
  }
  const FacetCandidates& facet = cached->second;
  const auto match = entity_name_matcher::find_matching_entity(name, facet.tables, kMatchThreshold);
  if (match) {
    // A candidate can match by name and still carry no id; that case falls through and counts as
    // unresolved.
    const auto& id = facet.candidates[match->position].id;
    if (id && !id->empty()) return *id;
  }
  ++unresolved_names;
  return std::nullopt;
}

// The reference points at the resolver's own member, so it must not outlive the resolver. A failed
// load leaves the member empty, and a later call tries again.
std::expected<std::reference_wrapper<const speaker::CandidateIndex>, EdgeError> EdgeResolver::mention_index() {
  if (!mention_index_) {
    auto loaded = speaker::load_journal_entities(journal_);
    if (!loaded) return std::unexpected(loaded.error());
    mention_index_ = std::move(*loaded);
  }
  return std::cref(*mention_index_);
}

const JournalTimeZone& EdgeResolver::timezone() {
  if (!journal_timezone) journal_timezone = load_journal_timezone(journal_);
  return *journal_timezone;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> sorted_child_dir_paths(
    const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // A missing directory, or one whose status cannot be read, gives an empty list, so a facet
  // without entities is not an error. A path that exists as something else is refused below.
  if (ec || !fs::exists(status)) return std::vector<std::pair<std::string, std::string>>{};
  if (!fs::is_directory(status)) return std::unexpected(fmt::format("{} is not a directory", dir.string()));

  const auto os_failure = [](int error) { return std::unexpected(tarnwick_core_support::os_error_message(error)); };
  // The listing's own entry types, so that a directory of thousands of entities costs no
  // status call per entry; only an entry of unknown type is asked about (not following links).
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return os_failure(errno);
  std::vector<std::pair<std::string, std::string>> out;
  std::string prefix = dir.native();
  if (!prefix.ends_with('/')) prefix.push_back('/');
  for (;;) {
    // A null from readdir means either the end or a failure, and errno alone tells them apart. It
    // is cleared on every pass because calls in the loop body may leave a stale value.
    errno = 0;
    const dirent* entry = ::readdir(handle);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A link to a directory is not a child directory here: its own entry type is a link, and the
    // fallback for unknown types does not follow links either.
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(::dirfd(handle), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved before closedir, which may overwrite errno; the same holds after the loop.
        const int error = errno;
        ::closedir(handle);
        return os_failure(error);
      }
      is_dir = S_ISDIR(info.st_mode);
    }
    // The name is made valid UTF-8 for use as an id, while the path keeps the raw bytes so that it
    // still opens the directory.
    if (is_dir) out.emplace_back(tarnwick_core_support::utf8::to_lossy(name), prefix + entry->d_name);
  }
  const int error = errno;
  ::closedir(handle);
  if (error != 0) return os_failure(error);
  // readdir promises no order, so sorting makes the result repeatable. Names that became equal in
  // conversion are ordered by path.
  std::sort(out.begin(), out.end());
  return out;
}

std::expected<std::vector<std::pair<std::string, fs::path>>, std::string> sorted_child_dirs(const fs::path& dir) {
  auto found = sorted_child_dir_paths(dir);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<std::pair<std::string, fs::path>> out;
  out.reserve(found->size());
  for (auto& [name, path] : *found) out.emplace_back(std::move(name), std::move(path));
  return out;
}

// Only the name is required. Without a non-empty string id the candidate is still returned, with
// its id unset.
std::optional<EntityNameCandidate> candidate_from_object(const Json& record) {
  const Json* name = member(record, "name");
  if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::nullopt;
  EntityNameCandidate candidate;
  candidate.name = name->get<std::string>();
  if (const Json* id = member(record, "id"); id != nullptr && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    candidate.id = id->get<std::string>();
  }
  candidate.aka = string_elements(member(record, "aka"));
  candidate.emails = string_elements(member(record, "emails"));
  return candidate;
}

// An empty facet offers the journal's own records. A named facet offers just the entities it
// lists, so a journal entity it does not hold is no candidate there.
std::expected<std::vector<EntityNameCandidate>, std::string> load_facet_candidates(const fs::path& journal,
                                                                                  std::string_view facet) {
  auto journal_records = read_entity_records(journal / "entities");
  if (!journal_records) return std::unexpected(journal_records.error());
  std::vector<EntityNameCandidate> out;
  const auto offer = [&](const Json& record) {
    if (is_truthy(member(record, "blocked"))) return;
    if (auto candidate = candidate_from_object(record)) out.push_back(std::move(*candidate));
  };

  if (facet.empty()) {
    for (const auto& [id, record] : *journal_records) offer(record);
    return out;
  }

  // Holds pointers into `journal_records`, which must stay alive and unchanged until the merge
  // loop is done.
  std::map<std::string, const Json*> by_id;
  for (const auto& [id, record] : *journal_records) by_id[id] = &record;
  // Facet names come from journal paths; one that is not a single directory name could
  // only lead outside the facets directory, so it has no records of its own.
  if (!is_single_component(facet)) return out;
  auto facet_records = read_entity_records(journal / "facets" / std::string(facet) / "entities");
  if (!facet_records) return std::unexpected(facet_records.error());
  for (auto& [id, record] : *facet_records) {
    if (is_truthy(member(record, "detached"))) continue;
    if (const auto found = by_id.find(id); found != by_id.end()) {
      const Json& journal_record = *found->second;
      // `at` finds the key because read_entity_records sets "id" on every record it returns.
      record["id"] = journal_record.at("id");
      const Json* journal_name = member(journal_record, "name");
      // The journal's name wins even when absent: it then becomes "", which candidate_from_object
      // rejects, so the facet's own name does not stand in for it.
      record["name"] = journal_name != nullptr ? *journal_name : Json("");
      // Aliases are replaced only by a truthy journal value: facet ["A"] with journal [] keeps
      // ["A"]. Emails are not merged and stay the facet record's.
      if (const Json* aka = member(journal_record, "aka"); is_truthy(aka)) record["aka"] = *aka;
      // The flag is only ever set here, not cleared, so a block in either record keeps the entity
      // out when `offer` checks it.
      if (is_truthy(member(journal_record, "blocked"))) record["blocked"] = true;
    }
    offer(record);
  }
  return out;
}

}  // namespace tarnwick_core_indexer::edges::candidates
