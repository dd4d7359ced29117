#include "tarnwick_core_tarn_client/handlers/import/import_scan.h"

#include <array>
#include <expected>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/kit/classic_usage.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_import_command_rs {
namespace {

enum class Value : std::size_t { Timestamp, Facet, Setting, Source, Sync, Path, Count };
enum class Flag : std::size_t { Json, Save, Force, DryRun, Backends, ListImporters, DeterministicOnly, Count };
enum class Auto { None, Bare, Guided };

constexpr std::array<std::pair<std::string_view, Value>, 6> kValueOptions{{
    {"--timestamp", Value::Timestamp},
    {"--facet", Value::Facet},
    {"--setting", Value::Setting},
    {"--source", Value::Source},
    {"--sync", Value::Sync},
    {"--path", Value::Path},
}};

constexpr std::array<std::pair<std::string_view, Flag>, 7> kFlags{{
    {"--json", Flag::Json},
    {"--save", Flag::Save},
    {"--force", Flag::Force},
    {"--dry-run", Flag::DryRun},
    {"--backends", Flag::Backends},
    {"--list-importers", Flag::ListImporters},
    {"--deterministic-only", Flag::DeterministicOnly},
}};

struct Scanned {
  std::optional<std::string> media;
  std::vector<std::string> extra;
  std::array<std::optional<std::string>, static_cast<std::size_t>(Value::Count)> values{};
  std::array<bool, static_cast<std::size_t>(Flag::Count)> flags{};
  Auto auto_state = Auto::None;
  bool help = false;

  std::optional<std::string>& value(Value v) { return values[static_cast<std::size_t>(v)]; }
  bool& flag(Flag f) { return flags[static_cast<std::size_t>(f)]; }

  void positional(const std::string& word) {
    if (media) {
      extra.push_back(word);
    } else {
      media = word;
    }
  }
};

// The first error ends the scan and is its whole outcome.
[[nodiscard]] std::expected<Scanned, std::string> scan(const std::vector<std::string>& words) {
  Scanned scanned;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      scanned.help = true;
      continue;
    }
    if (word == "-v" || word == "--verbose") continue;
    if (word == "--") {
      for (std::size_t rest = i + 1; rest < words.size(); ++rest) scanned.positional(words[rest]);
      break;
    }
    if (word == "--auto") {
      const bool guided = i + 1 < words.size() && !words[i + 1].starts_with('-');
      if (guided) ++i;  // the guidance itself is not kept
      scanned.auto_state = guided ? Auto::Guided : Auto::Bare;
      continue;
    }
    if (word.starts_with("--auto=")) {
      scanned.auto_state = Auto::Guided;
      continue;
    }
    bool matched = false;
    for (const auto& [spelling, flag] : kFlags) {
      if (word == spelling) {
        scanned.flag(flag) = true;
        matched = true;
        break;
      }
    }
    for (const auto& [spelling, value] : kValueOptions) {
      if (matched) break;
      if (word == spelling) {
        if (i + 1 == words.size()) return std::unexpected(fmt::format("argument {}: expected one argument", word));
        scanned.value(value) = words[++i];
        matched = true;
      } else if (word.size() > spelling.size() && word.starts_with(spelling) && word[spelling.size()] == '=') {
        scanned.value(value) = word.substr(spelling.size() + 1);
        matched = true;
      }
    }
    if (matched) continue;
    if (word.starts_with('-')) return std::unexpected("unrecognized arguments: " + word);
    scanned.positional(word);
  }
  return scanned;
}

CommandOutput refusal(std::string line) {
  return CommandOutput{.stdout_text = "", .stderr_text = std::move(line), .exit_code = 2};
}

CommandOutput host_only(std::string_view option) {
  return refusal(fmt::format(
      "tarn import: `{}` requires the journal host. Run this on the journal host with `journal importer`.\n",
      option));
}

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(kImportUsage, "tarn import", message);
}

}  // namespace

std::variant<ImportRequest, CommandOutput> scan_import_words(const std::vector<std::string>& words) {
  auto scanned = scan(words);
  if (!scanned) return usage_error(scanned.error());
  if (scanned->help) return CommandOutput{.stdout_text = std::string(kImportUsage)};
  if (scanned->media == "journal-source") {
    return refusal("tarn import: journal-source management moved to `tarn call import <verb>`.\n");
  }
  if (scanned->flag(Flag::DryRun)) return host_only("--dry-run");
  if (scanned->flag(Flag::Backends)) return host_only("--backends");
  if (scanned->flag(Flag::ListImporters)) return host_only("--list-importers");
  if (scanned->value(Value::Sync)) return host_only("--sync");
  if (scanned->flag(Flag::Save)) return host_only("--save");
  if (scanned->value(Value::Path) && !scanned->value(Value::Path)->empty()) return host_only("--path");
  if (scanned->auto_state == Auto::Guided) {
    return refusal(
        "tarn import: `--auto <guidance>` requires the journal host. Use `--timestamp` here or run "
        "`journal importer`.\n");
  }
  if (!scanned->extra.empty()) {
    return usage_error(fmt::format("unexpected argument(s): {}", fmt::join(scanned->extra, " ")));
  }
  if (!scanned->media) return usage_error("the following arguments are required: media");
  return ImportRequest{
      .media = std::move(*scanned->media),
      .timestamp = std::move(scanned->value(Value::Timestamp)),
      .facet = std::move(scanned->value(Value::Facet)),
      .setting = std::move(scanned->value(Value::Setting)),
      .source = std::move(scanned->value(Value::Source)),
      .force = scanned->flag(Flag::Force),
      .deterministic_only = scanned->flag(Flag::DeterministicOnly),
      .json = scanned->flag(Flag::Json),
  };
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_import_command_rs
