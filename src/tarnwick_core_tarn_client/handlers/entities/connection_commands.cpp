// entities history, network and overview: views of the edge index that the server answers.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/connection_text.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// One "kinds" per comma-separated piece of every --kinds (trimmed, empty pieces dropped), then
// facet, day_from and day_to when given.
template <class Words>
std::vector<QueryParam> graph_query(const kit::Args<Words>& args) {
  std::vector<QueryParam> query;
  // An option given several times and a comma list end up as the same flat list of parameters.
  for (const std::string& value : args.values(Words::kinds)) {
    std::string_view rest = value;
    // For "a, ,b" the first turn takes "a", the second finds only a space, which trims to nothing
    // and is dropped, and the third takes "b". Without a comma, `substr` gets npos as its length
    // and takes the whole rest.
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = tarnwick_core_support::trim_unicode_white_space(rest.substr(0, comma));
      if (!piece.empty()) query.push_back(QueryParam::single("kinds", std::string(piece)));
      // Has to come before `remove_prefix`: npos + 1 wraps round to 0, so nothing would be cut off
      // and the loop would never end.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  for (auto& param : kit::optional_query({{"facet", args.value(Words::facet)},
                                          {"day_from", args.value(Words::day_from)},
                                          {"day_to", args.value(Words::day_to)}})) {
    query.push_back(std::move(param));
  }
  return query;
}

// The reply object, or the outcome that ends the command: a request error, an unreadable
// reply, or an entity name the server could not resolve.
[[nodiscard]] std::expected<JsonValue, CommandOutput> graph_request(HttpTransport& transport, kit::Route route,
                                                                    std::vector<QueryParam> query, bool json) {
  // Failures and finished outputs both leave through the error side, so a caller that gets a value
  // knows it is an object and not an unresolved-name reply.
  auto reply = kit::zudevo_request(transport, std::move(route), std::move(query));
  if (!reply) return std::unexpected(map_entity_error(reply.error()));
  // This test comes before the member lookups below, which are meant for an object.
  if (!reply->is_object()) return std::unexpected(kit::error_output(kit::kUnreadableReplyText));
  // All three signs are needed: `resolved` present and null, plus `query` and `candidates`. A
  // reply with no `resolved` member at all counts as resolved and goes on to be rendered.
  const JsonValue* resolved = kit::member(*reply, "resolved");
  const bool unresolved = resolved != nullptr && resolved->is_null() && reply->contains("query") &&
                          reply->contains("candidates");
  if (!unresolved) return std::move(*reply);
  if (json) {
    // Under --json the candidates still reach stdout as JSON, and the exit code of 1 is what tells
    // a script that the name was not resolved.
    return std::unexpected(CommandOutput{.stdout_text = json_pretty_utf8(*reply) + "\n", .stderr_text = "", .exit_code = 1});
  }
  // `query` and `candidates` were both found by the `contains` tests above, which is why neither
  // pointer is checked for null here.
  const JsonValue* query_value = kit::member(*reply, "query");
  const std::string entity = query_value->is_string() ? query_value->get<std::string>() : "entity";
  const JsonValue* candidates = kit::member(*reply, "candidates");
  if (!candidates->is_array() || candidates->empty()) {
    return std::unexpected(kit::error_output(fmt::format("Error: Entity '{}' not found.", entity)));
  }
  std::vector<std::string> labels;
  // Stops at `kSuggestionCount` or at the end of the list, whichever comes first.
  for (std::size_t i = 0; i < candidates->size() && i < kSuggestionCount; ++i) {
    const JsonValue& candidate = (*candidates)[i];
    labels.push_back(kit::labelled_id(kit::member(candidate, "id"), kit::member(candidate, "name")));
  }
  return std::unexpected(kit::error_output(
      fmt::format("Error: Entity '{}' not found. Did you mean: {}", entity, fmt::join(labels, ", "))));
}

// Where `integer_value` yields nothing the result is 0, so callers cannot tell an unreadable total
// from a true zero and treat both as "nothing recorded".
std::int64_t integer_or_zero(const JsonValue* value) { return kit::integer_value(value).value_or(0); }

