/*
 * Finds files below a root by glob patterns and collects them, by relative path, in file maps. The
 * entry points check the root and patterns, split each pattern into components and hand them to a
 * `Walker`, which advances all patterns together one directory level at a time. Walks only append
 * to a `FileMap`; it is sorted and freed of duplicates by `finish`, which `discover_files` calls
 * after both of its walks. A strict walk stops at the first error, while a lenient one records
 * unreadable directories and goes on.
 */
#include "tarnwick_core_indexer/discovery.h"

#include <dirent.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer::discovery {
namespace {

using tarnwick_core_support::utf8::to_lossy;

// One overload per error kind for `std::visit`; a new kind without an overload does not compile.
// Paths go through `to_lossy` because they may hold bytes that are not UTF-8.
struct Describer {
  std::string operator()(const NonUtf8Root& e) const {
    return fmt::format("glob root is not valid UTF-8: {}", to_lossy(e.root));
  }
  std::string operator()(const NonUtf8Path& e) const {
    return fmt::format("discovered path is not valid UTF-8: {}", to_lossy(e.path));
  }
  std::string operator()(const InvalidPattern& e) const {
    return fmt::format("invalid glob pattern: {}", glob_match::describe(e.error));
  }
  std::string operator()(const Traversal& e) const {
    return fmt::format("glob traversal failed: attempting to read `{}` resulted in an error: {}", to_lossy(e.path),
                       tarnwick_core_support::os_error_message(e.error_number));
  }
  std::string operator()(const NotUnderRoot& e) const {
    return fmt::format("discovered path {} is not under root {}", to_lossy(e.path), to_lossy(e.base));
  }
};

enum class Kind { Other, File, Directory };

struct DirEntry {
  std::string name;
  // Some file systems report no type here, and literal names are entered with `DT_UNKNOWN`;
  // `kind_of` then asks the system.
  unsigned char type;  // d_type
};

// One pattern's progress: which of its components the next directory level must match.
struct State {
  std::size_t pattern;
  std::size_t component;
};

// Drops empty and "." pieces, so "/a//b/./c/" and "a/b/c" give the same parts. The leading slash
// is lost as well, so callers that care about it compare it apart. ".." is kept as an ordinary
// piece.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    if (!piece.empty() && piece != ".") parts.push_back(piece);
    start = end + 1;
  }
  return parts;
}

Kind kind_of(const std::string& path, unsigned char type) {
  if (type == DT_REG) return Kind::File;
  if (type == DT_DIR) return Kind::Directory;
  // Links and unknown types need a `stat`, which follows links, so a link to a file counts as a
  // file. For the other types the listing's answer saves that call.
  if (type != DT_LNK && type != DT_UNKNOWN) return Kind::Other;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Kind::Other;  // a dangling link is no file
  if (S_ISREG(info.st_mode)) return Kind::File;
  if (S_ISDIR(info.st_mode)) return Kind::Directory;
  return Kind::Other;
}

// Walks the tree once for all patterns. `patterns_` and `maps_` run in parallel, and a `State`
// points into them. Each level down uses up one component, so the walk goes no deeper than the
// longest pattern, even through links that form a loop.
class Walker {
 public:
  // `maps[i]` receives the files of `patterns[i]`.
  Walker(std::string_view root, std::string_view base, std::vector<std::vector<std::string>> patterns,
         std::vector<FileMap*> maps, const DayFilter& walk_first, std::vector<Traversal>* unreadable = nullptr)
      : root_(root),
        base_(base),
        patterns_(std::move(patterns)),
        maps_(std::move(maps)),
        walk_first_(walk_first),
        unreadable_(unreadable) {
    // Compared by components so that "/j" and "/j/" count as the same place. This is a comparison
    // of text: links and ".." are not resolved.
    same_base_ = split_components(root_) == split_components(base_) &&
                 (root_.starts_with('/') == base_.starts_with('/'));
  }

