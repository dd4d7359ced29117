// The entities commands that change one recorded identity on request: they take their ids as
// positionals, refuse to send without --yes, POST once and print one line (the reply itself
// with --json). Each is a row of one table; one runner serves them all.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::entities {

struct ConfirmedPost {
  std::size_t words;                        // how many positionals it takes, all required
  std::string_view placeholder;             // the route's one placeholder, filled with the first positional
  std::string_view body_key;                // the second positional's member of the body; empty: body {}
  std::string_view action;                  // "undo this merge", for the --yes refusal
  // The success line from the positionals and the reply.
  std::string (*line)(std::span<const std::string> words, const JsonValue& reply);
};

// The record's --yes and --json.
struct ConfirmFlags {
  kit::FlagKey yes, json;
};

CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command, ConfirmFlags flags);

// The same for the record whose parameters are `Words`.
template <class Words>
CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command) {
  return run_confirmed_post(invocation, command, ConfirmFlags{Words::yes, Words::json});
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
