/*
 * Walks a journal's entity and facet directories and turns their entity.json files into text rows
 * for full-text search. probe_entity_file dates and optionally parses one file, EntityFiles runs
 * it over a list of directories and adds up the totals, and walk_entity_files joins top-level
 * records with facet attachments by directory name before building rows. Counting and building
 * share this walk, so their totals follow the same rules. A failed stat or directory listing ends
 * it with an error, whereas a file that cannot be read or parsed is still counted but contributes
 * no record.
 */
#include "tarnwick_core_indexer/entity_search.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer/edges/json_files.h"
#include "tarnwick_core_indexer/edges/machine_time.h"
#include "tarnwick_core_indexer/edges/python_values.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/parallel_blocks.h"
#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::entity_search {
namespace {

namespace fs = std::filesystem;
using edges::Json;
using edges::member;

// Checked before the zone offset is added; at about 1.9e17 the limit leaves ample room in a 64-bit
// integer for that sum.
constexpr std::int64_t kMaxTimestampMs = 185480451503999999;
constexpr std::int64_t kMsPerDay = 86400000;

using ChildDirs = std::vector<std::pair<std::string, std::string>>;  // (name, path)

// Child directories by name; a missing path, or one that is no directory, has none.
[[nodiscard]] std::expected<ChildDirs, std::string> child_dirs(const fs::path& dir) {
  // With an error code, is_directory reports a failed check as false instead of throwing, so that
  // case also ends as an empty list.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return ChildDirs{};
  return edges::candidates::sorted_child_dir_paths(dir);
}

// Past this many entity directories, their files are looked at on a few threads.
constexpr std::size_t kDirsPerThread = 1024;
constexpr std::size_t kMaxThreads = 4;

// What one directory's entity.json gave. An existing regular file counts and its time is
// taken before it is parsed, so broken files still mark a change.
struct EntityFile {
  // Set for a stat error other than a missing path and for a time before 1970. A file that fails
  // to read or parse leaves this empty and merely has no record.
  std::optional<std::string> failure;
  bool counted = false;
  std::int64_t mtime = 0;
  std::optional<Json> record;  // unless only counted: the object the file holds, when it holds one
};

EntityFile probe_entity_file(const std::string& dir, bool census_only) {
  const std::string file = dir + "/entity.json";
  EntityFile found;
  struct stat info {};
  const int status = ::stat(file.c_str(), &info);
  if (status != 0) {
    // ENOENT and ENOTDIR mean there is simply no entity file here, which is normal. errno has to
    // be read before another call can overwrite it.
    if (errno != ENOENT && errno != ENOTDIR) found.failure = tarnwick_core_support::os_error_message(errno);
    return found;
  }
  // stat follows symbolic links, so a link to a regular file counts as one; a directory or other
  // special file is passed over without an error.
  if (!S_ISREG(info.st_mode)) return found;
  if (info.st_mtime < 0) {
    found.failure = "invalid mtime: second time provided was later than self";
    return found;
  }
  // From here on the file counts, whatever happens below: the early returns for a census or a
  // failed read keep the count and time.
  found.counted = true;
  found.mtime = info.st_mtime;
  if (census_only) return found;
  auto text = file_read::read_text(file, file_read::kSettingsFileBytes);
  if (!text) return found;
  auto value = content::parse_json_value(*text);
  if (value && value->is_object()) found.record = std::move(*value);
  return found;
}

class EntityFiles {
 public:
  // The objects the entity.json files of `dirs` hold, in order (none for a directory without
  // one); the first failure, in order, stops it.
  [[nodiscard]] std::expected<std::vector<std::optional<Json>>, std::string> load(const ChildDirs& dirs) {
    // Sized in advance so that each index writes only its own element and the blocks need no lock.
    // The shared totals are touched only in the sequential loop afterwards.
    std::vector<EntityFile> found(dirs.size());
    for_each_block(dirs.size(), kDirsPerThread, kMaxThreads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) found[i] = probe_entity_file(dirs[i].second, census_only);
    });
    std::vector<std::optional<Json>> records;
    records.reserve(found.size());
    // Going through the results in directory order makes the reported failure the first by
    // position, not whichever thread hit one first.
    for (EntityFile& file : found) {
      if (file.failure) return std::unexpected(std::move(*file.failure));
      if (file.counted) {
        result.newest_mtime = std::max(result.newest_mtime, file.mtime);
        result.entity_files += 1;
      }
      // Pushed even when empty, because callers pair records[i] with dirs[i].
      records.push_back(std::move(file.record));
    }
    return records;
  }

  bool census_only = false;  // count and date the files without reading them
  // Accumulates over successive load calls, one for the top-level entities and one per facet, so a
  // single object has to serve the whole walk.
  EntitySearch result;
};

