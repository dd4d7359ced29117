// list, show and reply: the user's tickets and their message threads.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {


// A whole number in the signed 64-bit range (optional sign, digits only) becomes a JSON
// integer; any other id stays the text typed.
JsonValue draft_ticket_id(const std::string& ticket_id) {
  // This view serves only the digit check; the number is parsed from the full id, so that a minus
  // sign still counts.
  std::string_view digits = ticket_id;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // The empty test is needed because find_first_not_of also returns npos on an empty view; without
  // it "", "+" and "-" would pass as whole numbers. "+-5" fails, since only one sign is removed.
  const bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (whole) {
    // from_chars takes a leading "-" but not "+".
    const std::string_view text = ticket_id.starts_with('+') ? std::string_view(ticket_id).substr(1) : ticket_id;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error check catches overflow. "+42" becomes 42, "-7" becomes -7 and "007" becomes 7, but
    // 9223372036854775808 is one above the largest signed 64-bit value, so that id stays text.
    if (error == std::errc() && end == text.data() + text.size()) return JsonValue(value);
  }
  return JsonValue(ticket_id);
}

// A non-negative JSON integer; anything else counts as 0.
std::uint64_t size_bytes(const JsonValue* value) {
  // The type test comes before the read, so -1, 1.5, the string "12" and a missing size all give
  // 0, and the attachment is still listed.
  if (value != nullptr && value->is_number_unsigned()) return value->get<std::uint64_t>();
  return 0;
}

// show calls this only with a non-empty array, so the count line never reads "0 message(s)" there.
void append_messages(std::vector<std::string>& lines, const JsonValue& messages) {
  lines.emplace_back();
  lines.push_back(fmt::format("--- {} message(s) ---", messages.size()));
  for (const JsonValue& message : messages) {
    lines.emplace_back();
    lines.push_back(fmt::format("[{}] {}", value_or_mark(kit::member(message, "handle")),
                                value_or(kit::member(message, "created_at"), "")));
    lines.push_back(value_or(kit::member(message, "content"), ""));
    const JsonValue* attachments = kit::member(message, "attachments");
    // Attachments are the last part of a message, so skipping to the next message loses nothing.
    // Any output added after the attachment loop would be missed for messages without an
    // attachment array.
    if (attachments == nullptr || !attachments->is_array()) continue;
    for (const JsonValue& attachment : *attachments) {
      lines.push_back(fmt::format("  📎 {} ({})", value_or_mark(kit::member(attachment, "filename")),
                                  human_size(size_bytes(kit::member(attachment, "size_bytes")))));
    }
  }
}

}  // namespace

CommandOutput list(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list>(invocation);
  if (!args) return std::move(args.error());
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::list>(),
                                   kit::optional_query({{"status", args->value(parameters::list::status)}}));
  if (!reply) return support_error_output(reply.error());
  // Comes before the shape test, so in JSON mode an empty or unexpected reply is printed too, not
  // replaced by "No tickets found."
  if (args->flag(parameters::list::json)) return kit::pretty_ascii_output(*reply);
  if (!reply->is_array() || reply->empty()) return kit::line_output("No tickets found.");
  std::vector<std::string> lines;
  for (const JsonValue& ticket : *reply) {
    // Padding counts characters, so a wide status still lines up by characters, never cut.
    lines.push_back(fmt::format("  #{}  [{}] {}", pad_start(value_or_mark(kit::member(ticket, "id")), 4),
                                pad_end(value_or_mark(kit::member(ticket, "status")), 12),
                                value_or(kit::member(ticket, "subject"), "untitled")));
  }
  lines.emplace_back();
  lines.push_back(fmt::format("{} ticket(s).", reply->size()));
  return kit::lines_output(lines);
}

CommandOutput show(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::show>(invocation);
  if (!args) return std::move(args.error());
  const std::string& ticket_id = args->word(parameters::show::ticket_id);
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  // The id goes into the route as the text typed; nothing here requires it to be a number.
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::show>({.ticket_id = ticket_id}));
  if (!reply) return support_error_output(reply.error());
  if (args->flag(parameters::show::json)) return kit::pretty_ascii_output(*reply);
  // A missing id, status, severity or creation time shows "?", while a missing subject or
  // description is left blank, so the header keeps the same number of entries for any reply.
  std::vector<std::string> lines = {
      fmt::format("# Ticket #{}: {}", value_or_mark(kit::member(*reply, "id")),
                  value_or(kit::member(*reply, "subject"), "")),
      fmt::format("Status: {}  |  Severity: {}", value_or_mark(kit::member(*reply, "status")),
                  value_or_mark(kit::member(*reply, "severity"))),
      "Created: " + value_or_mark(kit::member(*reply, "created_at")),
      "",
      value_or(kit::member(*reply, "description"), ""),
  };
  // A ticket without messages ends after its description, with no count line.
  const JsonValue* messages = kit::member(*reply, "messages");
  if (messages != nullptr && messages->is_array() && !messages->empty()) append_messages(lines, *messages);
  return kit::lines_output(lines);
}

CommandOutput reply(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::reply>(invocation);
  if (!args) return std::move(args.error());
  const std::string& ticket_id = args->word(parameters::reply::ticket_id);
  // Dereferenced in both branches below without a test, which relies on kit::parse failing when
  // the body is absent.
  const std::optional<std::string> body = args->value(parameters::reply::body);
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());

  ReportLines report;
  // The dry run writes its own short preview instead of calling dry_run_report, because a reply
  // has no severity, product or snapshot to show. No diagnose request is made, and save_draft gets
  // no snapshot.
  if (!submit_requested(*args, parameters::reply::submit)) {
    report.out.emplace_back("DRY RUN — nothing was sent. Re-run with --submit to actually send this.");
    report.out.push_back(fmt::format("Reply to ticket #{}:\n{}", ticket_id, *body));
    JsonValue payload = JsonValue::object();
    // The draft goes to a route shared by several commands, so the ticket must be named in the
    // payload. The real request below carries the id in its route and sends only the content.
    payload["ticket_id"] = draft_ticket_id(ticket_id);
    payload["content"] = *body;
    save_draft(invocation.transport, report, "reply", std::move(payload), std::nullopt);
    return report_output(report, 0);
  }
  // The yes flag skips the echo along with the prompt, so a successful send then prints just the
  // final line.
  if (!args->flag(parameters::reply::yes)) {
    // The trailing newline leaves a blank line after the reply text once the report is joined.
    report.out.push_back(fmt::format("Reply to ticket #{}:\n{}\n", ticket_id, *body));
    AnswerLines answers(invocation);
    // Every outcome but yes returns here, ahead of the POST, so a refusal or unreadable input
    // sends nothing.
    if (auto refused = refused_consent(report, answers, "Send this reply?", "Cancelled.")) {
      return std::move(*refused);
    }
  }
  JsonValue content = JsonValue::object();
  content["content"] = *body;
  auto sent = kit::zudevo_request(invocation.transport, kit::route<routes::reply>({.ticket_id = ticket_id}), {},
                                  std::move(content));
  // The report moves into the error output, so any echoed reply text stays visible and can be
  // copied for another try.
  if (!sent) return support_error_report(std::move(report), sent.error());
  // Success is judged by the request alone: the server's answer is not read, and the id printed is
  // the one typed.
  report.out.push_back(fmt::format("Reply sent to ticket #{}.", ticket_id));
  return report_output(report, 0);
}

}  // namespace tarnwick_core_tarn_client::handlers::support
