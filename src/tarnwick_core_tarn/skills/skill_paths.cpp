/*
 * Computes where a project directory lies, what text a relative link needs and whether an old link
 * points at a dropped skill. The first function asks the file system which ancestors exist; the
 * other two work purely on path components.
 */
#include "tarnwick_core_tarn/skills/skill_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;

// The named components of an absolute path: no root, no empty or "." component.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

bool entry_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

fs::path project_directory(std::string_view option, const fs::path& home, const fs::path& current) {
  fs::path wanted;
  if (option.empty()) {
    wanted = current;
  } else if (option == "~") {
    wanted = home;
  } else if (option.starts_with("~/")) {
    wanted = home / option.substr(2);
  } else if (fs::path(option).is_absolute()) {
    wanted = option;
  } else {
    wanted = current / option;
  }

  // Walk up to the deepest ancestor that exists, keeping the components that do not.
  std::vector<fs::path> missing;
  fs::path existing = wanted;
  // With "/h/p" existing and "/h/p/x/y" wanted, this collects "y" then "x" and stops at "/h/p";
  // the reverse loop below puts back "x/y". The break ends the walk at the root, whose parent is
  // itself.
  while (!entry_exists(existing)) {
    const fs::path parent = existing.parent_path();
    if (parent == existing || parent.empty()) break;
    if (!existing.filename().empty()) missing.push_back(existing.filename());
    existing = parent;
  }
  fs::path directory = canonical_path(existing).value_or(existing);
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) directory /= *part;
  return directory;
}

fs::path relative_link(const fs::path& skills_directory, const fs::path& source) {
  if (!skills_directory.is_absolute() || !source.is_absolute()) return source;
  const std::vector<fs::path> from = components(skills_directory);
  const std::vector<fs::path> to = components(source);
  // From "/p/a/skills" to "/p/t/x" the common part is "p"; two components remain on the left,
  // giving "../..", and "t/x" on the right, so the link is "../../t/x".
  const auto [from_rest, to_rest] = std::ranges::mismatch(from, to);
  fs::path link;
  for (auto part = from_rest; part != from.end(); ++part) link /= "..";
  for (auto part = to_rest; part != to.end(); ++part) link /= *part;
  return link.empty() ? fs::path(".") : link;
}

bool is_stale_product_link(const fs::path& link_text, const fs::path& skills_directory,
                           const fs::path& talent_directory, std::span<const std::string> current_skills) {
  // Joining an absolute `link_text` replaces `skills_directory`; normalizing then folds ".." so
  // that the parents can be compared as text.
  const fs::path leads_to = (skills_directory / link_text).lexically_normal();
  fs::path inside = leads_to;
  if (!inside.has_filename()) inside = inside.parent_path();  // a trailing separator names the same directory
  const fs::path name = inside.filename();
  if (name.empty() || name == "." || name == "..") return false;
  // Only a direct child counts, not a deeper path.
  if (inside.parent_path() != talent_directory.lexically_normal()) return false;
  return std::ranges::find(current_skills, name.native()) == current_skills.end();
}

}  // namespace tarnwick_core_tarn::skills
