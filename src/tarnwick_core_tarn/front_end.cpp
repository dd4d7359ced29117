/*
 * Turns the words of one `tarn` command line into an exit code. `run` drops a leading verbose
 * flag, answers the simple one-word queries and sends other commands on by their first word. The
 * paths for `call`, `chat`, `import` and `notify` check for UTF-8, then for a help request, and
 * then enter `run_native`, which classifies the words, resolves the journal, builds the seams as
 * locals and dispatches. `link` follows the same order with its own seams, but does without a
 * journal if need be and may continue as a resident command.
 */
#include "tarnwick_core_tarn/front_end.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include <fmt/format.h>

#include "tarnwick_core_cli/args.h"
#include "tarnwick_core_support/exit_codes.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/build_identity.h"
#include "tarnwick_core_tarn/chat_event_source.h"
#include "tarnwick_core_tarn/client_item_id.h"
#include "tarnwick_core_tarn/compat_hand_over.h"
#include "tarnwick_core_tarn/file_provider.h"
#include "tarnwick_core_tarn/journal_days.h"
#include "tarnwick_core_tarn/journal_lookup.h"
#include "tarnwick_core_tarn/moved_words.h"
#include "tarnwick_core_tarn/print_outcome.h"
#include "tarnwick_core_tarn/process_context.h"
#include "tarnwick_core_tarn/process_spawner.h"
#include "tarnwick_core_tarn/project_root.h"
#include "tarnwick_core_tarn/resident_mode.h"
#include "tarnwick_core_tarn/road_seams.h"
#include "tarnwick_core_tarn/skills/skills.h"
#include "tarnwick_core_tarn/stdin_provider.h"
#include "tarnwick_core_tarn/system_clock.h"
#include "tarnwick_core_tarn/unix_notification_sink.h"
#include "tarnwick_core_tarn_client/refusal.h"
#include "tarnwick_core_tarn_link/link_seams.h"
#include "tarnwick_core_tarn_client/sigpipe.h"
#include "tarnwick_core_tarn_client/transport.h"
#include "tarnwick_core_tarn_client_cli/classify.h"
#include "tarnwick_core_tarn_client_cli/dispatch.h"
#include "tarnwick_core_tarn_client_cli/help.h"

