/*
 * Carries a join from the command's words to the line that reports the new credentials. The label,
 * the role and whatever can be checked on this machine are settled first, because the exchange
 * made through pair() uses up the code. The answer is then checked field by field, and only a
 * complete one reaches write_credential_bundle. An observer's directory is known before the
 * exchange, while a peer's is named after the instance id that comes back, so its path is built
 * late.
 */
#include "tarnwick_core_tarn_client/handlers/link/join.h"

#include <fmt/format.h>

#include <algorithm>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/hex.h"
#include "tarnwick_core_support/relay_origin.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/link/bundle.h"
#include "tarnwick_core_tarn_client/handlers/link/failure_texts.h"
#include "tarnwick_core_tarn_client/handlers/link/labels.h"
#include "tarnwick_core_tarn_client/handlers/link/pair_code.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/classic_args.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"
#include "tarnwick_core_tarn_client/pem_chain.h"

namespace tarnwick_core_tarn_client::handlers::link {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommand = "tarn link join";

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(classic_texts::link_join.usage, kCommand, message);
}

constexpr std::size_t kMaxLocalEndpointsBytes = 16384;

// Exit code 1 is for joins that fail on state or in pairing; the refused role and label pass 2
// instead.
CommandOutput failed(std::string text, int exit_code = 1) {
  return CommandOutput{.stdout_text = {}, .stderr_text = std::move(text) + "\n", .exit_code = exit_code};
}

using tarnwick_core_support::shown_path;

