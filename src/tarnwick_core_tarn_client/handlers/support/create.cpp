// create: a ticket filed only after the knowledge base had its say and the user consented;
// without --submit a dry run whose draft is kept for review.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/support/conventions.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::support {
namespace {


// Files a support ticket, or previews it when no submit is requested. create fills one Ticket from
// the arguments, reads the support switch, and then either hands over to dry_run or works through
// search, snapshot, draft and consent before the POST. Ticket::payload builds the JSON for the
// saved draft as well as for the real request, so both carry the same fields. Output gathers in
// one ReportLines, so a failure after the search still shows what was collected before it.
struct Ticket {
  std::string subject;
  std::string description;
  std::string product;
  std::string severity;
  std::optional<std::string> category;
  bool anonymous = false;

  // A Ticket is filled before any request is made, so the snapshot, fetched later, comes in as an
  // argument.
  JsonValue payload(const JsonValue& snapshot) const {
    return ticket_payload(subject, description, product, severity, category, snapshot, anonymous);
  }
};

// The related articles, when the search found any.
void append_articles(ReportLines& report, const JsonValue& found) {
  // Callers pass a non-empty array; an empty one would still print "Found 0 related article(s):"
  // and the hint.
  report.out.emplace_back();
  report.out.push_back(fmt::format("Found {} related article(s):", found.size()));
  for (const JsonValue& article : found) {
    report.out.push_back(fmt::format("  [{}] {}", value_or_mark(kit::member(article, "slug")),
                                     value_or(kit::member(article, "title"), "")));
  }
  report.out.emplace_back();
  report.out.emplace_back("These may answer your question. Use `tarn call support article <slug>` to read.");
}

void append_ticket_draft(ReportLines& report, const Ticket& ticket, const JsonValue& snapshot) {
  auto& out = report.out;
  out.emplace_back();
  out.emplace_back("--- Ticket Draft ---");
  out.push_back("Subject:     " + ticket.subject);
  out.push_back("Product:     " + ticket.product);
  out.push_back("Severity:    " + ticket.severity);
  if (ticket.category) out.push_back("Category:    " + *ticket.category);
  out.push_back("Description: " + ticket.description);
  out.emplace_back();
  // The count is measured on the compact ASCII form while the text below is the indented one, so
  // the two lengths need not agree.
  out.push_back(fmt::format("Diagnostic data ({} bytes):", json_compact_ascii(snapshot).size()));
  out.push_back(json_pretty(snapshot, false, true));
  out.emplace_back("--- End Draft ---");
  out.emplace_back();
}

// Runs no knowledge-base search and asks nothing. The snapshot comes first because both the
// preview and the saved draft need it; if it fails, there are no collected lines to keep.
CommandOutput dry_run(const CommandInvocation& invocation, const Ticket& ticket, const JsonValue& config) {
  auto snapshot = kit::zudevo_request(invocation.transport, kit::route<routes::diagnose>());
  if (!snapshot) return support_error_output(snapshot.error());
  ReportLines report;
  dry_run_report(report, DraftInput{.subject = ticket.subject,
                                    .product = ticket.product,
                                    .severity = ticket.severity,
                                    .category = ticket.category,
                                    .body = ticket.description,
                                    .snapshot = *snapshot,
                                    .portal_url = portal_url(config)});
  // A failed save only adds a line to stderr, so the exit code stays 0.
  save_draft(invocation.transport, report, "create", ticket.payload(*snapshot), *snapshot);
  return report_output(report, 0);
}

}  // namespace

CommandOutput create(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::create>(invocation);
  if (!args) return std::move(args.error());
  // Both values are dereferenced below without a test, which relies on kit::parse failing when
  // either is absent.
  const std::optional<std::string> subject = args->value(parameters::create::subject);
  const std::optional<std::string> description = args->value(parameters::create::description);
  const Ticket ticket{.subject = *subject,
                      .description = *description,
                      .product = *args->value_or_default(parameters::create::product),
                      .severity = *args->value_or_default(parameters::create::severity),
                      .category = args->value(parameters::create::category),
                      .anonymous = args->flag(parameters::create::anonymous)};
  // Read ahead of the dry run too, so with support disabled not even a draft is saved.
  auto config = require_support_enabled(invocation.transport);
  if (!config) return std::move(config.error());
  if (!submit_requested(*args, parameters::create::submit)) return dry_run(invocation, ticket, *config);

  // Skips the two prompts only; the search and the ticket draft still run and stay in the report.
  const bool yes = args->flag(parameters::create::yes);
  ReportLines report;
  // One object serves both prompts, so their answers are taken in order. With two valid lines
  // piped in, the first answers the article question and the second the submit question; when no
  // articles turn up, the first line goes to the submit question.
  AnswerLines answers(invocation);
  if (!args->flag(parameters::create::skip_kb)) {
    report.out.emplace_back("Searching knowledge base...");
    auto found = kit::zudevo_request(invocation.transport, kit::route<routes::search>(),
                                     {QueryParam::single("q", ticket.subject)});
    if (!found) return support_error_report(std::move(report), found.error());
    // A reply that is not an array counts as no hit, and filing goes on without the question.
    if (found->is_array() && !found->empty()) {
      append_articles(report, *found);
      if (!yes) {
        if (auto refused = refused_consent(report, answers, "Still want to file a ticket?", "Cancelled.")) {
          return std::move(*refused);
        }
      }
    }
  }
  // Fetched after the article question, so cancelling there causes no diagnose request. The
  // snapshot shown in the draft is the one posted.
  auto snapshot = kit::zudevo_request(invocation.transport, kit::route<routes::diagnose>());
  if (!snapshot) return support_error_report(std::move(report), snapshot.error());
  append_ticket_draft(report, ticket, *snapshot);
  if (!yes) {
    if (auto refused = refused_consent(report, answers, "Submit this ticket?", "Cancelled — nothing was sent.")) {
      return std::move(*refused);
    }
  }
  auto created = kit::zudevo_request(invocation.transport, kit::route<routes::create>(), {}, ticket.payload(*snapshot));
  if (!created) return support_error_report(std::move(report), created.error());
  // A reply without an id still counts as success and prints "#?".
  report.out.push_back("Ticket created: #" + value_or_mark(kit::member(*created, "id")));
  return report_output(report, 0);
}

}  // namespace tarnwick_core_tarn_client::handlers::support
