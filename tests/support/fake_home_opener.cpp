#include "support/fake_home_opener.h"

#include <stdexcept>
#include <string>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_connect.h"
#include "vorn_transport/tls_carrier.h"

namespace tarnwick_test {

namespace asio = boost::asio;
using vorn_transport::TransportError;
using vorn_transport::journal_bridge::DialedCarrier;

vorn_transport::tls::ClientConfig device_config(const FakeHome& home) {
  auto chain = vorn_transport::tls::parse_certs(home.device().pem);
  auto key = vorn_transport::tls::parse_private_key(home.device().key.pkcs8_pem());
  if (!chain || !key) throw std::runtime_error("device certificate");
  auto config = vorn_transport::tls::pinned_config(certs::sha256(home.ca().der), *chain, *key);
  if (!config) throw std::runtime_error("pinned configuration");
  return *config;
}

HomeOpener::HomeOpener(const FakeHome& home) : HomeOpener(home, home.tls_port()) {}

HomeOpener::HomeOpener(const FakeHome& home, std::uint16_t port) : port_(port), config_(device_config(home)) {}

std::expected<vorn_core::bridge::Headers, TransportError> HomeOpener::proxy_headers(
    const vorn_core::bridge::Headers& headers) {
  vorn_core::bridge::Headers out = headers;
  out.emplace_back("X-Tarnwick-Observer", "test-device");
  out.emplace_back("X-Tarnwick-Protocol-Version", "2");
  return out;
}

asio::awaitable<std::expected<DialedCarrier, TransportError>> HomeOpener::dial_carrier() {
  ++dials_;
  struct Dialling {
    std::atomic<int>& count;
    explicit Dialling(std::atomic<int>& c) : count(c) { ++count; }
    ~Dialling() { --count; }
  } dialling(dialling_);
  if (hang_) {
    co_await tarnwick_core_net::runtime::sleep_for(std::chrono::hours(1));
    co_return std::unexpected(TransportError(vorn_transport::transport_error::Io{
        vorn_transport::IoErrorKind::TimedOut, "test dial gave up"}));
  }
  auto socket = co_await tarnwick_core_net::tls_connect::connect_tcp("127.0.0.1", std::to_string(port_));
  if (!socket) {
    co_return std::unexpected(TransportError(vorn_transport::transport_error::Io{
        vorn_transport::IoErrorKind::ConnectionRefused, "connection refused"}));
  }
  socket->set_option(asio::ip::tcp::no_delay(true));
  auto carrier = co_await vorn_transport::tls_carrier::over_tcp(std::move(*socket), config_,
                                                               std::string(vorn_transport::tls::pinned_server_name));
  if (!carrier) co_return std::unexpected(carrier.error());
  co_return DialedCarrier{std::move(*carrier), termination_};
}

}  // namespace tarnwick_test
