/*
 * Finds the stream name of the segment that a journal-relative path lies in. segment_prefix cuts
 * the path down to its segment directory, and extract_stream resolves that directory inside the
 * journal and reads the marker there. The result keeps two cases apart: no stream to name, and a
 * marker that is there but unusable.
 */
#include "tarnwick_core_indexer/stream.h"

#include <fmt/core.h>


#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/file_read.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer::stream {

std::optional<std::string> segment_prefix(std::string_view rel) {
  std::string normalised(rel);
  for (char& c : normalised) {
    if (c == '\\') c = '/';
  }
  const std::size_t first = normalised.find('/');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t second = normalised.find('/', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::size_t third = normalised.find('/', second + 1);
  // Without a third slash the piece runs to the end of the path, so a segment directory itself is
  // accepted as well as a file in it.
  const std::string_view piece =
      std::string_view(normalised).substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  // The piece need only contain a key, and the first piece is not checked as a day:
  // "20240105/mic/093000_300_x/a.md" gives "20240105/mic/093000_300_x".
  if (!segment::segment_key(piece)) return std::nullopt;
  normalised.resize(third == std::string::npos ? normalised.size() : third);
  return normalised;
}

std::expected<std::optional<std::string>, std::string> extract_stream(std::string_view journal, std::string_view rel) {
  const auto prefix = segment_prefix(rel);
  if (!prefix) return std::nullopt;
  const auto dir = paths::resolve_journal_path(journal, *prefix);
  if (!dir) return std::unexpected(fmt::format("stream marker path failed for {}: {}", *prefix, paths::describe(dir.error())));
  const std::string marker = paths::join_path(*dir, "stream.json");
  const auto text = file_read::read_text(marker, tarnwick_core_support::bounded_file::kMarkerFileBytes);
  if (!text) {
    // A missing marker is an ordinary state, so it must be told apart from a failed read before an
    // error is returned.
    if (text.error().missing) return std::nullopt;
    return std::unexpected(
        fmt::format("stream marker read failed for {}: {}", tarnwick_core_support::utf8::to_lossy(marker), text.error().text));
  }
  const auto value = content::parse_json_value(*text);
  if (!value) {
    return std::unexpected(
        fmt::format("stream marker JSON failed for {}: {}", tarnwick_core_support::utf8::to_lossy(marker), value.error()));
  }
  // Valid JSON of another shape counts as naming no stream rather than as an error. The object
  // check comes first because the member lookup needs one.
  if (!value->is_object()) return std::nullopt;
  const auto member = value->find("stream");
  if (member == value->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace tarnwick_core_indexer::stream