// Folds "missing" and "not an array" into null, so callers need one test. The pointer leads into
// `reply` and is good only as long as that reply lives.
const JsonValue* array_or_null(const JsonValue& reply, std::string_view key) {
  const JsonValue* value = kit::member(reply, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

// A missing id becomes empty text here and never reaches `value_text` as a null pointer.
std::string id_text(const JsonValue& reply, std::string_view key) {
  const JsonValue* value = kit::member(reply, key);
  return value == nullptr ? "" : kit::value_text(value);
}

// The fields a network neighbour and an overview entity share, after their own.
void append_common_fields(std::vector<std::string>& fields, const JsonValue& record) {
  // Score and count are written for every record, while kinds and the seen dates appear only when
  // their text is not empty.
  fields.push_back("score=" + score_text(kit::member(record, "score")));
  fields.push_back(fmt::format("count={}", integer_or_zero(kit::member(record, "count"))));
  if (std::string kinds = kinds_summary(kit::member(record, "kinds")); !kinds.empty()) fields.push_back("kinds=" + kinds);
  if (std::string seen = seen_text(record); !seen.empty()) fields.push_back(std::move(seen));
}

// A side with a zero or unreadable count is left out: out 3 and in 0 give "directed=out:3", out 3
// and in 1 give "directed=out:3, in:1". Out comes first whatever the order in the reply.
std::string directed_text(const JsonValue& record) {
  const JsonValue* directed = kit::member(record, "directed");
  if (directed == nullptr || !directed->is_object()) return "";
  std::vector<std::string> pieces;
  for (std::string_view side : {"out", "in"}) {
    const auto count = kit::integer_value(kit::member(*directed, side));
    if (count && *count != 0) pieces.push_back(fmt::format("{}:{}", side, *count));
  }
  return pieces.empty() ? "" : fmt::format("directed={}", fmt::join(pieces, ", "));
}

// A view's parsed words and its query so far: the graph filters, then ENTITY when the view
// is about one entity.
template <class Words>
struct View {
  // Kept beside the query because the handlers still read their own options, such as the limit,
  // after the shared parsing.
  kit::Args<Words> args;
  std::vector<QueryParam> query;
  bool json = false;
};

// Does what the three views have in common. Each handler then appends its own parameters to
// `query` and passes the whole view to `view_reply`.
template <class Words>
[[nodiscard]] std::expected<View<Words>, CommandOutput> parse_view(const CommandInvocation& invocation) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return std::unexpected(args.error());
  // The parsed words move into the view first, so everything after this reads `view.args`; `args`
  // has been emptied by the move.
  View<Words> view{.args = std::move(*args), .query = {}, .json = false};
  view.query = graph_query<Words>(view.args);
  // Decided at compile time: for a parameter set without `entity` the branch is not instantiated,
  // so the missing name is no error.
  if constexpr (requires { Words::entity; }) {  // the views of one entity
    const std::string& entity = view.args.word(Words::entity);
    view.query.push_back(QueryParam::single("entity", entity));
  }
  view.json = view.args.flag(Words::json);
  return view;
}

// The reply to render as text, or the outcome that already ends the command (a failure, or
// the reply as JSON under --json).
template <class Words>
[[nodiscard]] std::expected<JsonValue, CommandOutput> view_reply(const CommandInvocation& invocation,
                                                                 View<Words> view) {
  // The view is taken by value so that its query can be moved into the request. `json` goes along
  // because an unresolved name is reported differently under it.
  auto reply =
      graph_request(invocation.transport, kit::route<typename Words::route>(), std::move(view.query), view.json);
  // A successful reply also leaves through the error side here, since under --json the output is
  // finished. The error side means "return this now", not "this failed".
  if (reply && view.json) return std::unexpected(kit::json_output(*reply, kJsonStyle));
  return reply;
}

}  // namespace

// Lists the evidence between an entity and a peer. The total decides whether there is a history at
// all; the rows in this reply only supply the lines, so a page with no rows and a total above zero
// prints the heading alone.
CommandOutput history(const CommandInvocation& invocation) {
  auto view = parse_view<parameters::history>(invocation);
  if (!view) return view.error();
  // `word` gives a pointer for this positional, null when it was left out, and then no `peer`
  // parameter is sent.
  if (const std::string* peer = view->args.word(parameters::history::peer)) view->query.push_back(QueryParam::single("peer", *peer));
  // Limit and offset are sent whether or not the user typed them, with their defaults filling in.
  view->query.push_back(QueryParam::single("limit", *view->args.value_or_default(parameters::history::limit)));
  view->query.push_back(QueryParam::single("offset", *view->args.value_or_default(parameters::history::offset)));
  // The view is moved away here, so `view` must not be read after this line.
  auto reply = view_reply(invocation, std::move(*view));
  if (!reply) return reply.error();

  const JsonValue* rows = array_or_null(*reply, "evidence");
  const std::size_t row_count = rows == nullptr ? 0 : rows->size();
  const std::int64_t total = integer_or_zero(kit::member(*reply, "total"));
  const std::string subject = id_text(*reply, "entity_id");
  const std::string peer = kit::labelled_id(kit::member(*reply, "peer_id"), kit::member(*reply, "peer_name"));
  if (total == 0) return kit::line_output(fmt::format("No recorded connection history between {} and {}.", subject, peer));
  // Built from the offset, the rows in this reply and the total, so that the heading can say which
  // part of the history is shown.
  const std::string suffix = history_suffix(kit::integer_value(kit::member(*reply, "offset")), row_count, total);
  std::vector<std::string> lines{
      fmt::format("{} for {} <-> {}{}:", count_phrase(total, "evidence row"), subject, peer, suffix)};
  if (rows != nullptr) {
    for (const JsonValue& row : *rows) lines.push_back("  - " + edge_row_text(row, true));
  }
  return kit::lines_output(lines);
}

