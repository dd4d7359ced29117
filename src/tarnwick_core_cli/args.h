// The executable's command-line grammar: exact words, no abbreviations, no option=value forms.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick_core_cli {

// Values are kept as the raw bytes given; an empty argument is a present, empty value.
struct Usage {
  bool operator==(const Usage&) const = default;
};
struct Version {
  bool operator==(const Version&) const = default;
};
struct JournalPath {
  std::optional<std::string> journal;
  bool create = false;
  bool operator==(const JournalPath&) const = default;
};
struct Indexer {
  std::optional<std::string> journal;
  std::optional<std::string> rescan_file;
  bool reset = false;
  bool rebuild_edges = false;
  bool rescan = false;
  bool rescan_full = false;
  bool operator==(const Indexer&) const = default;
};
struct VornService {
  bool verbose = false;
  bool debug = false;
  bool operator==(const VornService&) const = default;
};

using CliCommand = std::variant<Usage, Version, JournalPath, Indexer, VornService>;

// Classifies the arguments that follow the program name. Pure.
CliCommand evaluate_args(std::span<const std::string> args);

// "tarnwick-core <version>\n"
std::string version_line(std::string_view version);

inline constexpr std::string_view kVersion = "1.0.22";

inline constexpr std::string_view kUsageText =
    "Usage:\n"
    "  tarnwick-core --version\n"
    "  tarnwick-core journal-path [--journal PATH] [--create]\n"
    "  tarnwick-core indexer [--journal PATH] [--reset] [--rebuild-edges] [--rescan | --rescan-full | --rescan-file PATH]\n"
    "  tarnwick-core vorn service [-v | --verbose] [-d | --debug]\n";

}  // namespace tarnwick_core_cli
