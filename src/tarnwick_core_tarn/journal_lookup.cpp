/*
 * Finds the journal directory, then the port recorded inside it. The journal lookup tries its
 * sources in order of precedence and puts off the costly ones: home and configuration are read
 * after the environment fails to decide, and the directory walk comes last. Errors stop the
 * journal lookup, whereas the port lookup turns each failure into the default.
 */
#include "tarnwick_core_tarn/journal_lookup.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "tarnwick_core_journal/config.h"
#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn/project_root.h"

namespace tarnwick_core_tarn {
namespace {

// Keeps unset (nothing) apart from set but empty (an empty string).
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A failure to find the executable counts as no checkout, so the journal lookup can still go on to
// its other sources.
std::optional<std::string> checkout_root() {
  auto executable = current_executable();
  if (!executable) return std::nullopt;
  auto root = find_checkout_root(executable->parent_path());
  if (!root) return std::nullopt;
  return root->native();
}

// A decimal signed 64-bit integer with an optional leading "+" or "-", nothing else.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is cut off first. Without this test "+-5"
    // would be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "5015x" stops before the end and 9223372036854775808 is out of range; both give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view describe(JournalPathError error) {
  switch (error) {
    case JournalPathError::HomeUnavailable: return "home unavailable";
    case JournalPathError::ConfigDecode: return "config decode failed";
  }
  return {};
}

std::expected<ResolvedJournal, JournalPathError> resolve_journal() {
  const std::optional<std::string> env = environment("TARNWICK_JOURNAL");
  // Returned before the home is looked up, so a set variable works even where no home can be
  // found.
  if (env && !env->empty()) return ResolvedJournal{*env, tarnwick_core_journal::JournalSource::Env};
  const std::optional<std::string> home = home_directory();
  if (!home) return std::unexpected(JournalPathError::HomeUnavailable);
  auto configured = tarnwick_core_journal::read_config_journal(*home);
  if (!configured) return std::unexpected(JournalPathError::ConfigDecode);
  // The walk for a checkout is made only when the configuration does not already decide.
  const bool configured_decides =
      *configured && !tarnwick_core_support::trim_unicode_white_space(**configured).empty();
  return tarnwick_core_journal::resolve_journal_path(env, *configured,
                                                     configured_decides ? std::nullopt : checkout_root(), *home);
}

std::int64_t read_zudevo_port(const std::string& journal) {
  namespace bounded = tarnwick_core_support::bounded_file;
  const auto content = bounded::read_file(std::filesystem::path(journal) / "health" / "zudevo.port", bounded::kMarkerFileBytes);
  if (!content || !tarnwick_core_support::utf8::is_valid(*content)) return kDefaultZudevoPort;
  // The trim lets a file ending in a newline work: "5016\n" gives 5016.
  return parse_i64(tarnwick_core_support::trim_unicode_white_space(*content)).value_or(kDefaultZudevoPort);
}

}  // namespace tarnwick_core_tarn
