/*
 * Derives a file's day, facet and agent from the text of its path alone, without opening the file.
 * The path is first split into pieces, and the first piece mostly decides which rules apply. The
 * rules run in sequence over one result, so a later match overwrites a day set earlier, and fields
 * that no rule touches stay empty.
 */
#include "tarnwick_core_indexer/metadata.h"

#include <vector>

#include "tarnwick_core_indexer/segment.h"

namespace tarnwick_core_indexer::metadata {
namespace {

std::string stem_of(std::string_view base, bool markdown) {
  if (markdown) return std::string(base.substr(0, base.size() - 3));
  // Only the last dot counts, so "a.b.txt" gives "a.b" and ".env" gives an empty stem.
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return std::string(base);
  return std::string(base.substr(0, dot));
}

}  // namespace

PathMetadata extract_path_metadata(std::string_view rel) {
  using segment::is_date_key;
  const std::vector<std::string> pieces = path_pieces(rel);
  const std::size_t n = pieces.size();
  // Safe even for an empty path, because path_pieces returns at least one piece.
  const std::string& base = pieces.back();
  const bool markdown = base.size() >= 3 && base.ends_with(".md");
  const std::string stem = stem_of(base, markdown);
  const std::string& first = pieces.front();

  PathMetadata meta;
  if (is_date_key(first)) meta.day = first;

  if (first == "facets" && n >= 3) {
    meta.facet = pieces[1];
    if (n >= 4) {
      if (is_date_key(stem)) {
        // A dated file name wins over a dated activities directory.
        meta.day = stem;
      } else if (n >= 5 && pieces[2] == "activities" && is_date_key(pieces[3])) {
        meta.day = pieces[3];
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (pieces[i] != "talents") continue;
      // The piece after "talents" counts as a facet only if it is a directory: "talents/work/a.md"
      // gives "work", while "talents/a.md" gives none. Only the first "talents" is considered.
      if (i + 1 < n - 1) meta.facet = pieces[i + 1];
      break;
    }
  }

  if (first == "reflections" && n >= 3 && pieces[1] == "weekly" && is_date_key(stem)) meta.day = stem;
  if (first == "imports" && n >= 2) {
    const std::string& second = pieces[1];
    const std::size_t underscore = second.find('_');
    if (underscore != std::string::npos) {
      // Taken as written, with no date-key check: "20250102_0930" gives "20250102".
      meta.day = second.substr(0, underscore);
    } else {
      // The first eight characters, counted as code points, not bytes.
      std::size_t end = 0;
      // Each round takes a lead byte plus its continuation bytes, so the cut never splits a UTF-8
      // character.
      for (int count = 0; count < 8 && end < second.size(); ++count) {
        ++end;
        while (end < second.size() && (static_cast<unsigned char>(second[end]) & 0xC0) == 0x80) ++end;
      }
      meta.day = second.substr(0, end);
    }
  }
  if (first == "config" && n >= 3 && pieces[1] == "actions" && is_date_key(stem)) meta.day = stem;

  if (markdown) {
    if (first == "apps" && n >= 4) {
      // For example, "apps/mail/notes/daily.md" gives "mail:daily".
      meta.agent = pieces[1] + ":" + stem;
    } else if (first == "facets" && n >= 4 && pieces[2] == "news") {
      meta.agent = "news";
    } else if (first == "imports") {
      meta.agent = "import";
    } else if (first == "reflections" && n >= 3 && pieces[1] == "weekly") {
      meta.agent = "reflection";
    } else {
      meta.agent = stem;
    }
  }
  return meta;
}

std::vector<std::string> path_pieces(std::string_view rel) {
  // Starts with one empty piece, so callers may use front() and back() unconditionally.
  std::vector<std::string> pieces(1);
  for (const char c : rel) {
    if (c == '/' || c == '\\') {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

}  // namespace tarnwick_core_indexer::metadata
