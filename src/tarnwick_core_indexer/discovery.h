// Finding the journal's indexable files: a walk of our own that expands glob patterns one
// path component at a time, listing only the directories the patterns lead into.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick_core_indexer/glob_match.h"

namespace tarnwick_core_indexer::discovery {

struct NonUtf8Root {
  std::string root;
};
struct NonUtf8Path {
  std::string path;
};
struct InvalidPattern {
  glob_match::PatternError error;
};
struct Traversal {
  std::string path;  // the directory that could not be read
  int error_number = 0;
};
struct NotUnderRoot {
  std::string path;
  std::string base;
};
using DiscoveryError = std::variant<NonUtf8Root, NonUtf8Path, InvalidPattern, Traversal, NotUnderRoot>;

std::string describe(const DiscoveryError& error);

// Relative path → file, ordered by the bytes of the relative path, each relative path once.
// Kept compact for whole journals: one string per file, the directory it is relative to
// stored once for all files found under it.
class FileMap {
 public:
  struct Entry {
    std::string rel;
    std::uint32_t base = 0;  // index into the base directories
  };

  // Adds `rel`, found under `base`; a later insert of the same `rel` wins.
  void insert(std::string rel, std::string_view base);

  // Sorts by `rel` and drops superseded duplicates. Call once all inserts are done.
  void finish();

  std::span<const Entry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  std::string absolute(const Entry& entry) const;
  // Keeps only the entries for which `keep` holds, preserving order.
  template <typename Predicate>
  void retain(Predicate keep) {
    std::erase_if(entries_, [&](const Entry& e) { return !keep(e.rel); });
  }

 private:
  std::vector<std::string> bases_;
  std::vector<Entry> entries_;
};

// Decides, by its name, whether a day directory is walked at all.
using DayFilter = std::function<bool(std::string_view day)>;

// Adds every regular file under `root` that matches `pattern`, keyed by its path relative
// to `base` (links followed; a dangling link is skipped).
[[nodiscard]] std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                                      std::string_view pattern, FileMap& map);

// Patterns whose files go to one map.
struct PatternTarget {
  std::span<const std::string_view> patterns;
  FileMap* map = nullptr;
};

// The same for several maps' patterns at once, with each directory listed once for all of
// them; a file that patterns of several maps match goes to each of them.
[[nodiscard]] std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                                      std::span<const PatternTarget> targets,
                                                                      const DayFilter& walk_first = {});

// The same for several patterns at once, with each directory listed once for all of them.
// With `walk_first`, directories directly under the root that it refuses are not entered.
[[nodiscard]] std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                                      std::span<const std::string_view> patterns, FileMap& map,
                                                                      const DayFilter& walk_first = {});

// The same for a walk that must not stop at one bad entry: a directory that cannot be listed
// is added to `unreadable` and the walk goes on with its siblings, and paths that are not
// UTF-8 are kept as they are.
[[nodiscard]] std::expected<void, DiscoveryError> glob_relative_files_lenient(std::string_view root, std::string_view base,
                                                                              std::string_view pattern, FileMap& map,
                                                                              std::vector<Traversal>& unreadable);

// The journal's `chronicle` directory when it is one, otherwise the journal itself.
std::string day_root(std::string_view journal);

// A table of patterns: those rooted at the journal and those rooted at the day root.
struct PatternTable {
  std::vector<std::string_view> root;
  std::vector<std::string_view> day;
};

// The index families' patterns.
PatternTable indexable_patterns();

// The files of each table, found in one walk of the journal (one listing per directory for
// all tables), each map finished; `walk_day` as below.
[[nodiscard]] std::expected<std::vector<FileMap>, DiscoveryError> discover_files(std::string_view journal,
                                                                  std::span<const PatternTable> tables,
                                                                  const DayFilter& walk_day = {});

// Every file of the journal that an index family pattern matches, finished (sorted). With
// `walk_day`, day directories it refuses are not entered, so their files are neither listed
// nor looked at.
[[nodiscard]] std::expected<FileMap, DiscoveryError> discover_indexable_files(std::string_view journal,
                                                                              const DayFilter& walk_day = {});

}  // namespace tarnwick_core_indexer::discovery
