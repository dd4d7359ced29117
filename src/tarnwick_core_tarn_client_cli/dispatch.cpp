/*
 * Carries a command line to its handler: each road looks up a record, checks that it belongs to
 * the expected surface, builds a CommandInvocation and returns what the handler gives. Words that
 * name no fitting record end in the same unsupported-command output. The call road matches the
 * longest prefix, chat, import and notify look up a single fixed word, and link looks up two
 * words. For a resident link command the handler is returned unrun, and link_invocation builds the
 * invocation it needs.
 */
#include "tarnwick_core_tarn_client_cli/dispatch.h"

#include <algorithm>
#include <concepts>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/refusal.h"
#include "tarnwick_core_tarn_client_cli/classify.h"

namespace tarnwick_core_tarn_client_cli {

namespace client = tarnwick_core_tarn_client;
namespace command_table = tarnwick_core_tarn_client::command_table;
using command_table::Surface;

namespace {

// The one invocation builder of every road: the words, the environment, today and the common
// seams of the set handed in (standard input among them, read only by a handler that asks); of
// the other seams, those the record's column names (a set that does not carry one leaves it absent).
template <class Seams>
client::CommandInvocation invocation_for(const client::command_table::CommandRecord& record,
                                         std::vector<std::string> argv, const Environment& env,
                                         const std::string& today, const Seams& seams) {
  // The invocation keeps a pointer to the record, so the record must outlive it; the callers here
  // pass records of the command table, not local copies.
  client::CommandInvocation invocation{
      .argv = std::move(argv),
      .record = &record,
      .env = env,
      .stdin_source = seams.stdin_source,
      .today = today,
      .transport = seams.transport,
      .clock = seams.clock,
      .files = seams.files,
  };
  const auto& needs = record.seams;
  // The two seam sets have different members, so the choice has to be made at compile time: the
  // branch not taken is discarded and may name members that Seams lacks.
  if constexpr (std::same_as<Seams, CommandSeams>) {
    // These four are handed over whatever the record says, and each may be null, as CommandSeams
    // leaves them by default. Only the two below depend on the record's needs.
    invocation.fallback_clock = seams.fallback_clock;
    invocation.build_identity = seams.build_identity;
    invocation.client_item_id = seams.client_item_id;
    invocation.live_stdout = seams.live_stdout;
    if (needs.chat_events) invocation.chat_events = seams.chat_events;
    if (needs.notifications) invocation.notifications = seams.notifications;
  } else {
    // A third seam set would land in this branch; the assertion stops the build instead of
    // treating it as a link set.
    static_assert(std::same_as<Seams, LinkSeams>);
    if (needs.link_pairing) invocation.link_pairing = seams.link_pairing;
    if (needs.link_serve) invocation.link_serve = seams.link_serve;
    // Without the need in the record, the root stays unset in the invocation even when the front
    // end supplied one.
    if (needs.journal_root) invocation.journal_root = seams.journal_root;
  }
  return invocation;
}

// The chat, import and notify roads: one single-word record of one surface.
client::CommandOutput dispatch_top_level(std::string_view word, Surface surface,
                                         std::span<const std::string> words, const Environment& env,
                                         const std::string& today,
                                         const CommandSeams& seams) {
  const std::string lookup[] = {std::string(word)};
  auto match = command_table::handler_for(lookup);
  // The lookup goes by words alone, so the surface is compared as well; a record with the same
  // word on another surface must not be run from this road.
  if (!match || match->record->surface != surface) return client::unsupported_native_command();
  return match->handler(
      invocation_for(*match->record, {words.begin(), words.end()}, env, today, seams));
}

}  // namespace

client::CommandOutput dispatch_tarn_call_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& today,
                                                    const CommandSeams& seams) {
  // Neither the UTF-8 check nor the transport check of evaluate_args is repeated here: a record of
  // the Call surface has its handler run, a moved notice included. A caller that needs those
  // distinctions has to classify the words first.
  auto command = resolve_call_command(words);
  if (!command) return client::unsupported_native_command();
  // The handler sees only what follows the command's own words: for three words with matched_words
  // 2, argv holds just the third.
  auto argv = words.subspan(command->matched_words);
  return command->handler(
      invocation_for(*command->record, {argv.begin(), argv.end()}, env, today, seams));
}

client::CommandOutput dispatch_tarn_chat_with_seams(std::span<const std::string> words, const Environment& env,
                                                    const std::string& today,
                                                    const CommandSeams& seams) {
  return dispatch_top_level("chat", Surface::Chat, words, env, today, seams);
}

client::CommandOutput dispatch_tarn_import_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("import", Surface::Import, words, env, today, seams);
}

client::CommandOutput dispatch_tarn_notify_with_seams(std::span<const std::string> words, const Environment& env,
                                                      const std::string& today,
                                                      const CommandSeams& seams) {
  return dispatch_top_level("notify", Surface::Notify, words, env, today, seams);
}

client::CommandInvocation link_invocation(std::vector<std::string> argv, const Environment& env,
                                          const std::string& today,
                                          const LinkSeams& seams) {
  // Resident mode runs the table's resident record.
  const auto& records = client::command_table::records();
  // Takes the first record marked resident, whatever its words, so a second one in the table would
  // never be chosen here.
  auto resident = std::ranges::find_if(records, [](const auto& record) { return record.resident; });
  // Must come before the dereference below, which is not valid on the end iterator.
  if (resident == records.end()) tarnwick_core_support::fatal("the command table holds no resident record");
  return invocation_for(*resident, std::move(argv), env, today, seams);
}

LinkDispatch dispatch_tarn_link_with_seams(std::span<const std::string> words, const Environment& env,
                                           const std::string& today,
                                           const LinkSeams& seams) {
  if (words.empty()) return {client::unsupported_native_command()};
  // `link serve …` and `serve …` both name the sub-command serve; a lone `link` names `link`.
  const bool led_by_link = words.size() >= 2 && words[0] == "link";
  const std::string& sub_command = led_by_link ? words[1] : words[0];
  const auto remaining = words.subspan(led_by_link ? 2 : 1);
  // The first word is put back in each case, so the table is asked for `link serve` under either
  // spelling, and for `link link` when `link` stands alone.
  const std::string lookup[] = {"link", sub_command};

  // Tried before the buffered lookup, so that a resident command is handed back and not run. The
  // environment, date and seams are not used on this path; they come in when link_invocation is
  // called with the returned argv.
  if (auto resident = command_table::resident_handler_for(lookup); resident && resident->record->surface == Surface::Link) {
    return {ResidentDispatch{resident->handler, {remaining.begin(), remaining.end()}}};
  }
  auto match = command_table::handler_for(lookup);
  if (!match || match->record->surface != Surface::Link) return {client::unsupported_native_command()};
  return {match->handler(
      invocation_for(*match->record, {remaining.begin(), remaining.end()}, env, today, seams))};
}

}  // namespace tarnwick_core_tarn_client_cli
