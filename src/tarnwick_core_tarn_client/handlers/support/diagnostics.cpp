// diagnose (the journal host's report, or a local one when the host cannot be reached),
// feedback (dry run or consent, like a ticket) and register.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {


// Reports diagnostics, submits feedback and registers with support. diagnose asks the journal host
// first: host_report formats a good reply, while a transport failure switches to local_report,
// which uses the invocation's build identity or fallback_identity. feedback and register_ read the
// support switch before their other requests; diagnose does not read it at all. After that check,
// feedback either previews and saves a draft, or asks for consent and posts.
constexpr std::string_view kHeading = "# Local Diagnostics\n";

// Used when the front end gives no build identity, or it has none to give.
JsonValue fallback_identity() {
  // Holds the members local_report reads. The null version and revision are not strings, so
  // string_or prints them as "unknown" and "none"; the JSON form keeps them as null.
  JsonValue platform = JsonValue::object();
  platform["system"] = "?";
  platform["release"] = "";
  platform["machine"] = "";
  platform["python"] = "?";
  JsonValue identity = JsonValue::object();
  identity["version"] = nullptr;
  identity["revision"] = nullptr;
  identity["platform"] = std::move(platform);
  return identity;
}

// Stricter than value_or: a number or any other non-string gives the fallback too, so a version of
// 3 prints as "unknown".
std::string string_or(const JsonValue& object, std::string_view key, std::string_view fallback) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

// Shared by the host and the local report, so both show the platform alike. A missing system or
// python shows "?", but a missing release or machine is left blank: with only the system known,
// the line reads "Platform: Linux  ()".
void append_platform(std::vector<std::string>& lines, const JsonValue* platform) {
  lines.push_back(fmt::format("Platform: {} {} ({})", value_or(kit::member(platform, "system"), "?"),
                              value_or(kit::member(platform, "release"), ""),
                              value_or(kit::member(platform, "machine"), "")));
  lines.push_back("Python:   " + value_or(kit::member(platform, "python"), "?"));
}

// The time brings its own trailing space, so leaving it out leaves no gap. Time "10:02" marked
// approximate, service "sync" and message "lost" give "  ~10:02 [sync] lost"; without a time the
// line is "  [sync] lost".
std::string error_line(const JsonValue& error) {
  std::string time = value_or(kit::member(error, "time"), "");
  if (!time.empty()) {
    const JsonValue* approximate = kit::member(error, "time_approximate");
    // Only a JSON true adds the "~"; the string "true" or a missing member leaves the time
    // unmarked.
    const bool about = approximate != nullptr && approximate->is_boolean() && approximate->get<bool>();
    time = (about ? "~" : "") + time + " ";
  }
  // The cut below counts 100 scalar values, not bytes, so a multi-byte character is not split.
  const std::string message = value_or(kit::member(error, "message"), "");
  return fmt::format("  {}[{}] {}", time, value_or_mark(kit::member(error, "service")),
                     tarnwick_core_support::utf8::first_scalar_values(message, 100));
}

// Each part of the reply may be missing or of the wrong type. The services and brain health
// sections are then dropped, whereas the error section is always printed, falling back to "No
// recent errors."
std::vector<std::string> host_report(const JsonValue& reply) {
  std::vector<std::string> lines = {std::string(kHeading)};
  lines.push_back("Version:  " + value_or(kit::member(reply, "version"), "unknown"));
  append_platform(lines, kit::member(reply, "platform"));
  const JsonValue* services = kit::member(reply, "services");
  if (services != nullptr && services->is_object() && !services->empty()) {
    lines.emplace_back();
    lines.emplace_back("Services:");
    // Sorting makes the order independent of the reply. It compares bytes, so "Zeta" comes before
    // "alpha". The names are views, so the services object must stay unchanged while they are in
    // use.
    std::vector<std::string_view> names = kit::object_key_refs(*services);
    std::ranges::sort(names);
    for (std::string_view name : names) {
      // Only the exact text "running" earns the check mark. "Running" gets the cross, and so does
      // a missing status, with nothing after the colon.
      const std::string status = value_or(kit::member(*services, name), "");
      lines.push_back(fmt::format("  {} {}: {}", status == "running" ? "✓" : "✗", name, status));
    }
  }
  const JsonValue* brain_lines = kit::member(kit::member(reply, "brain_health"), "lines");
  if (brain_lines != nullptr && brain_lines->is_array() && !brain_lines->empty()) {
    lines.emplace_back();
    for (const JsonValue& line : *brain_lines) lines.push_back(kit::value_text(&line));
  }
  const JsonValue* errors = kit::member(reply, "recent_errors");
  lines.emplace_back();
  if (errors != nullptr && errors->is_array() && !errors->empty()) {
    lines.push_back(fmt::format("Recent errors ({}):", errors->size()));
    for (const JsonValue& error : *errors) lines.push_back(error_line(error));
  } else {
    lines.emplace_back("No recent errors.");
  }
  return lines;
}

