/*
 * Decides which directory is the journal and records which source won. `resolve_journal_path`
 * works only from its arguments, so the environment value, config text, checkout root and home
 * must be gathered beforehand. Home values are cleaned as text alone, without looking at the disk;
 * only the checkout test consults the file system.
 */
#include "tarnwick_core_journal/location.h"

#include <sys/stat.h>

#include <vector>

#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_journal {
namespace {

// Any stat failure counts as absence, including a dangling link or a directory that may not be
// searched.
bool exists_following_links(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string join(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  // An empty directory keeps the name relative instead of turning it into "/name".
  if (joined.empty()) return std::string(name);
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

// Lexical clean-up of a home value: no trailing slashes, no empty or "." components.
std::optional<std::string> normalize_home(std::string_view value) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  // An empty value lands here just as "/" or "///" does, so an empty home means the root.
  if (value.empty()) return "/";
  if (value.front() == '~') return std::nullopt;

  std::string prefix;
  // Exactly two leading slashes are kept, as POSIX allows them a meaning of their own; "///a//b"
  // becomes "/a/b".
  if (value.size() > 2 && value[0] == '/' && value[1] == '/' && value[2] != '/') {
    prefix = "//";
    value.remove_prefix(2);
  } else if (value.front() == '/') {
    prefix = "/";
    value.remove_prefix(1);
  }

  std::string kept;
  while (!value.empty()) {
    const std::size_t slash = value.find('/');
    const std::string_view component = value.substr(0, slash);
    // ".." is kept, because removing it as text could change the target when the component before
    // it is a link.
    if (!component.empty() && component != ".") {
      if (!kept.empty()) kept.push_back('/');
      kept.append(component);
    }
    if (slash == std::string_view::npos) break;
    value.remove_prefix(slash + 1);
  }
  // "/." gives "/", and "./." gives ".".
  if (kept.empty()) return prefix.empty() ? std::string(".") : prefix;
  return prefix + kept;
}

}  // namespace

std::string_view label(JournalSource source) {
  switch (source) {
    case JournalSource::Env: return "env";
    case JournalSource::Config: return "config";
    case JournalSource::Source: return "source";
    case JournalSource::Default: return "default";
  }
  return "default";
}

std::optional<std::string> discover_home(const std::optional<std::string>& home_env,
                                         const std::optional<std::string>& fallback) {
  const std::optional<std::string>& chosen = home_env ? home_env : fallback;
  if (!chosen) return std::nullopt;
  return normalize_home(*chosen);
}

std::optional<std::string> detect_checkout_root(const std::string& directory) {
  if (!exists_following_links(join(directory, "pyproject.toml"))) return std::nullopt;
  if (!exists_following_links(join(directory, ".git"))) return std::nullopt;
  return directory;
}

ResolvedJournal resolve_journal_path(const std::optional<std::string>& env,
                                     const std::optional<std::string>& config,
                                     const std::optional<std::string>& checkout,
                                     const std::string& home) {
  // Taken verbatim, so a value of spaces alone wins here, while the config text is trimmed first.
  if (env && !env->empty()) return {*env, JournalSource::Env};
  if (config) {
    const std::string_view trimmed = tarnwick_core_support::trim_unicode_white_space(*config);
    if (!trimmed.empty()) return {std::string(trimmed), JournalSource::Config};
  }
  if (checkout) return {join(*checkout, "journal"), JournalSource::Source};
  if (home.empty() || home == ".") return {"journal", JournalSource::Default};
  return {join(home, "journal"), JournalSource::Default};
}

}  // namespace tarnwick_core_journal