namespace tarnwick_core_tarn {
namespace {

namespace cli = tarnwick_core_tarn_client_cli;
namespace help = tarnwick_core_tarn_client_cli::help;
using tarnwick_core_tarn_client::CommandOutput;
using Words = std::span<const std::string>;

using tarnwick_core_support::kExitUsage;
constexpr int kExitMoved = 2;
// `compat_hand_over` also returns 78, for an interpreter it cannot start, so the code alone does
// not tell the two failures apart.
constexpr int kExitProjectRoot = 78;

constexpr std::string_view kUsageText = "Usage: tarn <command> [args...]\n";
constexpr std::string_view kMovedNote =
    "('tarn' is the journal-access surface; 'journal' surfaces journal-service commands; see 'journal --help'.)";

int print(std::string stdout_text, std::string stderr_text, int code) {
  return print_outcome(CommandOutput{.stdout_text = std::move(stdout_text),
                                     .stderr_text = std::move(stderr_text),
                                     .exit_code = code});
}

int usage_error() { return print("", std::string(kUsageText), kExitUsage); }

int refuse() { return print_outcome(tarnwick_core_tarn_client::unsupported_native_command()); }

// For commands that cannot go on without a journal. Root help and `link` handle the same failure
// themselves and continue.
int journal_failure(JournalPathError error) {
  return print("", fmt::format("native tarn journal resolution failed: {}\n", describe(error)), kExitFailure);
}

// For printing only. File access uses the raw path, because a lossy copy of a path that is not
// UTF-8 would name a different file.
std::string display(std::string_view path) { return tarnwick_core_support::utf8::to_lossy(path); }

bool all_utf8(Words words) { return std::ranges::all_of(words, tarnwick_core_support::utf8::is_valid); }

// Help is shown with exit code 0 whatever fails: an unresolved journal or an unreadable day count
// only adds a warning on stderr and leaves its part of the status unset.
int answer_root_help() {
  help::RootStatus status;
  std::string warning;
  auto journal = resolve_journal();
  if (!journal) {
    warning = fmt::format(
        "Warning: could not resolve journal status ({}). Check TARNWICK_JOURNAL or ~/.config/tarnwick/config.toml; "
        "showing command help without journal metadata.\n",
        describe(journal.error()));
  } else {
    status.journal = display(journal->path);
    // Takes the raw path, not the display text stored just above. On failure the journal stays in
    // the status and only the day count is missing.
    auto days = count_journal_days(journal->path);
    if (days) {
      status.day_count = *days;
    } else {
      warning = fmt::format(
          "Warning: could not read journal day status for {} ({}); showing command help without day count.\n",
          *status.journal, tarnwick_core_support::os_error_message(days.error()));
    }
  }
  return print(help::render_root_help(status), std::move(warning), 0);
}

enum class JournalAnswer { PathWithSource, BarePath, Status };

int answer_journal(JournalAnswer answer) {
  auto journal = resolve_journal();
  if (!journal) return journal_failure(journal.error());
  const std::string path = display(journal->path);
  switch (answer) {
    case JournalAnswer::PathWithSource:
      return print(fmt::format("{}\t{}\n", tarnwick_core_journal::label(journal->source), path), "", 0);
    case JournalAnswer::BarePath:
      return print(fmt::format("{}\n", path), "", 0);
    case JournalAnswer::Status:
      return print(fmt::format("journal\t{}\nzudevo_port\t{}\n", path, read_zudevo_port(journal->path)), "", 0);
  }
  // Each enumerator returns from the switch, so this is reached only by a value outside the
  // enumeration.
  return refuse();
}

int answer_project_root() {
  auto root = find_project_root();
  if (!root) return print("", root.error().describe() + "\n", kExitProjectRoot);
  return print(fmt::format("{}\n", display(root->native())), "", 0);
}

// `call`, `chat`, `import` and `notify` with all their words, no help asked for: classify,
// build the seams the command gets, dispatch.
int run_native(std::string_view name, Words words) {
  // Classifying comes before the journal is resolved, so words that are not native are refused or
  // handed over even where no journal can be found.
  const cli::EvaluatedArgs evaluated = cli::evaluate_args(words);
  if (std::holds_alternative<cli::NotNative>(evaluated)) {
    // The size test guards `words[1]`. The interpreter gets the whole list, `call` included, since
    // it parses the command line again.
    if (words.size() >= 2 && words[0] == "call" && words[1] == "journal") return compat_hand_over(name, words);
    return refuse();
  }
  const std::string today = local_today();
  // The dispatchers below take the words after the command word. Callers guarantee that there is a
  // first word to drop.
  const Words rest = words.subspan(1);

  auto journal = resolve_journal();
  if (!journal) return journal_failure(journal.error());
  // The port belongs to the resolved journal, which is why a journal failure has to end the
  // command before this point.
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(read_zudevo_port(journal->path));
  const auto env = environment_map();

  RealStdinProvider stdin_source;
  LiveStdout live_stdout;
  SystemClock clock;
  // Declared after the transport, so it is destroyed first: its reader thread is joined while the
  // transport that opened the stream still exists.
  ChannelChatEventSource chat_events;
  RealFileProvider files;
  RealProcessSpawner processes;
  // Keeps a reference to `processes`, which must therefore be declared earlier and outlive it.
  RealBuildIdentityProvider build_identity(processes);
  RealClientItemIdProvider client_item_id;
  UnixNotificationSink notifications(
      (std::filesystem::path(journal->path) / "health" / "vazevuzu.sock").native());

  const cli::CommandSeams seams = road_seams(evaluated, FrontEndSeams{.transport = transport,
                                                                      .clock = clock,
                                                                      .chat_events = chat_events,
                                                                      .files = files,
                                                                      .build_identity = build_identity,
                                                                      .client_item_id = client_item_id,
                                                                      .notifications = notifications,
                                                                      .stdin_source = stdin_source,
                                                                      .live_stdout = live_stdout});
  CommandOutput outcome;
  if (std::holds_alternative<cli::Chat>(evaluated)) {
    outcome = cli::dispatch_tarn_chat_with_seams(rest, env, today, seams);
  } else if (std::holds_alternative<cli::Import>(evaluated)) {
    outcome = cli::dispatch_tarn_import_with_seams(rest, env, today, seams);
  } else if (std::holds_alternative<cli::Notify>(evaluated)) {
    outcome = cli::dispatch_tarn_notify_with_seams(rest, env, today, seams);
  } else {  // Call and Moved
    outcome = cli::dispatch_tarn_call_with_seams(rest, env, today, seams);
  }
  return print_outcome(outcome, live_stdout);
}

int run_call_path(std::string_view name, Words words) {
  const Words after_call = words.subspan(1);
  if (!all_utf8(after_call)) return usage_error();
  // Help is answered before `run_native`, so it needs neither a journal nor a running service.
  if (auto answer = help::render_tarn_call_help(after_call)) return print_outcome(*answer);
  return run_native(name, words);
}

int run_top_level_path(std::string_view name, Words words) {
  const Words after_word = words.subspan(1);
  if (!all_utf8(after_word)) return usage_error();
  // Unlike the `call` path, one renderer serves three commands here, so it is also given the
  // command word.
  if (auto answer = help::render_top_level_help(words[0], after_word)) return print_outcome(*answer);
  return run_native(name, words);
}

int run_link_path(Words words) {
  const Words after_link = words.subspan(1);
  if (!all_utf8(after_link)) return usage_error();
  if (auto answer = help::render_link_help(after_link)) return print_outcome(*answer);
  const std::string today = local_today();

  // `link serve` starts without a journal: the port is then the default and there is no root.
  auto journal = resolve_journal();
  // Stays empty when no journal resolves, so the commands can tell that case from a journal whose
  // port equals the default.
  std::optional<std::filesystem::path> journal_root;
  std::int64_t port = kDefaultZudevoPort;
  if (journal) {
    journal_root = std::filesystem::path(journal->path);
    port = read_zudevo_port(journal->path);
  }
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(port);
  const auto env = environment_map();
  RealStdinProvider stdin_source;
  SystemClock clock;
  RealFileProvider files;
  const auto pairing = tarnwick_core_tarn_link::make_link_join_pairing();
  const auto serving = tarnwick_core_tarn_link::make_link_serve_runner();
  // The seams hold plain pointers to the locals above. `pairing` and `serving` keep ownership and
  // must stay alive through the dispatch and any resident run.
  const cli::LinkSeams seams{.transport = transport,
                             .clock = &clock,
                             .files = &files,
                             .link_pairing = pairing.get(),
                             .link_serve = serving.get(),
                             .journal_root = journal_root,
                             .stdin_source = &stdin_source};
  // This dispatcher takes the words with `link` still in front, not the shortened list used for
  // the help check.
  auto dispatched = cli::dispatch_tarn_link_with_seams(words, env, today, seams);
  if (const auto* output = std::get_if<CommandOutput>(&dispatched.value)) return print_outcome(*output);
  // Whatever is not a finished output is taken to be a resident dispatch; `std::get` would throw
  // on any further alternative.
  auto& resident = std::get<cli::ResidentDispatch>(dispatched.value);
  return run_resident_command(resident.handler,
                              cli::link_invocation(std::move(resident.argv), env, today, seams));
}

}  // namespace

int run(std::string_view name, std::vector<std::string> args) {
  // A reader that goes away must end a write with an error value, never kill the process.
  tarnwick_core_tarn_client::ignore_sigpipe();

  // A view into `args`, which as a by-value parameter lives until `run` returns.
  Words words(args);
  // Drops one flag, with no other effect here: `tarn -v status` is answered as `tarn status`, and
  // `tarn -v` alone gives the root help.
  if (!words.empty() && (words[0] == "-v" || words[0] == "--verbose")) words = words.subspan(1);
  if (words.empty()) return answer_root_help();
  // These words are answered only when they stand alone. `tarn --path x` skips the block, matches
  // no command and ends as a usage error because of its dash.
  if (words.size() == 1) {
    const std::string& word = words[0];
    if (word == "-V" || word == "--version") {
      return print(fmt::format("tarn (tarnwick) {}\n", tarnwick_core_cli::kVersion), "", 0);
    }
    if (help::is_help_word(word)) return answer_root_help();
    if (word == "root") return answer_project_root();
    if (word == "path") return answer_journal(JournalAnswer::PathWithSource);
    if (word == "--path") return answer_journal(JournalAnswer::BarePath);
    if (word == "status") return answer_journal(JournalAnswer::Status);
  }
  const std::string& first = words[0];
  if (first == "call") return run_call_path(name, words);
  if (first == "chat" || first == "import" || first == "notify") return run_top_level_path(name, words);
  if (first == "link") return run_link_path(words);
  if (first == "skills") return print_outcome(skills::run_skills(words.subspan(1)));
  if (first.starts_with('-')) return usage_error();
  // Tested before `check` and `doctor` below, so adding either of them to the moved words would
  // cut off its hand-over.
  if (tarnwick_core_support::utf8::is_valid(first) && is_moved_word(first)) {
    return print("", fmt::format("'{0}' moved to 'journal {0}' — run that instead.\n{1}\n", first, kMovedNote),
                 kExitMoved);
  }
  if (first == "check" || first == "doctor") return compat_hand_over(name, words);
  // Reached by any first word not matched above, including one that is not valid UTF-8.
  return refuse();
}

}  // namespace tarnwick_core_tarn
