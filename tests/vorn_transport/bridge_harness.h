// A running journal bridge for tests: a fake home, the test opener dialling it, the bridge on a
// two-thread runtime as the link client runs it, curl and raw sockets as local clients, and a
// receiver recording the bridge's diagnostic events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "support/fake_home.h"
#include "support/fake_home_opener.h"
#include "support/process.h"
#include "tarnwick_core_net/runtime.h"
#include "vorn_transport/diagnostics.h"
#include "vorn_transport/journal_bridge.h"

namespace vorn_transport_test {

class RecordedEvents final : public vorn_transport::diagnostics::Receiver {
 public:
  void receive(const vorn_transport::diagnostics::Event& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<vorn_transport::diagnostics::Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Events whose field `name` is `value`.
  std::vector<vorn_transport::diagnostics::Event> with(const std::string& name, const std::string& value) const;
  bool wait_for(const std::string& name, const std::string& value, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  std::vector<vorn_transport::diagnostics::Event> events_;
};

vorn_transport::journal_bridge::JournalBridgeConfig default_config(
    std::shared_ptr<vorn_transport::journal_bridge::CarrierOpener> opener);

class BridgeHarness {
 public:
  BridgeHarness();
  ~BridgeHarness();

  // Starts the bridge with `config` (the default config when none); the opener dials the home.
  void start(std::optional<vorn_transport::journal_bridge::JournalBridgeConfig> config = std::nullopt);
  std::expected<vorn_transport::journal_bridge::JournalBridgeHandle, vorn_transport::TransportError> try_start(
      vorn_transport::journal_bridge::JournalBridgeConfig config);
  vorn_transport::journal_bridge::JournalBridgeStatus stop();
  vorn_transport::journal_bridge::JournalBridgeStatus snapshot() const;

  std::uint16_t port() const { return handle_->port(); }
  std::string url(const std::string& path) const;
  // curl with `args` before the URL of `path`; the result's out holds headers and body (-i).
  tarnwick_test::ProcessResult curl(const std::vector<std::string>& args, const std::string& path) const;
  // Sends `bytes`, then optionally ends the sending side, and reads until the bridge closes.
  std::string raw(const std::string& bytes, bool end_sending = true) const;
  // As raw, and whether the bridge ended the connection by a reset rather than an orderly close.
  struct RawEnding {
    std::string bytes;
    bool reset = false;
  };
  RawEnding raw_ending(const std::string& bytes) const;

  // Runs `body` on the bridge's runtime and waits for its result.
  template <class T>
  T run(boost::asio::awaitable<T> body) {
    auto wrapped = [](boost::asio::awaitable<T> inner) -> boost::asio::awaitable<std::optional<T>> {
      co_return co_await std::move(inner);
    };
    return std::move(
        *boost::asio::co_spawn(runtime_.executor(), wrapped(std::move(body)), boost::asio::use_future).get());
  }

  tarnwick_test::FakeHome home;
  std::shared_ptr<tarnwick_test::HomeOpener> opener;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  tarnwick_core_net::runtime::Runtime runtime_{2};
  std::optional<vorn_transport::journal_bridge::JournalBridgeHandle> handle_;
};

// Polls `condition` until it holds or `limit` has passed; its last answer.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// "HTTP/1.1 200 OK" and the rest of the head, split off the body.
struct HttpAnswer {
  std::string head;
  std::string body;
};
HttpAnswer split_answer(const std::string& raw);

}  // namespace vorn_transport_test
