/*
 * Builds a usage error whose message is first wrapped to a fixed width, then passed with the usage
 * line to the kit's box layout.
 */
#include "tarnwick_core_tarn_client/handlers/ledger/wrapped_usage_box.h"

#include <string>
#include <vector>

#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::ledger_tables {
namespace {

constexpr std::size_t kFillWidth = 65;

// Words are added to a line while it stays within the width; a longer word stands alone.
std::vector<std::string> refill(std::string_view message) {
  // Widths are counted in characters, not bytes. The invalid-sort message shows the limit: its
  // text up to "of age_days_desc," is 49 long, and 49 + 1 + 15 for "opened_at_desc," is exactly
  // 65, so that word still fits and "closed_at_desc" starts a second line.
  std::vector<std::string> lines;
  std::string line;
  for (std::string_view word : tarnwick_core_support::split_unicode_white_space(message)) {
    if (line.empty()) {
      line = word;
    } else if (kit::char_count(line) + 1 + kit::char_count(word) <= kFillWidth) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(std::move(line));
      line = word;
    }
  }
  // The second condition makes an empty or blank message yield one empty line, so the box is given
  // at least one message line.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

CommandOutput wrapped_usage_error_output(std::string_view usage_words, std::span<const std::string_view> positional_names,
                                         std::string_view message) {
  return kit::usage_box_lines(kit::usage_line(usage_words, positional_names), usage_words, refill(message));
}

}  // namespace tarnwick_core_tarn_client::handlers::ledger_tables