  std::expected<void, DiscoveryError> run() {
    std::vector<State> start;
    for (std::size_t p = 0; p < patterns_.size(); ++p) start.push_back({p, 0});
    struct stat info {};
    // A root that is missing or is not a directory counts as an empty result, not as an error, in
    // strict walks too.
    if (::stat(root_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};  // nothing to find
    return walk(root_, "", start);
  }

 private:
  [[nodiscard]] std::expected<void, DiscoveryError> list(const std::string& dir, std::vector<DirEntry>& out) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return std::unexpected(Traversal{dir, errno});
    while (true) {
      // `readdir` returns null both at the end and on failure; only an `errno` cleared beforehand
      // tells the two apart.
      errno = 0;
      const dirent* entry = ::readdir(handle);
      if (entry == nullptr) {
        // Saved before `closedir`, which may change `errno`.
        const int error = errno;
        ::closedir(handle);
        if (error != 0) return std::unexpected(Traversal{dir, error});
        return {};
      }
      const std::string_view name = entry->d_name;
      // Following these would lead back to this directory or its parent.
      if (name == "." || name == "..") continue;
      out.push_back({std::string(name), entry->d_type});
    }
  }

  // Entries of `dir` the states could match: a listing when any state holds a wildcard,
  // otherwise only the literal names, which need no listing.
  [[nodiscard]] std::expected<std::vector<DirEntry>, DiscoveryError> candidates(const std::string& dir,
                                                                 const std::vector<State>& states) {
    std::vector<DirEntry> entries;
    const bool any_wildcard = std::ranges::any_of(
        states, [&](const State& s) { return glob_match::has_wildcard(patterns_[s.pattern][s.component]); });
    if (any_wildcard) {
      // When reading fails partway, the names already read are dropped with the error.
      if (auto listed = list(dir, entries); !listed) return std::unexpected(listed.error());
      return entries;
    }
    for (const State& s : states) {
      const std::string& name = patterns_[s.pattern][s.component];
      // Patterns that share a literal component must give one entry, or the directory would be
      // walked and its files added twice.
      if (std::ranges::none_of(entries, [&](const DirEntry& e) { return e.name == name; })) {
        // The name may not exist. With an unknown type `kind_of` has to look, and a missing name
        // comes out as `Other` and is passed over.
        entries.push_back({name, DT_UNKNOWN});
      }
    }
    return entries;
  }

  [[nodiscard]] std::expected<void, DiscoveryError> walk(const std::string& dir, const std::string& rel,
                                                         const std::vector<State>& states) {
    auto entries = candidates(dir, states);
    if (!entries) {
      const auto* traversal = std::get_if<Traversal>(&entries.error());
      // Without a list to record in, the walk is strict and the error ends it at every level.
      if (unreadable_ == nullptr || traversal == nullptr) return std::unexpected(entries.error());
      unreadable_->push_back(*traversal);
      return {};  // the directory's siblings are still walked
    }
    std::vector<State> deeper;
    std::vector<FileMap*> wanted_by;
    for (const DirEntry& entry : *entries) {
      deeper.clear();
      wanted_by.clear();
      for (const State& s : states) {
        const std::vector<std::string>& components = patterns_[s.pattern];
        if (!glob_match::matches_name(components[s.component], entry.name.c_str())) continue;
        if (s.component + 1 == components.size()) {
          // Two patterns of one target may match the same file; the map then gets it once.
          if (std::ranges::find(wanted_by, maps_[s.pattern]) == wanted_by.end()) wanted_by.push_back(maps_[s.pattern]);
        } else {
          deeper.push_back({s.pattern, s.component + 1});
        }
      }
      // Comes before `kind_of`, so an entry that no pattern matched costs no system call.
      if (wanted_by.empty() && deeper.empty()) continue;
      const std::string path = paths::join_path(dir, entry.name);
      const Kind kind = kind_of(path, entry.type);
      std::string child_rel = rel.empty() ? entry.name : rel + "/" + entry.name;
      // One name can end one pattern and continue another, so both tests are needed; the kind of
      // the entry decides which applies.
      if (!wanted_by.empty() && kind == Kind::File) {
        if (auto added = add(path, child_rel, wanted_by); !added) return added;
      }
      // The filter is asked only about directories directly below the root; files there and
      // everything deeper are not put to it. Rejecting a directory leaves out its whole subtree.
      if (!deeper.empty() && kind == Kind::Directory && (!rel.empty() || !walk_first_ || walk_first_(entry.name))) {
        if (auto walked = walk(path, child_rel, deeper); !walked) return walked;
      }
    }
    return {};
  }

