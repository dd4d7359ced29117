// What the `tarn link serve` tests share: a temporary home with an observer bundle, the gateway
// started from the real binary on a free loopback port, and curl as its local client.
//
// The command takes no port 0, so a test picks the port: it asks the system for a free one and
// lets it go for the gateway to bind. Another program may bind it in between; the gateway then
// refuses to start, and the test picks again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "support/fake_home.h"
#include "support/hang_limit.h"
#include "support/live_process.h"
#include "support/observer_bundle.h"
#include "support/process.h"
#include "support/test_certificates.h"
#include "tarn_home.h"

namespace tarnwick_tarn_test {

namespace link_serve_rig_detail {
namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
using namespace std::chrono_literals;

// A loopback port nobody listens on now (and that anybody may take next).
inline std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// How many ports a test tries before a gateway's "address already in use" stands.
inline constexpr int kPortAttempts = 5;

// What `tarn link serve` says when another program holds its port.
inline std::string port_in_use_text(std::uint16_t port) {
  return fmt::format("cannot bind 127.0.0.1:{}: address already in use. Another `tarn link serve` or Zudevo may "
                     "already be using that port.\n",
                     port);
}

// Starts `tarn link serve` as `launch()` describes it for `port`; when another program took the
// port before the gateway bound it, picks another into `port` and starts again. Returns the
// gateway once it has written a line, ended otherwise, or taken the hang limit to do either.
inline std::unique_ptr<tarnwick_test::LiveProcess> start_serving(std::uint16_t& port,
                                                                 const std::function<tarnwick_test::ProcessSpec()>& launch) {
  for (int attempt = 1;; ++attempt) {
    auto serving = tarnwick_test::start_tarnwick(launch());
    // Without a line on stdout, waiting ends only when the gateway closed its outputs: it is exiting.
    const bool ended = serving->wait_output([](const std::string& out,
                                               const std::string&) { return out.find('\n') != std::string::npos; },
                                            tarnwick_test::kHangLimit) &&
                       serving->out().empty();
    const bool refused = ended && serving->wait_exit(tarnwick_test::kHangLimit) == std::optional<int>(1) &&
                         serving->err() == port_in_use_text(port);
    if (!refused || attempt == kPortAttempts) return serving;
    port = free_port();
  }
}

// curl of `path` on the gateway; the body on stdout.
inline tarnwick_test::ProcessResult curl(std::uint16_t port, const std::string& path) {
  return tarnwick_test::run_process(
      "/usr/bin/curl", {.args = {"-s", "--max-time", "20", fmt::format("http://127.0.0.1:{}{}", port, path)},
                        .env = {{"PATH", "/usr/bin:/bin"}},
                        .time_limit = 30s});
}

// A temporary home holding one observer bundle (label "desk") and `tarn link serve` runs on a free
// loopback port.
struct ServeRig {
  TarnHome home;
  std::string config = home.home + "/.config";
  std::uint16_t port = free_port();
  std::size_t starts = 0;  // gateways started, a port taken by another program included

  explicit ServeRig(std::vector<std::pair<std::string, std::uint16_t>> endpoints = {}) {
    static const certs::Certificate ca = certs::home_ca();
    static const certs::Certificate device =
        certs::make({.common_name = "desk", .extended_key_usages = {"clientAuth"}}, &ca);
    write_bundle(ca, device, std::move(endpoints));
  }
  // The bundle of a device the fake home issued a certificate to.
  ServeRig(const tarnwick_test::FakeHome& fake, std::vector<std::pair<std::string, std::uint16_t>> endpoints) {
    write_bundle(fake.ca(), fake.device(), std::move(endpoints));
  }

  void write_bundle(const certs::Certificate& ca, const certs::Certificate& device,
                    std::vector<std::pair<std::string, std::uint16_t>> endpoints) const {
    tarnwick_test::write_observer_bundle(config + "/tarnwick-observer/vorn", "desk",
                                         {.private_key_pem = device.key.pkcs8_pem(),
                                          .cert_pem = device.pem,
                                          .chain_pem = ca.pem,
                                          .endpoints = std::move(endpoints)});
  }

  Env env(const Env& extra = {}) const {
    Env vars = home.env({{"XDG_CONFIG_HOME", config}});
    for (const auto& [name, value] : extra) vars[name] = value;
    return vars;
  }
  std::vector<std::string> args(std::vector<std::string> more) const {
    std::vector<std::string> words = {"__tarnwick_identity=tarn", "link", "serve", "--port", std::to_string(port)};
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }
  // The gateway on `port`, or on a port picked again when another program took that one first.
  std::unique_ptr<tarnwick_test::LiveProcess> start(const std::vector<std::string>& more, const Env& extra = {}) {
    return start_serving(port, [&] {
      ++starts;
      return tarnwick_test::ProcessSpec{.args = args(more), .env = env(extra)};
    });
  }
  tarnwick_test::ProcessResult run(std::vector<std::string> more, const Env& extra = {}) const {
    return tarnwick_test::run_tarnwick({.args = args(std::move(more)), .env = env(extra), .time_limit = 30s});
  }
  std::string startup_line() const { return fmt::format("forwarding 127.0.0.1:{} -> home desk over pl\n", port); }
};

// The value of the first header named `name` the home received, or none.
inline std::optional<std::string> header_of(const tarnwick_test::LinkRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace link_serve_rig_detail

using link_serve_rig_detail::curl;
using link_serve_rig_detail::free_port;
using link_serve_rig_detail::header_of;
using link_serve_rig_detail::kPortAttempts;
using link_serve_rig_detail::port_in_use_text;
using link_serve_rig_detail::start_serving;
using link_serve_rig_detail::ServeRig;

}  // namespace tarnwick_tarn_test
