// The pieces of `transcripts read` that need no I/O: which sources to ask for, the end of a
// time window, and the byte budget of the printed markdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::handlers::transcripts {

struct SourceFlags {
  bool full = false;
  bool raw = false;
  bool transcripts = false;  // --transcripts or --audio
  bool percepts = false;     // --percepts or --screen
  bool agents = false;
};

struct SourceSwitches {
  bool transcripts = false;
  bool percepts = false;
  bool agents = false;
  bool operator==(const SourceSwitches&) const = default;
};

// --full asks for all three, --raw for transcripts and percepts; otherwise the named sources,
// and with none named, transcripts and agents.
SourceSwitches source_switches(const SourceFlags& flags);

// "HHMMSS" of (HH × 3600 + (MM + length) × 60 + SS) mod 86400, or nothing when `start` is not
// three two-byte numbers. The window wraps at midnight; any length gives the same end as its
// remainder modulo a day's 1440 minutes, so no length overflows.
std::optional<std::string> window_end(std::string_view start, std::int64_t length_minutes);

struct BudgetedMarkdown {
  std::string stdout_text;
  std::string stderr_text;
};

// The markdown and "\n" when it fits `max_bytes` (0: no budget); else its longest prefix of at
// most `max_bytes` bytes that ends on a character boundary, with the truncation note on stderr.
BudgetedMarkdown budget_markdown(std::string_view markdown, std::uint64_t max_bytes);

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
