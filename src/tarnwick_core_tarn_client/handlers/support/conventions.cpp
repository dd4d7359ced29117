/*
 * Holds the steps the support commands share: checking that support is enabled, asking for
 * consent, building a ticket or its dry run, and reporting errors. Commands gather output in a
 * ReportLines, whose out and err lists become stdout and stderr only when report_output is called,
 * so what was gathered before a failure can still be printed with it. Consent runs from
 * refused_consent through confirm to AnswerLines, which hands out piped lines one at a time and
 * stays ended once it has ended.
 */
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {

std::string joined_lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

// A single false among the given states wins wherever it stands: {true, false} with on set still
// gives false. With no states given, the answer is simply on.
bool submit_requested(const std::vector<bool>& states_given, bool on) {
  const bool negated = std::ranges::find(states_given, false) != states_given.end();
  return !negated && on;
}

// Gives at least one line in either case, so a caller may take the front one without checking.
std::vector<std::string> support_error_lines(const ZudevoError& error) {
  if (error.get_if<ZudevoError::Transport>() != nullptr) {
    return {std::string(kUnreachableText), fmt::format("To file a support ticket, visit {}", kSupportWebsite)};
  }
  // Transport is answered above, so the unreachable choice is never shown.
  return {kit::request_error_text(error, kit::Unreachable::NoHttp)};
}

CommandOutput report_output(const ReportLines& report, std::int32_t exit_code) {
  return CommandOutput{
      .stdout_text = joined_lines(report.out), .stderr_text = joined_lines(report.err), .exit_code = exit_code};
}

CommandOutput support_error_output(const ZudevoError& error) { return support_error_report(ReportLines{}, error); }

// Takes the report by value and appends to it, so lines from steps that already succeeded are
// printed along with the error. The exit code is 1.
CommandOutput support_error_report(ReportLines report, const ZudevoError& error) {
  for (std::string& line : support_error_lines(error)) report.err.push_back(std::move(line));
  return report_output(report, 1);
}

// Support counts as enabled only for the JSON value true; a missing member or the string "true"
// means disabled. The configuration is returned so that a caller can go on to read members such as
// the portal URL.
std::expected<JsonValue, CommandOutput> require_support_enabled(HttpTransport& transport) {
  auto config = kit::zudevo_request(transport, kSupportConfig);
  if (!config) return std::unexpected(support_error_output(config.error()));
  const JsonValue* enabled = kit::member(*config, "enabled");
  if (enabled == nullptr || !enabled->is_boolean() || !enabled->get<bool>()) {
    return std::unexpected(kit::error_output(kSupportDisabledText));
  }
  return std::move(*config);
}

// Gives the next answer, or nothing at the end of input, on a read failure or after kMaxAnswers
// answers. Each of these sets ended_, so later calls return at once without reading.
std::optional<std::string> AnswerLines::next() {
  if (ended_) return std::nullopt;
  if (taken_ == kMaxAnswers) {
    ended_ = true;
    return std::nullopt;
  }
  auto line = invocation_->piped_line(kMaxAnswerBytes);
  // The error is kept because the caller sees only an empty optional; refused_consent uses it to
  // tell a failed read from plain end of input.
  if (!line) read_failure_ = std::move(line.error());
  if (!line || !*line) {
    ended_ = true;
    return std::nullopt;
  }
  ++taken_;
  return std::move(**line);
}

// Asks again after each unknown answer, and must come to an end because AnswerLines limits how
// many it gives. " YES " is trimmed and lowered to "yes" and accepted, an empty line means No, and
// "maybe" adds the error line and another round.
ConfirmAnswer confirm(ReportLines& report, AnswerLines& answers, std::string_view prompt) {
  while (true) {
    std::optional<std::string> answer = answers.next();
    if (!answer) {
      report.out.push_back(fmt::format("{} [y/N]:Aborted!\n ", prompt));
      return ConfirmAnswer::Aborted;
    }
    report.out.push_back(fmt::format("{} [y/N]: {}", prompt, *answer));
    const std::string word =
        tarnwick_core_support::ascii::to_lower(tarnwick_core_support::trim_unicode_white_space(*answer));
    if (word.empty() || word == "n" || word == "no") return ConfirmAnswer::No;
    if (word == "y" || word == "yes") return ConfirmAnswer::Yes;
    report.out.emplace_back("Error: invalid input");
  }
}

// An empty result means consent was given and the command may go on; otherwise the result is the
// finished output. Refusing exits with 0, running out of answers with 1.
std::optional<CommandOutput> refused_consent(ReportLines& report, AnswerLines& answers, std::string_view prompt,
                                             std::string_view cancelled) {
  const ConfirmAnswer answer = confirm(report, answers, prompt);
  // Must come before the switch, since confirm reports a failed read as Aborted. The failure's own
  // output is returned in place of the report.
  if (answers.read_failure()) return *answers.read_failure();
  switch (answer) {
    case ConfirmAnswer::Yes: return std::nullopt;
    case ConfirmAnswer::No: report.out.emplace_back(cancelled); return report_output(report, 0);
    case ConfirmAnswer::Aborted: break;
  }
  return report_output(report, 1);
}

// A draft that cannot be saved adds one line to the report and nothing more, so the caller's
// outcome does not depend on it. A missing snapshot is sent as null, not left out.
void save_draft(HttpTransport& transport, ReportLines& report, std::string_view verb, JsonValue payload,
                std::optional<JsonValue> snapshot) {
  JsonValue draft = JsonValue::object();
  draft["verb"] = verb;
  draft["payload"] = std::move(payload);
  draft["diagnostics_snapshot"] = snapshot ? std::move(*snapshot) : JsonValue(nullptr);
  // Whatever the server answers is of no use here; only an unsent draft is worth a word.
  if (!kit::zudevo_request(transport, kDraft, {}, std::move(draft))) {
    report.err.emplace_back(kDraftNotCapturedText);
  }
}

void dry_run_report(ReportLines& report, const DraftInput& draft) {
  auto string_or = [&](std::string_view key, std::string_view fallback) {
    const JsonValue* value = kit::member(draft.snapshot, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
  };
  auto& out = report.out;
  out.emplace_back("DRY RUN — nothing was sent. Re-run with --submit to actually file this.");
  out.push_back(fmt::format("Build identity — version: {}  revision: {}", string_or("version", "unknown"),
                            string_or("revision", "none")));
  out.emplace_back();
  out.emplace_back("--- Would send ---");
  out.push_back("Subject:     " + draft.subject);
  out.push_back("Product:     " + draft.product);
  out.push_back("Severity:    " + draft.severity);
  if (draft.category) out.push_back("Category:    " + *draft.category);
  out.push_back("Body:        " + draft.body);
  out.emplace_back();
  // The size is that of the compact ASCII form, so it differs from the length of the indented text
  // printed below it.
  out.push_back(fmt::format("user_context ({} bytes):", json_compact_ascii(draft.snapshot).size()));
  out.push_back(json_pretty(draft.snapshot, false, true));
  out.emplace_back();
  out.push_back("Would POST to: " + draft.portal_url);
  out.emplace_back("--- End dry run ---");
}

std::string portal_url(const JsonValue& config) {
  const JsonValue* url = kit::member(config, "portal_url");
  return url != nullptr && url->is_string() ? url->get<std::string>() : std::string();
}

// Every key is present in each payload: a missing category becomes null, whereas dry_run_report
// leaves its line out.
JsonValue ticket_payload(std::string_view subject, std::string_view description, std::string_view product,
                         std::string_view severity, const std::optional<std::string>& category,
                         const JsonValue& snapshot, bool anonymous) {
  JsonValue payload = JsonValue::object();
  payload["subject"] = subject;
  payload["description"] = description;
  payload["product"] = product;
  payload["severity"] = severity;
  payload["category"] = category ? JsonValue(*category) : JsonValue(nullptr);
  payload["user_context"] = snapshot;
  payload["auto_context"] = false;
  payload["anonymous"] = anonymous;
  return payload;
}

// Whole KB are rounded with ties to even: 1536 bytes are 1.5 and give "2 KB", and 2560 bytes are
// 2.5 and also give "2 KB". Just under the MB limit, 1048575 bytes give "1024 KB".
std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  // std::nearbyint rounds in the default mode, to nearest with ties to even.
  if (bytes < 1048576) return fmt::format("{} KB", static_cast<std::uint64_t>(std::nearbyint(bytes / 1024.0)));
  // Rounding to whole tenths first lets integer division split the digits: 1572864 bytes give 15
  // tenths, hence "1.5 MB".
  const auto tenths = static_cast<std::uint64_t>(std::nearbyint(bytes / 1024.0 / 1024.0 * 10.0));
  return fmt::format("{}.{} MB", tenths / 10, tenths % 10);
}

std::string value_or_mark(const JsonValue* value) { return value_or(value, "?"); }

// JSON null counts as missing, the same as an absent member.
std::string value_or(const JsonValue* value, std::string_view fallback) {
  if (value == nullptr || value->is_null()) return std::string(fallback);
  return kit::value_text(value);
}

// Taking the smaller of width and count keeps the unsigned subtraction from wrapping: width 5 with
// 3 characters adds 2 spaces, and with 8 characters adds none and leaves the text uncut.
std::string pad_start(std::string_view text, std::size_t width) {
  const std::size_t count = kit::char_count(text);
  return std::string(width - std::min(width, count), ' ') + std::string(text);
}

std::string pad_end(std::string_view text, std::size_t width) {
  const std::size_t count = kit::char_count(text);
  return std::string(text) + std::string(width - std::min(width, count), ' ');
}

}  // namespace tarnwick_core_tarn_client::handlers::support