// A missing or non-array value gives an empty list, and elements of other types are dropped:
// ["Bob", 3, "Rob"] yields Bob and Rob.
std::vector<std::string> string_elements(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const Json& element : *value) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// The pointer refers to the string inside `object`, so it is valid only while that object lives
// unchanged. Null covers a missing key, another type and an empty string alike.
const std::string* non_empty_string(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// A key whose value gives no usable day is passed over like a missing one, so a malformed
// updated_at still lets the next key decide.
std::string first_day(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string day = ts_to_day(member(object, key));
    if (!day.empty()) return day;
  }
  return {};
}

bool is_eight_digits(const Json* value) {
  if (value == nullptr || !value->is_string()) return false;
  const std::string& text = value->get_ref<const std::string&>();
  return text.size() == 8 && tarnwick_core_support::ascii::all_digits(text);
}

// The sign is removed only for the digit check; the parser receives the trimmed text with it. A
// result that is not a 64-bit integer counts as no timestamp.
std::optional<std::int64_t> timestamp_ms(const Json& value) {
  if (value.is_number()) return edges::json_number_to_int64(value);
  if (value.is_string()) {
    std::string_view text = tarnwick_core_support::trim_unicode_white_space(value.get_ref<const std::string&>());
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!tarnwick_core_support::ascii::all_digits(digits)) {
      return std::nullopt;
    }
    const auto parsed = edges::parse_int_text(text);
    if (const auto* i = std::get_if<std::int64_t>(&parsed)) return *i;
  }
  return std::nullopt;
}

}  // namespace

std::string ts_to_day(const Json* value) {
  if (value == nullptr) return {};
  const auto ms = timestamp_ms(*value);
  if (!ms || *ms <= 0 || *ms > kMaxTimestampMs) return {};
  // The offset is looked up for this very instant, so days on either side of a clock change each
  // get their own.
  const std::int64_t local_ms = *ms + edges::utc_offset_ms_at(edges::machine_time_zone(), *ms);
  using namespace std::chrono;
  const sys_days last_day = sys_days{year{9999} / December / 31};
  // Rounds down, also below zero, which a small timestamp reaches west of UTC. With 3600000 ms and
  // an offset of -5 hours, local_ms is -14400000 and the day is -1, 19691231; plain division would
  // give day 0, 19700101.
  const std::int64_t day_number = local_ms >= 0 ? local_ms / kMsPerDay : -((-local_ms + kMsPerDay - 1) / kMsPerDay);
  // Past year 9999 the day would need more than eight digits.
  if (day_number > last_day.time_since_epoch().count()) return {};
  const year_month_day date{sys_days{days{day_number}}};
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string to_title_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode_text::next_code_point(text, i);
    // ASCII is decided without the ICU lookup, and so is the range below U+00AA, the first
    // alphabetic character beyond ASCII.
    const bool alphabetic = (c < 0x80) ? tarnwick_core_support::ascii::is_letter(c)
                                       : (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
    if (!alphabetic) {
      unicode_text::append_utf8(out, c);
      in_word = false;
      continue;
    }
    // The mapping is walked as a sequence because one character can become several, as "ß" does
    // when upper-cased to "SS".
    for (char32_t m : in_word ? tarnwick_core_text::lower_case_char(c) : tarnwick_core_text::upper_case_char(c)) {
      unicode_text::append_utf8(out, m);
    }
    in_word = true;
  }
  return out;
}

