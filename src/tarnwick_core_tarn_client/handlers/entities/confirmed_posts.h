// The entities commands that change one recorded identity on request: they take their ids as
// positionals, refuse to send without --yes, POST once and print one line (the reply itself
// with --json). Each is a row of one table; one runner serves them all.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::entities {

struct ConfirmedPost {
  std::string_view body_key;                // the second positional's member of the body; empty: body {}
  std::string_view action;                  // "undo this merge", for the --yes refusal
  // The success line from the positionals and the reply.
  std::string (*line)(std::span<const std::string> words, const JsonValue& reply);
};

// The command once its words are read: its route, its positionals in order, its --yes and --json.
CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command, kit::Route route,
                                 std::span<const std::string> words, bool yes, bool json);

// The same for the record whose parameters are `Words`, its positionals read through `positionals`
// (all required); its route's one placeholder is filled with the first.
template <class Words, class... Positionals>
CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command,
                                 Positionals... positionals) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::vector<std::string> words{args->word(positionals)...};
  kit::Route route = kit::route<typename Words::route>(typename Words::route::Path{words[0]});
  return run_confirmed_post(invocation, command, std::move(route), words, args->flag(Words::yes),
                            args->flag(Words::json));
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
