// What the `tarn link serve` tests share: a temporary home with an observer bundle, the gateway
// started from the real binary on a free loopback port, and curl as its local client.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "support/fake_home.h"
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

// A loopback port nobody listens on now.
inline std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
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
  std::unique_ptr<tarnwick_test::LiveProcess> start(std::vector<std::string> more, const Env& extra = {}) const {
    return tarnwick_test::start_tarnwick({.args = args(std::move(more)), .env = env(extra)});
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
using link_serve_rig_detail::ServeRig;

}  // namespace tarnwick_tarn_test