namespace {

// Every entity file, counted and dated; unless `census_only`, also read and turned into rows.
[[nodiscard]] std::expected<EntitySearch, std::string> walk_entity_files(std::string_view journal, bool census_only) {
  const fs::path root(journal);
  EntityFiles files;
  files.census_only = census_only;

  // An ordered map, so rows come out sorted by id. In a census no record is filled in, so this
  // stays empty and the row loop below has nothing to do.
  std::map<std::string, Json> entities;
  auto entity_dirs = child_dirs(root / "entities");
  if (!entity_dirs) return std::unexpected(entity_dirs.error());
  auto entity_records = files.load(*entity_dirs);
  if (!entity_records) return std::unexpected(entity_records.error());
  for (std::size_t i = 0; i < entity_dirs->size(); ++i) {
    if ((*entity_records)[i]) entities.emplace((*entity_dirs)[i].first, std::move(*(*entity_records)[i]));
  }

  std::map<std::string, std::vector<std::pair<std::string, Json>>> attachments;  // id → (facet, record)
  auto facets = child_dirs(root / "facets");
  if (!facets) return std::unexpected(facets.error());
  for (const auto& [facet, facet_dir] : *facets) {
    auto facet_entities = child_dirs(fs::path(facet_dir) / "entities");
    if (!facet_entities) return std::unexpected(facet_entities.error());
    auto records = files.load(*facet_entities);
    if (!records) return std::unexpected(records.error());
    for (std::size_t i = 0; i < facet_entities->size(); ++i) {
      std::optional<Json>& record = (*records)[i];
      // A detached attachment is dropped here, so an entity with no other attachments is later
      // treated as having none and gets the single row without a facet.
      if (!record || edges::is_truthy(member(*record, "detached"))) continue;
      attachments[(*facet_entities)[i].first].emplace_back(facet, std::move(*record));
    }
  }

  std::vector<EntitySearchRow>& rows = files.result.rows;
  // Only ids with a top-level record produce rows; attachments under any other id are never looked
  // up. A blocked entity is left out together with all its facets.
  for (const auto& [id, record] : entities) {
    if (edges::is_truthy(member(record, "blocked"))) continue;
    const std::string* given = non_empty_string(record, "name");
    std::string name;
    if (given != nullptr) {
      name = *given;
    } else {
      // Without a usable name the id stands in: "mary_smith" becomes "Mary Smith".
      std::string spaced = id;
      std::ranges::replace(spaced, '_', ' ');
      name = to_title_case(spaced);
    }
    const std::string* type = non_empty_string(record, "type");
    std::vector<std::string> base{fmt::format("{} ({})", name, type != nullptr ? *type : "Unknown")};
    if (const auto aka = string_elements(member(record, "aka")); !aka.empty()) {
      base.push_back(fmt::format("Also known as: {}", fmt::join(aka, ", ")));
    }
    const std::string path = "entity_search:" + id;

    const auto attached = attachments.find(id);
    if (attached == attachments.end()) {
      rows.push_back({.content = fmt::format("{}", fmt::join(base, "\n")),
                      .path = path,
                      .day = first_day(record, {"updated_at", "created_at"})});
      continue;
    }
    // One document per facet repeats the entity's name and aliases, which its own file may
    // hold up to the settings-file bound: its documents stop at the bound of one file's rows.
    std::int64_t position = 0;
    // Starts at zero for each entity, so one with many facets does not use up the allowance of the
    // next.
    std::uint64_t bytes = 0;
    for (const auto& [facet, facet_record] : attached->second) {
      std::vector<std::string> lines = base;
      if (const std::string* description = non_empty_string(facet_record, "description")) lines.push_back(*description);
      if (const auto tags = string_elements(member(facet_record, "tags")); !tags.empty()) {
        lines.push_back(fmt::format("Tags: {}", fmt::join(tags, ", ")));
      }
      const Json* last_seen = member(facet_record, "last_seen");
      // An eight-digit last_seen is taken as the day itself. Any other form is ignored, not
      // converted, and the facet's timestamps decide.
      std::string day = is_eight_digits(last_seen) ? last_seen->get<std::string>()
                                                   : first_day(facet_record, {"updated_at", "attached_at"});
      EntitySearchRow row{.content = fmt::format("{}", fmt::join(lines, "\n")),
                          .path = path,
                          .day = std::move(day),
                          .facet = tarnwick_core_text::lower_case_text(facet),
                          .idx = position++};
      const std::uint64_t row_bytes = row_bound::chunk_row_bytes(row);
      // `bytes` never exceeds the bound, so the subtraction cannot wrap. With a bound of 100 and
      // 70 used, a row of 40 exceeds the remaining 30 and stops, while a row of exactly 30 still
      // fits.
      if (row_bytes > row_bound::kMinFileBytes - bytes) {
        files.result.warnings.push_back(row_bound::chunks_left_out(fmt::format("entities/{}/entity.json", id),
                                                                   static_cast<std::uint64_t>(position - 1),
                                                                   row_bound::kMinFileBytes));
        // Later, smaller rows are not tried, which keeps the idx values of an entity contiguous
        // from 0.
        break;
      }
      bytes += row_bytes;
      rows.push_back(std::move(row));
    }
  }
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return; without it all rows would be copied.
  return std::move(files.result);
}

}  // namespace

std::expected<EntitySearch, std::string> entity_file_census(std::string_view journal) {
  return walk_entity_files(journal, /*census_only=*/true);
}

std::expected<EntitySearch, std::string> build_entity_search(std::string_view journal) {
  return walk_entity_files(journal, /*census_only=*/false);
}

}  // namespace tarnwick_core_indexer::entity_search
