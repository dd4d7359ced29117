// One handler run for the commands that wait: a scripted transport answering each request in
// turn, and the shared test clock handed as the front end's fallback clock. Each step is a
// JSON reply with status 200 or a request error.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "support/handler_record.h"

namespace tarnwick_test_support {

inline const std::string kNotRunningLine =
    "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";

inline tarnwick_core_tarn_client::CommandOutput out(std::string stdout_text, std::string stderr_text = "",
                                                    int code = 0) {
  return tarnwick_core_tarn_client::CommandOutput{
      .stdout_text = std::move(stdout_text), .stderr_text = std::move(stderr_text), .exit_code = code};
}

struct Step {
  std::string body{};
  std::optional<tarnwick_core_tarn_client::ZudevoError> error{};

  Step(const char* json) : body(json) {}  // NOLINT: a reply is written as its JSON text
  Step(std::string json) : body(std::move(json)) {}  // NOLINT
  Step(tarnwick_core_tarn_client::ZudevoError failure) : error(std::move(failure)) {}  // NOLINT
};

struct WaitingRun {
  ScriptedTransport transport;
  tarnwick_test::TestClock clock{std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}}};
  tarnwick_core_tarn_client::CommandOutput output;

  // "{METHOD} {path}" and the query's "key=value" pairs, then " " and the compact body.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& request : transport.requests()) {
      std::string line = fmt::format("{} {}", tarnwick_core_tarn_client::method_name(request.method), request.path);
      for (const auto& param : request.query) {
        if (const auto* value = std::get_if<std::string>(&param.value)) line += fmt::format(" {}={}", param.key, *value);
      }
      if (request.body) line += fmt::format(" {}", request.body->dump());
      lines.push_back(std::move(line));
    }
    return lines;
  }
};

using WaitingHandler = tarnwick_core_tarn_client::CommandOutput (*)(const tarnwick_core_tarn_client::CommandInvocation&);

// `prepare` may set the clock up (its wall time, scripted monotonic readings) before the run.
template <class Prepare>
std::unique_ptr<WaitingRun> run_waiting(WaitingHandler handler, std::vector<std::string> argv,
                                        std::vector<Step> steps, Prepare prepare) {
  auto run = std::make_unique<WaitingRun>();
  for (Step& step : steps) {
    if (step.error) {
      run->transport.fail(std::move(*step.error));
    } else {
      run->transport.reply(200, std::move(step.body));
    }
  }
  prepare(run->clock);
  tarnwick_core_tarn_client::CommandInvocation invocation{.argv = std::move(argv), .record = &tarnwick_test_support::record_of(handler), .transport = run->transport};
  invocation.fallback_clock = &run->clock;
  run->output = handler(invocation);
  return run;
}

inline std::unique_ptr<WaitingRun> run_waiting(WaitingHandler handler, std::vector<std::string> argv,
                                               std::vector<Step> steps) {
  return run_waiting(handler, std::move(argv), std::move(steps), [](tarnwick_test::TestClock&) {});
}

}  // namespace tarnwick_test_support
