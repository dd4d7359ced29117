/*
 * Sets up a bridge, its fake home and the event recording for one test, and gives the test ways to
 * reach the bridge from outside. The constructor installs the event receiver and start fills
 * handle_, which port, and through it url, curl, raw and raw_ending, needs; stop empties it again.
 * Bridge coroutines run on the harness's own runtime while the test thread blocks in run for their
 * results.
 */
#include "bridge_harness.h"

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace vorn_transport_test {

namespace asio = boost::asio;
namespace jb = vorn_transport::journal_bridge;
using asio::ip::tcp;

std::vector<vorn_transport::diagnostics::Event> RecordedEvents::with(const std::string& name,
                                                                     const std::string& value) const {
  std::vector<vorn_transport::diagnostics::Event> out;
  // all gives a copy made under the lock, so events that arrive during this loop neither disturb
  // it nor appear in it.
  for (const auto& e : all()) {
    if (e.field(name) == value) out.push_back(e);
  }
  return out;
}

bool RecordedEvents::wait_for(const std::string& name, const std::string& value,
                              std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (!with(name, value).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

jb::JournalBridgeConfig default_config(std::shared_ptr<jb::CarrierOpener> opener) {
  jb::JournalBridgeConfig config;
  config.settings = {"__tarnwick_link_cap", "", "x-tarnwick-observer", "x-tarnwick-protocol-version"};
  config.endpoint_hosts = {"home.lan"};
  config.stream_response = [](const auto&) { return true; };
  config.local_route = [](const auto&, const auto&) { return std::optional<jb::LocalResponse>(); };
  config.extra_headers = [](const auto&) { return vorn_core::bridge::Headers{}; };
  config.carrier_opener = std::move(opener);
  return config;
}

BridgeHarness::BridgeHarness() : opener(std::make_shared<tarnwick_test::HomeOpener>(home)) {
  vorn_transport::diagnostics::install(events);
}

BridgeHarness::~BridgeHarness() {
  // The bridge stops while the receiver is still installed, so events sent during the stop are
  // recorded too. A test that has stopped it already, or never started it, has no handle here.
  if (handle_) stop();
  vorn_transport::diagnostics::install(nullptr);
}

std::expected<jb::JournalBridgeHandle, vorn_transport::TransportError> BridgeHarness::try_start(
    jb::JournalBridgeConfig config) {
  return run(jb::start(runtime_.executor(), std::move(config)));
}

void BridgeHarness::start(std::optional<jb::JournalBridgeConfig> config) {
  auto started = try_start(config ? std::move(*config) : default_config(opener));
  if (!started) throw std::runtime_error("bridge start: " + vorn_transport::transport_error_code(started.error()));
  handle_.emplace(std::move(*started));
}

jb::JournalBridgeStatus BridgeHarness::stop() {
  auto status = run(handle_->wait_until_stopped());
  handle_.reset();
  return status;
}

jb::JournalBridgeStatus BridgeHarness::snapshot() const { return jb::status_snapshot(handle_->status()); }

std::string BridgeHarness::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

tarnwick_test::ProcessResult BridgeHarness::curl(const std::vector<std::string>& args, const std::string& path) const {
  tarnwick_test::ProcessSpec launch;
  launch.args = {"-s", "-i", "--max-time", "20"};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.args.push_back(url(path));
  launch.env = {{"PATH", "/usr/bin:/bin"}};
  launch.time_limit = std::chrono::seconds(30);
  return tarnwick_test::run_process("/usr/bin/curl", launch);
}

std::string BridgeHarness::raw(const std::string& bytes, bool end_sending) const {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  boost::system::error_code ec;
  // Errors are kept in ec and not thrown: the bridge may answer and close before it has taken all
  // bytes, and its answer should still be read.
  asio::write(socket, asio::buffer(bytes), ec);
  if (end_sending) socket.shutdown(tcp::socket::shutdown_send, ec);
  std::string out;
  asio::read(socket, asio::dynamic_buffer(out), ec);
  return out;
}

BridgeHarness::RawEnding BridgeHarness::raw_ending(const std::string& bytes) const {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(bytes), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  RawEnding out;
  asio::read(socket, asio::dynamic_buffer(out.bytes), ec);
  // ec now holds how the read ended: an orderly close gives eof, a reset connection_reset. Bytes
  // read before a reset stay in out.
  out.reset = ec == asio::error::connection_reset;
  return out;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the limit, so a condition that came true during the final sleep counts,
  // and a limit of zero still checks once.
  return condition();
}

HttpAnswer split_answer(const std::string& raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return {raw, ""};
  // The blank line stays with the head: for an answer of HTTP/1.1 200 OK, two line ends and ok,
  // end is 15, head has 19 characters and body is ok.
  return {raw.substr(0, end + 4), raw.substr(end + 4)};
}

}  // namespace vorn_transport_test