std::string raw_bytes(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Turns either kind of link into the request its seam call expects. Target is taken by value so
// that its hosts can be moved out. Label and extra_fields go into both requests unchanged.
[[nodiscard]] LinkJoinPairingOutcome pair(LinkJoinPairingSeam& seam, PairTarget target, const std::string& label,
                                          const JsonValue& extra_fields) {
  if (auto* lan = std::get_if<vorn_core::pairlink::Lan>(&target)) {
    LinkJoinDirectRequest request;
    for (auto& endpoint : lan->endpoints) request.endpoints.push_back({.host = std::move(endpoint.host), .port = endpoint.port});
    // The LAN secret travels as lower-case hex text, while the pin goes the other way, from hex
    // text to raw bytes.
    request.token = tarnwick_core_support::hex::encode_lower(lan->secret);
    request.ca_pin = tarnwick_core_support::hex::decode(lan->pin_prefix_hex).value_or(std::string());
    request.device_label = label;
    request.extra_fields = extra_fields;
    return seam.pair_direct(std::move(request));
  }
  auto& relay = std::get<vorn_core::pairlink::Relay>(target);
  LinkJoinRelayRequest request;
  // A link that names no relay means the default one, so the request is filled from the constant.
  request.relay_origin =
      relay.relay_origin.empty() ? std::string(tarnwick_core_support::kDefaultRelayOrigin) : relay.relay_origin;
  // Unlike the LAN token, the seed and the secret are passed as raw bytes held in strings, so they
  // may contain zero bytes and must not be handled as C strings.
  request.window_seed = raw_bytes(relay.window_seed);
  request.pair_secret = raw_bytes(relay.spki_pin);
  request.device_label = label;
  request.extra_fields = extra_fields;
  return seam.pair_relay(std::move(request));
}

std::string escaped_for_quotes(std::string_view id) {
  std::string doubled;
  for (const char c : id) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  std::string escaped;
  for (const char c : doubled) {
    if (c == '\'') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

// Every failure, from an unreadable file to an id of the wrong type, gives the same empty result,
// so link_join has one message for all of them.
std::optional<std::string> local_link_instance_id(const fs::path& journal) {
  namespace bounded_file = tarnwick_core_support::bounded_file;
  auto text = bounded_file::read_file(journal / "link" / "state.json", bounded_file::kSettingsFileBytes);
  if (!text) return std::nullopt;
  auto state = parse_json_document(*text);
  if (!state || !state->is_object()) return std::nullopt;
  const auto id = state->find("instance_id");
  // The type test has to stand before get_ref, which reads the value as a string.
  if (id == state->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

std::optional<std::string> validate_pair_response(const LinkJoinPairedDevice& device) {
  if (device.private_key_pem.empty()) return "Pair response missing generated client key";
  if (device.client_cert_pem.empty()) return "Pair response missing client_cert";
  // One empty certificate spoils the whole chain, since join_pem_chain would otherwise be handed a
  // gap.
  if (device.ca_chain.empty() || std::ranges::any_of(device.ca_chain, &std::string::empty)) {
    return "Pair response missing ca_chain";
  }
  if (device.instance_id.empty()) return "Pair response missing instance_id";
  if (device.home_attestation.empty()) return "Pair response missing home_attestation";
  return std::nullopt;
}

// The id becomes a directory name under "peers", so neither "/" nor "." is allowed and it stays a
// single path component. An id of 256 characters passes and one of 257 is refused.
std::optional<std::string> check_peer_instance_id(std::string_view id) {
  const bool valid = !id.empty() && id.size() <= 256 &&
                     std::ranges::all_of(id, [](char c) { return tarnwick_core_support::ascii::is_alnum(c) || c == '-'; });
  if (valid) return std::nullopt;
  return fmt::format("bad instance_id from receiver: '{}'", escaped_for_quotes(id));
}

CommandOutput link_join(const CommandInvocation& invocation) {
  auto words = kit::read_classic_args<parameters::link_join>(invocation);
  if (!words) return usage_error(words.error());
  // Help wins over a missing or an unrecognized word, but not over an error from reading the
  // words.
  if (words->help) return CommandOutput{.stdout_text = std::string(classic_texts::link_join.help)};
  const kit::Args<parameters::link_join>& args = words->args;
  // This must stay ahead of the parsing below, which dereferences code without testing it.
  if (words->missing) return usage_error(*words->missing);
  const auto code = args.value(parameters::link_join::code);
  if (words->unrecognized) {
    return usage_error(fmt::format("unrecognized arguments: {}", *words->unrecognized));
  }
  const auto role = args.value(parameters::link_join::as_role);
  const bool peer = role && *role == "peer";
  // An empty role is let through and acts like no role: the join continues as an observer's.
  if (role && !role->empty() && *role != "phone" && *role != "observer" && !peer) {
    return failed("invalid role; expected one of: phone, observer, peer", 2);
  }
  std::string label;
  if (const auto given = args.value(parameters::link_join::label)) {
    if (auto broken = validate_link_label(*given)) return failed(*broken, 2);
    label = *given;
  } else {
    label = default_link_label(invocation.env);
  }
  if (!invocation.link_pairing) return failed("Link pairing seam is unavailable.");
  const auto home = args.value(parameters::link_join::home);
  // parse_pair_code matches its prefix at the very first character, so white space pasted around
  // the code has to go first. A null home keeps the link's own endpoints.
  auto target = parse_pair_code(tarnwick_core_support::trim_unicode_white_space(*code), home ? &*home : nullptr);
  if (!target) return failed(target.error());

  JsonValue extra_fields = JsonValue::object();
  fs::path directory;
  // A peer join needs this journal's own id to send along. Returning here when there is none also
  // guarantees that journal_root is set when the peer directory is built after pairing.
  if (peer) {
    const auto id = invocation.journal_root ? local_link_instance_id(*invocation.journal_root) : std::nullopt;
    if (!id) {
      return failed(
          "Peer join requires an initialized link identity. Run 'tarn call link pair' on this journal first, then retry.");
    }
    extra_fields["sender_instance_id"] = *id;
  } else {
    auto root = credential_root(invocation.env);
    if (!root) return failed(root.error());
    directory = *root / label;
    // Looking before pairing keeps the code usable: the user can remove the old directory and
    // rerun with the same one.
    if (path_is_taken(directory)) {
      return failed(fmt::format("Credentials path already exists: {}. Remove it and rerun if re-pairing.", shown_path(directory)));
    }
  }

  auto outcome = pair(*invocation.link_pairing, std::move(*target), label, extra_fields);
  if (!outcome) return failed(pairing_error_message(outcome.error()));
  if (auto missing = validate_pair_response(*outcome)) return failed(*missing);
  // A null endpoint list counts as an empty one; any other value that is not an array is refused.
  JsonValue endpoints = outcome->local_endpoints.is_null() ? JsonValue::array() : outcome->local_endpoints;
  if (!endpoints.is_array()) return failed("Pair response local_endpoints must be an array.");
  // The size is that of the compact ASCII JSON text, not the number of entries: 16384 bytes pass,
  // 16385 do not.
  if (json_compact_ascii(endpoints).size() > kMaxLocalEndpointsBytes) {
    return failed("Pair response local_endpoints is too large.");
  }
  if (peer) {
    // The id comes from the other side, so it is checked before it becomes part of a path.
    if (auto bad = check_peer_instance_id(outcome->instance_id)) return failed(*bad);
    directory = *invocation.journal_root / "peers" / outcome->instance_id;
  }

  // The key and certificates are stored as received, and peer.json gets the normalized endpoints
  // rather than the field as it arrived.
  const std::map<std::string, std::string> files{
      {"private.pem", outcome->private_key_pem},
      {"cert.pem", outcome->client_cert_pem},
      {"chain.pem", join_pem_chain(outcome->ca_chain)},
      {"home_attestation.jwt", outcome->home_attestation},
      {"peer.json", peer_json_text(label, paired_at_text(invocation), *outcome, endpoints, peer)},
  };
  if (auto written = write_credential_bundle(directory, files); !written) {
    // Still possible after the earlier look: a peer's directory was not tested before pairing, and
    // an observer's may have appeared since. The text differs because the code can't be used
    // again.
    if (written.error().kind == BundleWriteError::Kind::AlreadyExists) {
      return failed(fmt::format(
          "Credentials path already exists: {}. The pairing code is now spent; generate a new one and rerun after "
          "removing it.",
          shown_path(directory)));
    }
    return failed(written.error().text);
  }
  return CommandOutput{.stdout_text = fmt::format("Linked {}{}.\nCredentials: {}\n", label, peer ? " as peer" : "",
                                                  shown_path(directory))};
}

}  // namespace tarnwick_core_tarn_client::handlers::link
