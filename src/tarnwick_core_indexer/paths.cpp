/*
 * Converts between journal-relative paths and file paths in both directions, working on the text
 * only and never asking the file system. Going out, the relative path is checked component by
 * component before it is joined to the journal, with a dated first component sent below
 * "chronicle". Coming back, both paths are split into normalised components and the journal's are
 * stripped from the front.
 */
#include "tarnwick_core_indexer/paths.h"

#include <vector>

#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer::paths {
namespace {

// Components of a file-system path in normalised form: empty and "." components vanish,
// ".." stays. `absolute` tells whether the path began at the root.
struct Components {
  bool absolute = false;
  // Views into the string that was split, which must outlive this struct.
  std::vector<std::string_view> parts;
};

Components split_components(std::string_view path) {
  Components out;
  out.absolute = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing '/' or an empty path yields one last empty
  // piece, which is then dropped; "/a//./b/" becomes absolute with "a" and "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    if (!piece.empty() && piece != ".") out.parts.push_back(piece);
    start = end + 1;
  }
  return out;
}

// The parts of `path` after `prefix`, when `prefix` is a component-wise prefix of it.
std::optional<std::vector<std::string_view>> strip_prefix(const Components& path, const Components& prefix) {
  // Comparing whole components keeps "/journal2/x" from counting as inside "/journal". An absolute
  // path never matches a relative prefix.
  if (path.absolute != prefix.absolute || prefix.parts.size() > path.parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.parts.size(); ++i) {
    if (path.parts[i] != prefix.parts[i]) return std::nullopt;
  }
  return std::vector<std::string_view>(path.parts.begin() + static_cast<std::ptrdiff_t>(prefix.parts.size()),
                                       path.parts.end());
}

}  // namespace

std::string_view describe(JournalPathError error) {
  switch (error) {
    case JournalPathError::Empty:
      return "rel must be non-empty";
    case JournalPathError::Absolute:
      return "rel must be journal-relative";
    case JournalPathError::Backslash:
      return "rel must use POSIX separators";
    case JournalPathError::BadComponent:
      return "rel must not contain empty, '.', or '..' components";
  }
  // Reached only for a value outside the enumerators.
  return "rel is invalid";
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

std::expected<std::string, JournalPathError> resolve_journal_path(std::string_view journal, std::string_view rel) {
  // The order of these checks decides which error is reported when several apply; it also lets
  // front() rely on a non-empty text.
  if (rel.empty()) return std::unexpected(JournalPathError::Empty);
  if (rel.front() == '/') return std::unexpected(JournalPathError::Absolute);
  if (rel.find('\\') != std::string_view::npos) return std::unexpected(JournalPathError::Backslash);
  std::string_view first;
  std::size_t start = 0;
  while (true) {
    std::size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    const std::string_view piece = rel.substr(start, end - start);
    // A trailing '/' is rejected here too: "a/" leaves an empty last piece.
    if (piece.empty() || piece == "." || piece == "..") return std::unexpected(JournalPathError::BadComponent);
    // Later rounds start at 1 or more, so this keeps the first component only.
    if (start == 0) first = piece;
    if (end == rel.size()) break;
    start = end + 1;
  }
  // The day stays in the path: a dated "DAY/a.md" becomes "<journal>/chronicle/DAY/a.md".
  if (segment::is_date_key(first)) return join_path(join_path(journal, "chronicle"), rel);
  return join_path(journal, rel);
}

std::optional<std::string> relative_to_journal(std::string_view journal, std::string_view path) {
  const Components file = split_components(path);
  const Components root = split_components(journal);
  Components chronicle = root;
  chronicle.parts.push_back("chronicle");
  auto rest = strip_prefix(file, chronicle);
  // The plain root is the fallback for files outside "chronicle". A path equal to either prefix
  // gives an empty text, not nullopt.
  if (!rest) rest = strip_prefix(file, root);
  if (!rest) return std::nullopt;
  std::string out;
  for (const std::string_view part : *rest) {
    // One component that is not UTF-8 rejects the whole path, so a partly built result is never
    // returned.
    if (!tarnwick_core_support::utf8::is_valid(part)) return std::nullopt;
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

}  // namespace tarnwick_core_indexer::paths