// Prints one numbered line for each neighbour, with its evidence rows indented below it.
CommandOutput network(const CommandInvocation& invocation) {
  auto view = parse_view<parameters::network>(invocation);
  if (!view) return view.error();
  // A reference into `view`, which is moved into `view_reply` further down; read every option
  // through it before that call.
  const kit::Args<parameters::network>& args = view->args;
  view->query.push_back(QueryParam::single("limit", *args.value_or_default(parameters::network::limit)));
  view->query.push_back(QueryParam::single("evidence_limit", *args.value_or_default(parameters::network::evidence_limit)));
  // Sent in both cases, as the capitalised words True and False.
  view->query.push_back(QueryParam::single("include_principal", args.flag(parameters::network::include_principal) ? "True" : "False"));
  auto reply = view_reply(invocation, std::move(*view));
  if (!reply) return reply.error();

  const JsonValue* neighbours = array_or_null(*reply, "neighbors");
  const std::size_t shown = neighbours == nullptr ? 0 : neighbours->size();
  const std::int64_t total = integer_or_zero(kit::member(*reply, "total_neighbors"));
  const std::string subject = id_text(*reply, "entity_id");
  if (total == 0) return kit::line_output(fmt::format("No recorded connections for {}.", subject));
  const std::string phrase = count_phrase(total, "recorded connection");
  // `shown` is unsigned and `total` signed. Compared directly, a total of -1 would turn into a
  // huge unsigned number; `__int128` holds both ranges. With 5 shown of 12 the heading adds
  // "(showing 5)", with 12 of 12 it does not.
  std::vector<std::string> lines{static_cast<__int128>(shown) < total
                                     ? fmt::format("{} for {} (showing {}):", phrase, subject, shown)
                                     : fmt::format("{} for {}:", phrase, subject)};
  // `shown` is 0 when the array is missing, so the loop body never follows a null `neighbours`.
  for (std::size_t i = 0; i < shown; ++i) {
    const JsonValue& neighbour = (*neighbours)[i];
    std::vector<std::string> fields{kit::labelled_id(kit::member(neighbour, "entity_id"), kit::member(neighbour, "name"))};
    append_common_fields(fields, neighbour);
    if (std::string directed = directed_text(neighbour); !directed.empty()) fields.push_back(std::move(directed));
    lines.push_back(fmt::format("  {}. {}", i + 1, fmt::join(fields, " ")));
    if (const JsonValue* evidence = array_or_null(neighbour, "evidence")) {
      for (const JsonValue& row : *evidence) lines.push_back("     - " + edge_row_text(row, false));
    }
  }
  return kit::lines_output(lines);
}

// Renders the index as a whole: the totals in the heading, then the kinds, then one numbered line
// for each entity in the reply.
CommandOutput overview(const CommandInvocation& invocation) {
  auto view = parse_view<parameters::overview>(invocation);
  if (!view) return view.error();
  view->query.push_back(QueryParam::single("limit", *view->args.value_or_default(parameters::overview::limit)));
  auto reply = view_reply(invocation, std::move(*view));
  if (!reply) return reply.error();

  const JsonValue* entities = array_or_null(*reply, "entities");
  const std::size_t shown = entities == nullptr ? 0 : entities->size();
  const JsonValue* totals = kit::member(*reply, "totals");
  const std::int64_t edges = integer_or_zero(kit::member(totals, "edges"));
  const std::int64_t listed = integer_or_zero(kit::member(totals, "entities"));
  // Missing totals and a zero in either count end in the same sentence, even if the reply lists
  // entities.
  if (totals == nullptr || !totals->is_object() || edges == 0 || listed == 0) {
    return kit::line_output("No recorded connections in the edge index.");
  }
  // The leading space belongs to the suffix, so the heading has no stray blank before its colon
  // when all are shown. With 10 shown of 40 it reads " (showing 10)".
  const std::string suffix = static_cast<__int128>(shown) < listed ? fmt::format(" (showing {})", shown) : "";
  std::vector<std::string> lines{fmt::format("Network overview: {} across {}{}:", count_phrase(edges, "edge"),
                                             count_phrase(listed, "entity", "entities"), suffix)};
  if (std::string kinds = kinds_summary(kit::member(*reply, "kinds")); !kinds.empty()) lines.push_back("Kinds: " + kinds);
  for (std::size_t i = 0; i < shown; ++i) {
    const JsonValue& entity = (*entities)[i];
    std::vector<std::string> fields{kit::labelled_id(kit::member(entity, "entity_id"), kit::member(entity, "name"))};
    // The type is optional and goes between the label and the score; an empty one or one that is
    // no string is skipped, so no bare "type=" is printed.
    if (const JsonValue* type = kit::member(entity, "type");
        type != nullptr && type->is_string() && !type->get_ref<const std::string&>().empty()) {
      fields.push_back("type=" + type->get<std::string>());
    }
    append_common_fields(fields, entity);
    lines.push_back(fmt::format("  {}. {}", i + 1, fmt::join(fields, " ")));
  }
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
