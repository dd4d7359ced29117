/*
 * Reads the words of one invocation into an ImportRequest, or into the CommandOutput that ends the
 * command. The checks run in a fixed order and the first that matches answers, so an invocation
 * with several problems reports one of them. Refusals are a bare line on stderr with exit code 2,
 * while wrong or missing words go through the classic usage error with the command's help text.
 */
#include "tarnwick_core_tarn_client/handlers/import/import_scan.h"

#include <array>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/classic_args.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"

namespace tarnwick_core_tarn_client::handlers::import {
namespace {

// The line is written as given, so callers include the final newline.
CommandOutput refusal(std::string line) {
  return CommandOutput{.stdout_text = "", .stderr_text = std::move(line), .exit_code = 2};
}

CommandOutput host_only(std::string_view option) {
  return refusal(fmt::format(
      "tarn import: `{}` requires the journal host. Run this on the journal host with `journal importer`.\n",
      option));
}

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(classic_texts::import_top_level.help, "tarn import", message);
}

}  // namespace

std::variant<ImportRequest, CommandOutput> scan_import_words(const CommandInvocation& invocation) {
  auto read = kit::read_classic_args<parameters::import_top_level>(invocation);
  if (!read) return usage_error(read.error());
  if (read->help) return CommandOutput{.stdout_text = std::string(classic_texts::import_top_level.help)};
  const kit::Args<parameters::import_top_level>& args = read->args;
  const std::string* media = args.word(parameters::import_top_level::media);
  // Tested before the host-only options and the extra words, so `tarn import journal-source list`
  // gets the pointer to the new command and not a complaint about `list`.
  if (media != nullptr && *media == "journal-source") {
    return refusal("tarn import: journal-source management moved to `tarn call import <verb>`.\n");
  }
  // What only the journal host serves, in the order it is refused.
  using words = parameters::import_top_level;
  for (const kit::FlagKey<words> flag : {words::dry_run, words::backends, words::list_importers}) {
    if (args.flag(flag)) return host_only(flag.name());
  }
  // `--sync` is an option with a value, so it is its presence that refuses, even when the value is
  // empty.
  if (args.value(parameters::import_top_level::sync)) return host_only("--sync");
  if (args.flag(parameters::import_top_level::save)) return host_only("--save");
  // Unlike `--sync`, an empty `--path` is let through and has no further effect, as ImportRequest
  // carries no path.
  if (const auto path = args.value(parameters::import_top_level::path); path && !path->empty()) return host_only("--path");
  if (args.value(parameters::import_top_level::auto_)) {
    return refusal(
        "tarn import: `--auto <guidance>` requires the journal host. Use `--timestamp` here or run "
        "`journal importer`.\n");
  }
  // The words counted here begin with media itself, so one is the normal case and the rest are
  // extra: `a.m4a b c` reports "unexpected argument(s): b c".
  if (const auto given = args.words_from(words::media); given.size() > 1) {
    const auto extra = given.subspan(1);
    return usage_error(fmt::format("unexpected argument(s): {}", fmt::join(extra, " ")));
  }
  // Comes last, so `tarn import --dry-run` without media is answered with the journal host
  // refusal. The dereference of media below relies on this check.
  if (media == nullptr) return usage_error("the following arguments are required: media");
  return ImportRequest{
      .media = *media,
      .timestamp = args.value(parameters::import_top_level::timestamp),
      .facet = args.value(parameters::import_top_level::facet),
      .setting = args.value(parameters::import_top_level::setting),
      .source = args.value(parameters::import_top_level::source),
      .force = args.flag(parameters::import_top_level::force),
      .deterministic_only = args.flag(parameters::import_top_level::deterministic_only),
      .json = args.flag(parameters::import_top_level::json),
  };
}

}  // namespace tarnwick_core_tarn_client::handlers::import
