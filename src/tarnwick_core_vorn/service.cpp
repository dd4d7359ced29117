/*
 * Runs the loop that starts a relay client while the posture reads "vorn" and stops it once
 * another posture is read. Between passes it waits for the interval or a shutdown request. Each
 * break leads to the same ending: a relay still held is stopped, deps.finish() runs, and the exit
 * reason becomes the result.
 */
#include "tarnwick_core_vorn/service.h"

#include "tarnwick_core_vorn/stderr_line.h"

namespace tarnwick_core_vorn::service {

namespace asio = boost::asio;

asio::awaitable<void> RelayHandle::stop(RelayHandle handle) {
  // The client shuts down while its listen task still runs; the abort then ends whatever is left,
  // and the join waits for it.
  co_await handle.client.shutdown();
  if (handle.task) {
    handle.task->abort();
    co_await handle.task->join();
  }
}

namespace {

enum class ExitReason { ShutdownRequested, RelayStartFailed, RelayTaskEnded };

}  // namespace

asio::awaitable<std::expected<void, LoopFailure>> run_service_with_interval(ServiceDeps& deps,
                                                                             std::chrono::nanoseconds interval) {
  std::optional<RelayHandle> relay;
  // Limits the notice to once per idle stretch: a token missing on three passes in a row prints
  // one line, and a posture that changes or cannot be read in between lets it print again.
  bool token_missing_reported = false;
  ExitReason reason = ExitReason::ShutdownRequested;
  for (;;) {
    if (!relay) {
      auto posture = deps.read_posture();
      if (!posture) {
        token_missing_reported = false;
      } else if (*posture == "vorn") {
        if (auto token = deps.load_service_token()) {
          token_missing_reported = false;
          relay = deps.start_relay(*token);
          if (!relay) {
            reason = ExitReason::RelayStartFailed;
            break;
          }
        } else if (!token_missing_reported) {
          // Printed at every verbosity: an idle relay posture is otherwise invisible.
          stderr_line::write_stderr("vorn service: service token missing; staying idle\n");
          token_missing_reported = true;
        }
      } else {
        token_missing_reported = false;
      }
    } else {
      if (relay->task && relay->task->is_finished()) {
        // Taking the task out leaves the handle without one, so the stop after the loop shuts the
        // client down but does not abort or join again.
        auto task = std::move(*relay->task);
        relay->task.reset();
        co_await task.join();
        reason = ExitReason::RelayTaskEnded;
        break;
      }
      auto posture = deps.read_posture();
      // An unreadable posture leaves a running relay alone; only a posture that was read and
      // differs stops it.
      if (posture && *posture != "vorn") {
        RelayHandle running = std::move(*relay);
        relay.reset();
        co_await RelayHandle::stop(std::move(running));
        continue;  // read the posture again at once, now idle
      }
    }
    if (co_await deps.wait_for_shutdown(interval)) break;
  }

  if (relay) {
    RelayHandle running = std::move(*relay);
    relay.reset();
    co_await RelayHandle::stop(std::move(running));
  }
  co_await deps.finish();
  switch (reason) {
    case ExitReason::ShutdownRequested: co_return std::expected<void, LoopFailure>();
    case ExitReason::RelayStartFailed: co_return std::unexpected(LoopFailure::RelayStartFailed);
    case ExitReason::RelayTaskEnded: co_return std::unexpected(LoopFailure::RelayTaskEnded);
  }
  co_return std::unexpected(LoopFailure::RelayTaskEnded);
}

asio::awaitable<std::expected<void, LoopFailure>> run_service(ServiceDeps& deps) {
  // The awaitable holds `deps` by reference, so the caller must keep it alive until the loop has
  // ended.
  return run_service_with_interval(deps, kPostureInterval);
}

}  // namespace tarnwick_core_vorn::service
