/*
 * Turns the pasted code into a place to pair with. The link itself is parsed by vorn_core; the
 * code here checks the prefix, words the errors and lets a home address stand in for a LAN link's
 * endpoints.
 */
#include "tarnwick_core_tarn_client/handlers/link/pair_code.h"

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "vorn_core/settings.h"

namespace tarnwick_core_tarn_client::handlers::link {

namespace {

constexpr const char* kMissingHost = "Pair-link target missing host.";
constexpr const char* kMissingPort = "Pair-link target missing explicit port.";

}  // namespace

std::string pair_link_prefix() { return std::string(vorn_core::settings::kPairLinkOrigin) + "/p#"; }

// One "+" is dropped, so "+80" gives 80 while "+" and "++80" give nothing. Zero is accepted.
std::optional<std::uint16_t> parse_port_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!tarnwick_core_support::ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing inside the loop keeps value small enough that the next multiplication can't
    // overflow, however many digits follow.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::expected<LinkServeEndpoint, std::string> parse_home_override(std::string_view home) {
  const auto scheme_end = home.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected(kMissingHost);
  std::string_view authority = home.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return std::unexpected(kMissingHost);

  std::string_view host;
  std::string_view port_text;
  const auto close = authority.find(']');
  if (authority.starts_with('[') && close != std::string_view::npos) {
    host = authority.substr(1, close - 1);
    if (host.empty()) return std::unexpected(kMissingHost);
    const auto rest = authority.substr(close + 1);
    // Both "[::1]" and "[::1]:" end here, as neither has a port; "[::1]:7000" goes on with "7000".
    if (rest.size() < 2 || rest.front() != ':') return std::unexpected(kMissingPort);
    port_text = rest.substr(1);
  } else {
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(kMissingPort);
    host = authority.substr(0, colon);
    if (host.empty()) return std::unexpected(kMissingHost);
    port_text = authority.substr(colon + 1);
  }
  const auto port = parse_port_text(port_text);
  // A port that is not a number or is above 65535 gets the same message as an absent one.
  if (!port) return std::unexpected(kMissingPort);
  return LinkServeEndpoint{.host = std::string(host), .port = *port};
}

std::expected<PairTarget, std::string> parse_pair_code(std::string_view code, const std::string* home) {
  const std::string prefix = pair_link_prefix();
  // A separate test, so that text which is no pair link at all gets a different message from a
  // damaged link.
  if (!code.starts_with(prefix)) {
    return std::unexpected(fmt::format(
        "Pair code did not match an accepted form. Use a pair-link like {}... from 'tarn call link pair'.", prefix));
  }
  auto link = vorn_core::pairlink::parse(code);
  if (!link) {
    if (std::holds_alternative<vorn_core::pairlink::NonPrivateAddress>(link.error())) {
      return std::unexpected("Pair-link points at an address outside the local network this joiner will dial.");
    }
    return std::unexpected(fmt::format("Malformed pair-link. Use the full {}... value from the pairing output.", prefix));
  }
  // A relay link has no endpoints to replace, so home is left unread, even when it is malformed.
  if (auto* relay = std::get_if<vorn_core::pairlink::Relay>(&*link)) return PairTarget{std::move(*relay)};
  auto lan = std::get<vorn_core::pairlink::Lan>(std::move(*link));
  if (home) {
    auto endpoint = parse_home_override(*home);
    if (!endpoint) return std::unexpected(endpoint.error());
    // The given address replaces the whole list; the link's secret and pin stay in force for it.
    lan.endpoints = {vorn_core::pairlink::Endpoint{.host = std::move(endpoint->host), .port = endpoint->port}};
  }
  return PairTarget{std::move(lan)};
}

}  // namespace tarnwick_core_tarn_client::handlers::link
