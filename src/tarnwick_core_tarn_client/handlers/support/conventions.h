// What every support command shares: the submit switch, the support gate, the module's own
// request-error texts, the two-stream report, consent prompts answered from piped standard
// input, draft capture and the dry-run report.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::support {

// The requests besides a command's own that no record holds: the support switch every command
// reads first, and the draft a dry run leaves for review. (The diagnostics snapshot a ticket or
// feedback carries and the knowledge-base search create runs first are the routes of `support
// diagnose` and `support search`.)
inline const kit::Route kSupportConfig{.method = ZudevoMethod::Get, .path = "/app/support/api/config"};
inline const kit::Route kDraft{.method = ZudevoMethod::Post, .path = "/app/support/api/draft"};

// Shown when the journal server cannot be reached, so the user can still ask for help.
inline constexpr std::string_view kSupportWebsite = "https://tarnwick.app/support";

inline constexpr std::string_view kSupportDisabledText = "Support agent is disabled in settings.";
inline constexpr std::string_view kUnreachableText =
    "I couldn't reach support because tarnwick isn't reachable right now.";
inline constexpr std::string_view kDraftNotCapturedText =
    "(Draft not captured — tarnwick wasn't reachable to save it for review.)";

// Whether the command sends for real: its record's "--submit" (`submit`), except that its negated
// spelling ("--no-submit"), written anywhere, always keeps the command a draft.
// `states_given` are the states of every spelling given, `on` the flag's state.
bool submit_requested(const std::vector<bool>& states_given, bool on);
template <class Record>
bool submit_requested(const kit::Args<Record>& args, kit::FlagKey<Record> submit) {
  return submit_requested(args.flag_states(submit), args.flag(submit));
}

// The lines and stdout-less outcomes of a failed request: the two unreachable lines (the
// second naming the support website), or the time-out, unreadable or server text.
std::vector<std::string> support_error_lines(const ZudevoError& error);
CommandOutput support_error_output(const ZudevoError& error);

// Progress, prompts and previews a command collects before it prints anything.
struct ReportLines {
  std::vector<std::string> out;
  std::vector<std::string> err;
};

// Each list joined with "\n" plus a final "\n"; an empty list prints nothing.
CommandOutput report_output(const ReportLines& report, std::int32_t exit_code);
// What was collected, followed on stderr by the error's lines; exit 1.
CommandOutput support_error_report(ReportLines report, const ZudevoError& error);

// GET the support config; its reply when `enabled` is JSON true, else the finished outcome.
[[nodiscard]] std::expected<JsonValue, CommandOutput> require_support_enabled(HttpTransport& transport);

// The lines of the piped standard input, shared by every prompt of one command, read one at a
// time as the prompts want them. A line ends at "\n" (a "\r" before it is dropped); text after
// the last "\n" is one more line. A line longer than kMaxAnswerBytes is no answer: the input
// ends there, as it does after kMaxAnswers lines, so an endless line or an endless run of
// answers never holds a command up or fills its memory.
class AnswerLines {
 public:
  static constexpr std::size_t kMaxAnswerBytes = 4096;
  static constexpr std::size_t kMaxAnswers = 100;

  explicit AnswerLines(const CommandInvocation& invocation) : invocation_(&invocation) {}
  std::optional<std::string> next();
  // The outcome of a failed read of standard input, which then gives no lines.
  const std::optional<CommandOutput>& read_failure() const { return read_failure_; }

 private:
  const CommandInvocation* invocation_;
  std::size_t taken_ = 0;
  bool ended_ = false;
  std::optional<CommandOutput> read_failure_{};
};

enum class ConfirmAnswer { No, Yes, Aborted };

// Echoes the prompt and the answer into the report; asks again after an invalid answer.
ConfirmAnswer confirm(ReportLines& report, AnswerLines& answers, std::string_view prompt);

// confirm, ending the command unless the answer is yes: No appends `cancelled` (exit 0),
// Aborted keeps what was collected (exit 1), standard input that cannot be read ends it with
// the read failure alone.
[[nodiscard]] std::optional<CommandOutput> refused_consent(ReportLines& report, AnswerLines& answers,
                                                         std::string_view prompt, std::string_view cancelled);

// POSTs the draft for review; a failure only adds the not-captured line to stderr.
void save_draft(HttpTransport& transport, ReportLines& report, std::string_view verb, JsonValue payload,
                std::optional<JsonValue> snapshot);

struct DraftInput {
  std::string subject;
  std::string product;
  std::string severity;
  std::optional<std::string> category;
  std::string body;
  JsonValue snapshot;
  std::string portal_url;
};

void dry_run_report(ReportLines& report, const DraftInput& draft);

// The config's `portal_url` when it is a string, else "".
std::string portal_url(const JsonValue& config);

JsonValue ticket_payload(std::string_view subject, std::string_view description, std::string_view product,
                         std::string_view severity, const std::optional<std::string>& category,
                         const JsonValue& snapshot, bool anonymous);

// "{} bytes", "{} KB" (whole, ties to even) or "{:.1} MB".
std::string human_size(std::uint64_t bytes);

// "?" for an absent or null value, else kit::value_text.
std::string value_or_mark(const JsonValue* value);
// "" (or `fallback`) for an absent or null value, else kit::value_text.
std::string value_or(const JsonValue* value, std::string_view fallback);

// `text` padded with spaces to `width` characters, on the left or the right; never cut.
std::string pad_start(std::string_view text, std::size_t width);
std::string pad_end(std::string_view text, std::size_t width);

}  // namespace tarnwick_core_tarn_client::handlers::support