// The host cannot be reached: what this build knows about itself, and exit 1.
CommandOutput local_report(const CommandInvocation& invocation, bool json, const ZudevoError& error) {
  // With no provider the identity is a null value, which fails the object test below just as a
  // provider's non-object result does, so both end in the fallback.
  JsonValue identity = invocation.build_identity != nullptr ? invocation.build_identity->build_identity() : JsonValue();
  if (!identity.is_object()) identity = fallback_identity();
  ReportLines report;
  // The error's lines go to stderr, so in JSON mode stdout holds the identity alone even though
  // the exit code is 1.
  if (json) {
    report.out.push_back(json_pretty(identity, false, true));
  } else {
    // The heading ends in its own newline, so once the lines are joined a blank line follows it.
    report.out.emplace_back(kHeading);
    report.out.push_back("Version:  " + string_or(identity, "version", "unknown"));
    report.out.push_back("Revision: " + string_or(identity, "revision", "none"));
    append_platform(report.out, kit::member(identity, "platform"));
  }
  return support_error_report(std::move(report), error);
}

}  // namespace

CommandOutput diagnose(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::diagnose>(invocation);
  if (!args) return std::move(args.error());
  const bool json = args->flag(parameters::diagnose::json);
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::diagnose>());
  if (!reply) {
    // For any other kind of error get_if gives null, and the command prints that error's text with
    // no local report.
    if (reply.error().get_if<ZudevoError::Transport>() != nullptr) return local_report(invocation, json, reply.error());
    return support_error_output(reply.error());
  }
  // JSON mode bypasses host_report, so the defaults, the sorted services and the shortened
  // messages do not apply to it.
  if (json) return kit::pretty_ascii_output(*reply);
  return kit::lines_output(host_report(*reply));
}

CommandOutput feedback(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::feedback>(invocation);
  if (!args) return std::move(args.error());
  const std::optional<std::string> body = args->value(parameters::feedback::body);
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  const std::string product = *args->value_or_default(parameters::feedback::product);
  const bool anonymous = args->flag(parameters::feedback::anonymous);
  // The payload has no snapshot in it. A dry run hands the snapshot to save_draft beside the
  // payload, and a real submission fetches and sends none.
  JsonValue payload = JsonValue::object();
  payload["body"] = *body;
  payload["product"] = product;
  payload["anonymous"] = anonymous;

  ReportLines report;
  if (!submit_requested(*args, parameters::feedback::submit)) {
    auto snapshot = kit::zudevo_request(invocation.transport, kit::route<routes::diagnose>());
    if (!snapshot) return support_error_output(snapshot.error());
    // The fixed subject, severity and category only fill the shared preview; they are not in the
    // payload.
    dry_run_report(report, DraftInput{.subject = "feedback",
                                      .product = product,
                                      .severity = "low",
                                      .category = "feedback",
                                      .body = *body,
                                      .snapshot = *snapshot,
                                      .portal_url = portal_url(*config)});
    // Moving the snapshot is fine only after the preview, which copied it into its DraftInput.
    save_draft(invocation.transport, report, "feedback", std::move(payload), std::move(*snapshot));
    return report_output(report, 0);
  }
  // With the yes flag the text is not echoed either, and no answer is read from standard input.
  if (!args->flag(parameters::feedback::yes)) {
    report.out.push_back(fmt::format("Feedback:\n{}\n", *body));
    AnswerLines answers(invocation);
    // An anonymous submission asks "Submit this feedback (anonymous)?", so the user sees the
    // choice before consenting.
    const std::string prompt = fmt::format("Submit this feedback{}?", anonymous ? " (anonymous)" : "");
    if (auto refused = refused_consent(report, answers, prompt, "Cancelled.")) {
      return std::move(*refused);
    }
  }
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::feedback>(), {}, std::move(payload));
  if (!reply) return support_error_report(std::move(report), reply.error());
  report.out.push_back("Feedback submitted: #" + value_or_mark(kit::member(*reply, "id")));
  return report_output(report, 0);
}

// The trailing underscore is needed because `register` is a reserved word in C++.
CommandOutput register_(const CommandInvocation& invocation) {
  // The words are not parsed: anything after `register` is ignored.
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::register_>());
  if (!reply) return support_error_output(reply.error());
  // A reply without a handle still counts as success and prints "Registered as: ?".
  return kit::line_output("Registered as: " + value_or_mark(kit::member(*reply, "handle")));
}

}  // namespace tarnwick_core_tarn_client::handlers::support
