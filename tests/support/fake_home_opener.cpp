/*
 * Dials carriers to a loopback TLS port the way the device would, and lets a test stall them. A
 * dial takes the next index, finds or creates the gate for that index, connects, runs TLS with the
 * pinned configuration and wraps the result so that writes check the gate. Gates are shared flags:
 * the opener keeps one reference and the carrier another, so a test can switch a carrier that is
 * already in use. The gate list is guarded by its mutex, while the flags themselves are atomic.
 */
#include "support/fake_home_opener.h"

#include <stdexcept>
#include <string>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_connect.h"
#include "vorn_transport/tls_carrier.h"

namespace tarnwick_test {

namespace asio = boost::asio;
using vorn_transport::TransportError;
using vorn_transport::client::CarrierIo;
using vorn_transport::journal_bridge::DialedCarrier;

namespace {

// A carrier whose writes wait while its gate is held; reads pass straight through.
class GatedCarrier final : public CarrierIo {
 public:
  GatedCarrier(vorn_transport::client::Carrier inner, std::shared_ptr<std::atomic<bool>> held)
      : inner_(std::move(inner)), held_(std::move(held)) {}

  asio::awaitable<vorn_transport::client::IoResult> read(std::span<std::byte> buffer) override {
    return inner_->read(buffer);
  }
  asio::awaitable<vorn_transport::client::IoResult> write(std::span<const std::byte> bytes) override {
    // Both write paths pass the gate, otherwise a vectored write would slip past a hold. The gate
    // is checked once per call, so a write already handed to the inner carrier is not stopped.
    co_await pass_gate();
    co_return co_await inner_->write(bytes);
  }
  asio::awaitable<vorn_transport::client::IoDone> flush() override { return inner_->flush(); }
  asio::awaitable<vorn_transport::client::IoDone> shutdown() override { return inner_->shutdown(); }
  asio::awaitable<vorn_transport::client::IoResult> write_vectored(
      std::span<const std::span<const std::byte>> buffers) override {
    co_await pass_gate();
    co_return co_await inner_->write_vectored(buffers);
  }
  bool is_write_vectored() const override { return inner_->is_write_vectored(); }

 private:
  asio::awaitable<void> pass_gate() {
    while (held_->load()) co_await tarnwick_core_net::runtime::sleep_for(std::chrono::milliseconds(2));
  }

  vorn_transport::client::Carrier inner_;
  std::shared_ptr<std::atomic<bool>> held_;
};

}  // namespace

// The pin is the SHA-256 of the CA's DER, not of the home's leaf; the chain and key are what the
// device presents. Material that does not parse throws, so a broken setup fails before any dial.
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

// Creates missing gates, so a hold can be set before its dial: with no dials yet, hold_writes(2,
// true) makes gates 0 and 1 open and gate 2 held, and the third dial picks it up.
void HomeOpener::hold_writes(std::size_t carrier, bool hold) {
  std::lock_guard lock(gates_mutex_);
  while (gates_.size() <= carrier) gates_.push_back(std::make_shared<std::atomic<bool>>(false));
  gates_[carrier]->store(hold);
}

std::expected<vorn_core::bridge::Headers, TransportError> HomeOpener::proxy_headers(
    const vorn_core::bridge::Headers& headers) {
  vorn_core::bridge::Headers out = headers;
  out.emplace_back("X-Tarnwick-Observer", "test-device");
  out.emplace_back("X-Tarnwick-Protocol-Version", "2");
  return out;
}

asio::awaitable<std::expected<DialedCarrier, TransportError>> HomeOpener::dial_carrier() {
  // The index is taken before anything can fail, so hanging and refused dials use up a gate too.
  const auto index = static_cast<std::size_t>(dials_++);
  std::shared_ptr<std::atomic<bool>> gate;
  {
    std::lock_guard lock(gates_mutex_);
    while (gates_.size() <= index) gates_.push_back(std::make_shared<std::atomic<bool>>(false));
    gate = gates_[index];
  }
  // The count drops when the coroutine frame is destroyed, so a cancelled dial is uncounted as
  // well.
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
  co_return DialedCarrier{std::make_unique<GatedCarrier>(std::move(*carrier), std::move(gate)), termination_};
}

}  // namespace tarnwick_test