  // Turns a found file into its path relative to the base and gives it to each map. `maps` must
  // not be empty, which `walk` ensures.
  std::expected<void, DiscoveryError> add(const std::string& path, std::string rel_to_root,
                                          const std::vector<FileMap*>& maps) {
    std::string rel;
    if (same_base_) {
      rel = std::move(rel_to_root);
    } else {
      const auto found = split_components(path);
      const auto base = split_components(base_);
      // Comparing whole components keeps base "/j" from matching "/jx/a.md". With base "/j" and
      // path "/j/sub/a.md" the relative path is "sub/a.md".
      if (found.size() < base.size() || !std::equal(base.begin(), base.end(), found.begin()) ||
          path.starts_with('/') != base_.starts_with('/')) {
        return std::unexpected(NotUnderRoot{path, base_});
      }
      for (std::size_t i = base.size(); i < found.size(); ++i) {
        if (!rel.empty()) rel.push_back('/');
        rel.append(found[i]);
      }
    }
    // A strict walk fails on such a name, while a lenient one adds the file with its bytes as they
    // are.
    if (unreadable_ == nullptr && !tarnwick_core_support::utf8::is_valid(rel)) {
      return std::unexpected(NonUtf8Path{path});
    }
    // All maps but the last get a copy, so that the string can be moved into the last.
    for (std::size_t i = 0; i + 1 < maps.size(); ++i) maps[i]->insert(rel, base_);
    maps.back()->insert(std::move(rel), base_);
    return {};
  }

  std::string root_;
  std::string base_;
  bool same_base_ = false;
  std::vector<std::vector<std::string>> patterns_;
  std::vector<FileMap*> maps_;
  // A reference, so the caller's filter must outlive the walker.
  const DayFilter& walk_first_;
  std::vector<Traversal>* unreadable_;  // set: a lenient walk
};

std::vector<std::string> pattern_components(std::string_view pattern) {
  std::vector<std::string> components;
  for (const std::string_view part : split_components(pattern)) components.emplace_back(part);
  return components;
}

}  // namespace

std::string describe(const DiscoveryError& error) { return std::visit(Describer{}, error); }

// Appends without looking for duplicates. Each distinct base is stored once and entries hold its
// index, so `bases_` must not be reordered while entries exist.
void FileMap::insert(std::string rel, std::string_view base) {
  std::uint32_t index = 0;
  while (index < bases_.size() && bases_[index] != base) ++index;
  if (index == bases_.size()) bases_.emplace_back(base);
  entries_.push_back({std::move(rel), index});
}

void FileMap::finish() {
  // Stable, so among equal paths the last inserted stays last; keep that one.
  std::ranges::stable_sort(entries_, {}, &Entry::rel);
  std::vector<Entry> unique;
  unique.reserve(entries_.size());
  for (auto& entry : entries_) {
    // Sorting has made equal paths neighbours, so a look at the last kept entry is enough.
    // Inserting "b", then "a" from base 0 and "a" from base 1, leaves "a" with base 1, then "b".
    if (!unique.empty() && unique.back().rel == entry.rel) {
      unique.back() = std::move(entry);
    } else {
      unique.push_back(std::move(entry));
    }
  }
  entries_ = std::move(unique);
}

// Joins the path to the base it was inserted with, so one map can hold files of several roots.
std::string FileMap::absolute(const Entry& entry) const { return paths::join_path(bases_[entry.base], entry.rel); }

