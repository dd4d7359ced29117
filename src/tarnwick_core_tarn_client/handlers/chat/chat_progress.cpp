/*
 * Turns stream events into the lines a waiting user sees. An event is sorted by its tract and then
 * by its name into a normal and a detailed line, either of which may be missing, and render_event
 * passes them to the log. Choosing the lines keeps no state; the only memory is the log's last
 * written line, which drops immediate repeats.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_progress.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::chat {
namespace {

// Both limits count characters with the closing "…" included, as truncate_chars does.
constexpr std::size_t kTaskLimit = 100;
constexpr std::size_t kSummaryLimit = 200;
constexpr std::string_view kThinking = "tarn is thinking…";

// A member of another type counts as missing, so an event of unexpected shape is passed over and
// get<std::string>() is not tried on a non-string.
std::optional<std::string> string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The collapsed text of a member, or "unknown" when it is empty.
std::string named_or_unknown(const JsonValue& event, std::string_view key) {
  std::string text = collapse_whitespace(event_text(kit::member(event, key)));
  return text.empty() ? std::string("unknown") : text;
}

// A target without a label here produces no progress line at all, even when the event carries a
// task.
std::optional<std::string_view> target_label(std::string_view target) {
  if (target == "support") return "Reaching tarnwick support…";
  if (target == "read") return "reading your journal…";
  if (target == "exec") return "Making that change…";
  return std::nullopt;
}

// The target's label and, when there is a task, " ({task})".
std::optional<std::string> tarn_message_line(const JsonValue& event) {
  const auto target = string_member(event, "requested_target");
  if (!target) return std::nullopt;
  const auto label = target_label(*target);
  if (!label) return std::nullopt;
  const std::string task = collapse_whitespace(event_text(kit::member(event, "requested_task")));
  if (task.empty()) return std::string(*label);
  // A task of 100 characters stays whole and one of 101 keeps 99 plus "…". The label and the
  // brackets come on top of the limit.
  return fmt::format("{} ({})", *label, truncate_chars(task, kTaskLimit));
}

ProgressLines cortex_lines(std::string_view name, const JsonValue& event) {
  if (name == "start") {
    return {std::string(kThinking), fmt::format("Provider: {}; model: {}", named_or_unknown(event, "provider"),
                                                named_or_unknown(event, "model"))};
  }
  if (name == "thinking") {
    // Collapsing comes before cutting, so runs of spaces do not use up the limit and the summary
    // stays on one line.
    const std::string summary =
        truncate_chars(collapse_whitespace(event_text(kit::member(event, "summary"))), kSummaryLimit);
    if (summary.empty()) return {std::string(kThinking), std::nullopt};
    return {std::string(kThinking), fmt::format("Thinking: {}", summary)};
  }
  if (name == "tool_start") return {fmt::format("· {}", named_or_unknown(event, "tool")), std::nullopt};
  // The normal line is left out, since tool_start has already named the tool there.
  if (name == "tool_end") return {std::nullopt, fmt::format("· {} done", named_or_unknown(event, "tool"))};
  return {};
}

}  // namespace

// Only neighbours are compared: A, A gives one line, but A, B, A gives three. Detailed lines count
// as well, so with -v a "Thinking: …" line lets the next plain thinking line appear again.
void ProgressLog::write(const std::optional<std::string>& line) {
  if (!line || line == last_line_) return;
  text_ += *line;
  text_ += '\n';
  last_line_ = line;
}

void ProgressLog::append(std::string_view line) {
  text_ += line;
  text_ += '\n';
}

std::optional<std::string> event_name(const JsonValue& event) {
  if (auto name = string_member(event, "event")) return name;
  return string_member(event, "kind");
}

ProgressLines progress_lines(const JsonValue& event) {
  const auto tract = string_member(event, "tract");
  const auto name = event_name(event);
  if (!tract || !name) return {};
  if (*tract == "chat") {
    if (*name == "tarn_message") return {tarn_message_line(event), std::nullopt};
    if (*name == "talent_finished") return {std::string("Composing your answer…"), std::nullopt};
    return {};
  }
  if (*tract == "cortex") return cortex_lines(*name, event);
  return {};
}

void render_event(const JsonValue& event, bool verbose, ProgressLog& progress) {
  const ProgressLines lines = progress_lines(event);
  progress.write(lines.normal);
  if (verbose) progress.write(lines.detailed);
}

}  // namespace tarnwick_core_tarn_client::handlers::chat
