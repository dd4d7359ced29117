/*
 * Builds the full-text rows that stand for a segment as a whole. build_segment_aggregate looks up
 * the stream and the directory, globs the talent files, sorts and joins them, then cuts the joined
 * text into chunks and turns those into rows under a byte bound. Each helper adds its problems to
 * the aggregate's warnings and lets the work go on with what is left. The order of files must be
 * settled before joining, because it decides the document and with it the number of each row.
 */
#include "tarnwick_core_indexer/segment_aggregate.h"

#include <fmt/core.h>

#include <algorithm>

#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer/row_bound.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer/stream.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::segment_aggregate {
namespace {

using tarnwick_core_support::os_error_message;
using tarnwick_core_support::utf8::to_lossy;

// Talent outputs lie directly in the segment's "talents" directory or one directory deeper.
constexpr std::string_view kTalentPatterns[] = {"talents/*.md", "talents/*/*.md"};

// The files in the order they are joined: by the bytes of their path texts, so that
// "talents/a.md" comes before "talents/a/b.md" ('.' < '/') and capitals before small letters.
void sort_by_path_text(std::vector<std::string>& paths) {
  // Pairing each path with its lossy text converts it once rather than at every comparison. The
  // sort is stable, so paths whose lossy texts are equal keep the order they came in.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(paths.size());
  for (std::string& path : paths) {
    std::string key = to_lossy(path);
    keyed.emplace_back(std::move(key), std::move(path));
  }
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
  paths.clear();
  for (auto& [key, path] : keyed) paths.push_back(std::move(path));
}

// The joined texts of the files that could be read; a failed read is a warning and leaves
// the aggregate incomplete.
std::string join_files(const std::vector<std::string>& paths, SegmentAggregate& aggregate) {
  std::string document;
  bool first = true;
  for (const std::string& path : paths) {
    auto text = file_read::read_text(path, file_read::kIndexedFileBytes);
    if (!text) {
      aggregate.warnings.push_back(
          fmt::format("segment aggregate read failed for {}: {}", to_lossy(path), text.error().text));
      aggregate.complete = false;
      continue;
    }
    // The flag, not an empty `document`, tells whether a separator is due: an empty first file is
    // still set apart from the second, and a file that failed to read adds no separator.
    if (!first) document.append(kFileSeparator);
    document.append(*text);
    first = false;
  }
  return document;
}

}  // namespace

void glob_segment_files(std::string_view dir, std::string_view pattern, std::vector<std::string>& matches,
                        std::vector<std::string>& warnings) {
  // Checked before the walk; a refused root adds one warning and no matches.
  if (!tarnwick_core_support::utf8::is_valid(dir)) {
    warnings.push_back(fmt::format("segment aggregate glob root is not valid UTF-8: {}", to_lossy(dir)));
    return;
  }
  // The directory is the walk's root rather than part of the pattern, so characters of its
  // name are never read as wildcards.
  discovery::FileMap found;
  std::vector<discovery::Traversal> unreadable;
  auto walked = discovery::glob_relative_files_lenient(dir, dir, pattern, found, unreadable);
  // Directories the walk could not read are reported one by one, apart from an error that the walk
  // itself returns below.
  for (const discovery::Traversal& failure : unreadable) {
    warnings.push_back(fmt::format("segment aggregate glob failed: attempting to read `{}` resulted in an error: {}",
                                   to_lossy(failure.path), os_error_message(failure.error_number)));
  }
  if (!walked) {
    if (const auto* invalid = std::get_if<discovery::InvalidPattern>(&walked.error())) {
      warnings.push_back(fmt::format("segment aggregate glob pattern failed for {}: {}", paths::join_path(dir, pattern),
                                     glob_match::describe(invalid->error)));
    } else {
      warnings.push_back(fmt::format("segment aggregate glob failed: {}", discovery::describe(walked.error())));
    }
  }
  // Runs after a failed walk too, so files that were found before the error are kept.
  for (const auto& entry : found.entries()) matches.push_back(found.absolute(entry));
}

SegmentAggregate build_segment_aggregate(std::string_view journal, std::string_view segment) {
  SegmentAggregate aggregate;
  std::optional<std::string> stream;
  if (auto found = stream::extract_stream(journal, segment)) {
    stream = std::move(*found);
  } else {
    // A marker that cannot be used costs the rows their stream name, not their existence: `stream`
    // stays empty and `complete` is untouched.
    aggregate.warnings.push_back(std::move(found.error()));
  }
  const auto dir = paths::resolve_journal_path(journal, segment);
  // Without a directory there is nothing to glob, so the result carries warnings and no rows.
  if (!dir) {
    aggregate.warnings.push_back(
        fmt::format("segment aggregate path failed for {}: {}", segment, paths::describe(dir.error())));
    return aggregate;
  }

  std::vector<std::string> files;
  for (const std::string_view pattern : kTalentPatterns) glob_segment_files(*dir, pattern, files, aggregate.warnings);
  // The matches arrive as one run per pattern; sorting them together puts files of both depths
  // into a single order that does not depend on the walk.
  sort_by_path_text(files);
  const std::string document = join_files(files, aggregate);

  // The day is the text before the first slash. Without a slash, find returns npos and substr
  // takes the whole segment.
  const std::string day(segment.substr(0, segment.find('/')));
  const std::string bucket(segment::time_bucket(segment));
  // The aggregate's rows are bounded like one file's, by the size of the joined document.
  const std::uint64_t max_bytes = row_bound::file_row_bytes(document.size());
  // A joined document of 1 MiB gets the minimum of 48 MiB, one of 20 MiB gets 80 MiB. The chunker
  // receives the same bound that the loop below applies to whole rows.
  chunker::MarkdownChunks cut = chunker::format_markdown(document, max_bytes);
  aggregate.warnings.insert(aggregate.warnings.end(), std::make_move_iterator(cut.warnings.begin()),
                            std::make_move_iterator(cut.warnings.end()));
  std::uint64_t bytes = 0;
  // Text can be cut in two places, by the chunker or by the loop below, and one warning at the end
  // covers both.
  bool full = cut.left_out != 0;
  for (const std::string& chunk : cut.chunks) {
    const std::string_view text = tarnwick_core_support::trim_unicode_white_space(chunk);
    if (text.empty()) continue;
    // Numbered by the rows kept so far, so a blank chunk skipped above leaves no gap.
    const auto idx = static_cast<std::int64_t>(aggregate.rows.size());
    SegmentAggregateRow row{std::string(segment), day, "", "segment", bucket, std::string(text), stream, idx};
    // Measured before the row is moved away. The path, day, agent, stream and bucket count along
    // with the content, so many tiny chunks also use up the bound.
    const std::uint64_t row_bytes = row_bound::chunk_row_bytes(row);
    // `bytes` never exceeds `max_bytes`, so the subtraction cannot wrap, as adding a large row
    // first could. With a bound of 100 and 90 used, a row of 10 fits and one of 11 ends the loop;
    // later, smaller chunks are not tried.
    if (row_bytes > max_bytes - bytes) {
      full = true;
      break;
    }
    bytes += row_bytes;
    aggregate.rows.push_back(std::move(row));
  }
  if (full) {
    aggregate.warnings.push_back(
        row_bound::chunks_left_out(fmt::format("the segment aggregate of {}", segment), aggregate.rows.size(), max_bytes));
  }
  return aggregate;
}

}  // namespace tarnwick_core_indexer::segment_aggregate