std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                        std::span<const PatternTarget> targets,
                                                        const DayFilter& walk_first) {
  if (!tarnwick_core_support::utf8::is_valid(root)) return std::unexpected(NonUtf8Root{std::string(root)});
  std::vector<std::vector<std::string>> compiled;
  std::vector<FileMap*> maps;
  for (const PatternTarget& target : targets) {
    for (const std::string_view pattern : target.patterns) {
      // Patterns are checked before the walk begins, so a bad one fails the call with the maps
      // untouched. An error during the walk leaves the files inserted up to then.
      if (auto error = glob_match::check_pattern(pattern)) return std::unexpected(InvalidPattern{*error});
      compiled.push_back(pattern_components(pattern));
      // Repeats the target's map for each of its patterns, which keeps the two lists in step as
      // the walker expects.
      maps.push_back(target.map);
    }
  }
  return Walker(root, base, std::move(compiled), std::move(maps), walk_first).run();
}

std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                        std::span<const std::string_view> patterns, FileMap& map,
                                                        const DayFilter& walk_first) {
  const PatternTarget target{patterns, &map};
  return glob_relative_files(root, base, std::span<const PatternTarget>(&target, 1), walk_first);
}

std::expected<void, DiscoveryError> glob_relative_files(std::string_view root, std::string_view base,
                                                        std::string_view pattern, FileMap& map) {
  return glob_relative_files(root, base, std::span<const std::string_view>(&pattern, 1), map);
}

std::expected<void, DiscoveryError> glob_relative_files_lenient(std::string_view root, std::string_view base,
                                                                std::string_view pattern, FileMap& map,
                                                                std::vector<Traversal>& unreadable) {
  if (!tarnwick_core_support::utf8::is_valid(root)) return std::unexpected(NonUtf8Root{std::string(root)});
  if (auto error = glob_match::check_pattern(pattern)) return std::unexpected(InvalidPattern{*error});
  const DayFilter walk_all;
  // The list of unreadable directories is what makes the walk lenient; a bad root or pattern above
  // is still an error.
  return Walker(root, base, {pattern_components(pattern)}, {&map}, walk_all, &unreadable).run();
}

// The "chronicle" directory inside the journal when there is one, otherwise the journal itself. A
// link to a directory counts, since `stat` follows it.
std::string day_root(std::string_view journal) {
  std::string chronicle = paths::join_path(journal, "chronicle");
  struct stat info {};
  if (::stat(chronicle.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return chronicle;
  return std::string(journal);
}

PatternTable indexable_patterns() {
  PatternTable table;
  for (const auto& row : content::family_table()) (row.day_scoped ? table.day : table.root).push_back(row.pattern);
  return table;
}

// Runs two walks, one for the root patterns and one for the day patterns, with `maps[i]`
// collecting the files of `tables[i]` from both. `walk_day` limits only the second.
std::expected<std::vector<FileMap>, DiscoveryError> discover_files(std::string_view journal,
                                                                  std::span<const PatternTable> tables,
                                                                  const DayFilter& walk_day) {
  // Sized at once and not grown later, because the targets hold pointers to its elements.
  std::vector<FileMap> maps(tables.size());
  std::vector<PatternTarget> root_targets;
  std::vector<PatternTarget> day_targets;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    root_targets.push_back({tables[i].root, &maps[i]});
    day_targets.push_back({tables[i].day, &maps[i]});
  }
  if (auto found = glob_relative_files(journal, journal, root_targets); !found) return std::unexpected(found.error());
  const std::string days = day_root(journal);
  // The day root is also the base, so day files are stored relative to it, without a leading
  // "chronicle/".
  if (auto found = glob_relative_files(days, days, day_targets, walk_day); !found) {
    return std::unexpected(found.error());
  }
  // Must follow both walks. The day walk inserts last, so when a root file and a day file have the
  // same relative path, the day file is kept.
  for (FileMap& map : maps) map.finish();
  return maps;
}

std::expected<FileMap, DiscoveryError> discover_indexable_files(std::string_view journal,
                                                                const DayFilter& walk_day) {
  const PatternTable table = indexable_patterns();
  auto found = discover_files(journal, std::span<const PatternTable>(&table, 1), walk_day);
  if (!found) return std::unexpected(found.error());
  // One table went in, so exactly one map comes back and `front` is valid.
  return std::move(found->front());
}

}  // namespace tarnwick_core_indexer::discovery
