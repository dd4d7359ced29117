// A journal, a test relay, the local link endpoint on 127.0.0.1:7657 and an event bus, for
// running `tarnwick-core vorn service` against real loopback peers.
#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/hang_limit.h"
#include "support/live_process.h"
#include "support/socket_recorder.h"
#include "support/temp_dir.h"
#include "support/test_relay.h"

namespace tarnwick_test {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

inline constexpr char kToken[] = "SECRET-service-token-7f3a";

class VornServiceTest : public ::testing::Test {
 protected:
  VornServiceTest() : journal_(dir_.mkdir("journal")) { dir_.mkdir("journal/health"); }

  const std::string& journal() const { return journal_; }
  TestRelay& relay() { return relay_; }

  void write_config(const std::string& posture, const std::string& relay_url) {
    Json config = {{"link", {{"posture", posture}, {"relay_url", relay_url}}}};
    dir_.write("journal/config/journal.json", config.dump());
  }
  void write_token(const std::string& token) {
    dir_.write("journal/link/tokens/account.json", Json({{"service_token", token}}).dump());
  }
  void write_state(const std::string& instance) {
    dir_.write("journal/link/state.json", Json({{"instance_id", instance}}).dump());
  }
  // Posture "vorn" on the test relay, a token and a state file.
  void write_ready_journal() {
    write_config("vorn", relay_.base_url());
    write_token(kToken);
    write_state("home-1");
  }

  SocketRecorder& bus(bool reading = true) {
    if (!bus_) bus_ = SocketRecorder::unix_socket(journal_ + "/health/vazevuzu.sock", reading);
    return *bus_;
  }
  SocketRecorder& endpoint() {
    if (!endpoint_) endpoint_ = SocketRecorder::tcp(7657);
    return *endpoint_;
  }

  std::unique_ptr<LiveProcess> start(std::vector<std::string> flags = {}, std::size_t memory_limit_mb = 0) {
    ProcessSpec launch;
    launch.memory_limit_mb = memory_limit_mb;
    launch.args = {"vorn", "service"};
    launch.args.insert(launch.args.end(), flags.begin(), flags.end());
    launch.env["TARNWICK_JOURNAL"] = journal_;
    launch.env["HOME"] = dir_.path();
    return start_tarnwick(launch);
  }

  // SIGTERM once the service handles it, then the exit code. The limits bound a hang, not a
  // speed: a sanitizer build on a busy host takes seconds to stop (its leak check is part of the
  // exit), and how fast the service stops belongs in a benchmark.
  static int stop(LiveProcess& process) {
    EXPECT_TRUE(process.wait_catches(SIGTERM, kHangLimit)) << "the service never started handling SIGTERM";
    process.signal(SIGTERM);
    const auto code = process.wait_exit(kHangLimit);
    EXPECT_TRUE(code.has_value()) << "the service did not stop within " << kHangLimit.count() << " s of SIGTERM";
    return code.value_or(-2);
  }

  // Bus lines as JSON (lines that do not parse become strings).
  std::vector<Json> bus_events() {
    std::vector<Json> events;
    for (const auto& line : bus().lines()) {
      try {
        events.push_back(Json::parse(line));
      } catch (const Json::exception&) {
        events.push_back(line);
      }
    }
    return events;
  }

  bool wait_bus_line(const std::string& line, std::chrono::milliseconds timeout = kHangLimit) {
    return bus().wait_lines(
        [&](const std::vector<std::string>& lines) {
          for (const auto& l : lines) {
            if (l == line) return true;
          }
          return false;
        },
        timeout);
  }

  // Waits until a health report that satisfies `wanted` is on the bus after the first line equal to
  // `line`; that report, or none on time-out. The queue writes a closing pair ahead of plain lines
  // still waiting, so a report emitted before a closing line may reach the bus after it: tests wait
  // for the report itself rather than look once the closing line is there.
  std::optional<Json> wait_health_after(const std::string& line, const std::function<bool(const Json&)>& wanted,
                                        std::chrono::milliseconds timeout = kHangLimit) {
    std::optional<Json> found;
    bus().wait_lines(
        [&](const std::vector<std::string>& lines) {
          auto it = std::find(lines.begin(), lines.end(), line);
          if (it == lines.end()) return false;
          for (++it; it != lines.end(); ++it) {
            const Json event = Json::parse(*it, nullptr, /*allow_exceptions=*/false);
            if (event.is_object() && event.value("event", "") == "health" && wanted(event)) {
              found = event;
              return true;
            }
          }
          return false;
        },
        timeout);
    return found;
  }

  // Once the service has exited: waits until the bus has read everything the service wrote (each
  // connection ended), so that what the bus holds is final.
  bool wait_bus_ended(std::chrono::milliseconds timeout = kHangLimit) {
    for (std::size_t i = 0; i < bus().connection_count(); ++i) {
      if (!bus().wait_connection(i, timeout)->wait_eof(timeout)) return false;
    }
    return true;
  }

  // No output of the service may carry the service token.
  void expect_token_kept_out(const LiveProcess& process) {
    EXPECT_EQ(process.err().find(kToken), std::string::npos);
    EXPECT_EQ(process.out().find(kToken), std::string::npos);
    if (bus_) {
      EXPECT_EQ(bus_->all_received().find(kToken), std::string::npos);
    }
  }

 private:
  TempDir dir_;
  std::string journal_;
  TestRelay relay_;
  std::unique_ptr<SocketRecorder> bus_;
  std::unique_ptr<SocketRecorder> endpoint_;
};

// {"tract":"link","event":<event>,"tunnel_id":<id>}
inline std::string tunnel_line(const std::string& event, const std::string& id) {
  return Json({{"tract", "link"}, {"event", event}, {"tunnel_id", id}}).dump();
}

}  // namespace tarnwick_test
