/*
 * Decides what `read` asks for and how much of the answer it prints. The source switches and the
 * window's end go into the query before the request, and the budget is applied to the markdown
 * that comes back. No state is kept between the steps.
 */
#include "tarnwick_core_tarn_client/handlers/transcripts/read_request.h"

#include <fmt/format.h>

#include "tarnwick_core_support/number_text.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/handlers/transcripts/clock_text.h"

namespace tarnwick_core_tarn_client::handlers::transcripts {
namespace {

constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

SourceSwitches source_switches(const SourceFlags& flags) {
  if (flags.full) return {.transcripts = true, .percepts = true, .agents = true};
  if (flags.raw) return {.transcripts = true, .percepts = true, .agents = false};
  // Each default holds only while the other two sources are unnamed. With percepts alone both
  // defaults are false, so only percepts are asked for.
  return {
      .transcripts = flags.transcripts || (!flags.agents && !flags.percepts),
      .percepts = flags.percepts,
      .agents = flags.agents || (!flags.transcripts && !flags.percepts),
  };
}

std::optional<std::string> window_end(std::string_view start, std::int64_t length_minutes) {
  if (start.size() != 6) return std::nullopt;
  const auto hours = two_char_number(start.substr(0, 2));
  const auto minutes = two_char_number(start.substr(2, 2));
  const auto seconds = two_char_number(start.substr(4, 2));
  if (!hours || !minutes || !seconds) return std::nullopt;
  // Reduced before it is multiplied, so a huge length cannot overflow. Adding a day makes a
  // negative remainder positive: -30 becomes 1410.
  const std::int64_t length = (length_minutes % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  const std::int64_t total = std::int64_t{*hours} * 3600 + (*minutes + length) * 60 + *seconds;
  // "233000" plus 45 minutes is 84600 + 2700 = 87300, which leaves 900 and gives "001500". Signed
  // pieces can make the total negative, hence the second remainder.
  const std::int64_t end = (total % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  return fmt::format("{:02}{:02}{:02}", end / 3600, end / 60 % 60, end % 60);
}

BudgetedMarkdown budget_markdown(std::string_view markdown, std::uint64_t max_bytes) {
  if (max_bytes == 0 || markdown.size() <= max_bytes) return {.stdout_text = std::string(markdown) + "\n", .stderr_text = ""};
  // The cast loses nothing, since max_bytes is below the text's size here.
  const std::size_t cut = tarnwick_core_support::utf8::floor_char_boundary(markdown, static_cast<std::size_t>(max_bytes));
  return {
      .stdout_text = std::string(markdown.substr(0, cut)) + "\n",
      .stderr_text = fmt::format("[truncated: {} bytes total, --max {}]\n",
                                 tarnwick_core_support::group_thousands(markdown.size()),
                                 tarnwick_core_support::group_thousands(max_bytes)),
  };
}

}  // namespace tarnwick_core_tarn_client::handlers::transcripts
