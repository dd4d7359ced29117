/*
 * Picks one stored bundle, starts a forwarding session with it and hands that session to a
 * resident command that runs until shutdown. Whatever goes wrong before the session has started
 * comes back as a refused outcome, with its text and exit code ready. Later failures are reported
 * by the closure that owns the session.
 */
#include "tarnwick_core_tarn_client/handlers/link/serve.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "tarnwick_core_support/relay_origin.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/link/bundle.h"
#include "tarnwick_core_tarn_client/handlers/link/failure_texts.h"
#include "tarnwick_core_tarn_client/kit/classic_args.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::handlers::link {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommand = "tarn link serve";

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(classic_texts::link_serve.usage, kCommand, message);
}

constexpr std::string_view kRunJoin = "Run `tarn link join` to pair this device.";

resident::ResidentOutcome failed(std::string text) {
  return resident::ResidentOutcome::refused(
      CommandOutput{.stdout_text = {}, .stderr_text = std::move(text) + "\n", .exit_code = 1});
}

using tarnwick_core_support::shown_path;

// A label names one directory under the credential root and travels in a request header, so
// it must be one plain path component.
bool is_single_component(std::string_view label) {
  if (label == "." || label == "..") return false;
  for (const char c : label) {
    // Through unsigned char, since a plain char may be signed and the bytes of a non-ASCII label
    // would then be negative and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The label is kept beside the bundle because it is both sent in the session settings and shown at
// startup.
struct ChosenBundle {
  std::string label;
  ObserverBundle bundle;
};

// Finds the bundle to use when no label is given: exactly one readable bundle must exist. None and
// several are both errors, and the second lists the labels in the map's sorted order.
[[nodiscard]] std::expected<ChosenBundle, std::string> only_bundle_under(const fs::path& root) {
  // The error_code form doesn't throw, so a root that can't be examined is reported like one that
  // doesn't exist.
  if (std::error_code ignored; !fs::is_directory(root, ignored)) {
    return std::unexpected(fmt::format("no observer link bundles found under {}. {}", shown_path(root), kRunJoin));
  }
  DIR* listing = ::opendir(root.c_str());
  if (!listing) return std::unexpected(IoError{errno}.describe());
  std::map<std::string, ObserverBundle> found;
  for (;;) {
    // A null from readdir means either the end or a failure, and only errno tells them apart, so
    // it has to be cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      // Saved before closedir, which may change errno.
      const int error = errno;
      ::closedir(listing);
      if (error != 0) return std::unexpected(IoError{error}.describe());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const fs::path directory = root / std::string(name);
    std::error_code ignored;
    if (!fs::is_directory(directory, ignored) || !is_single_component(name)) continue;
    // A directory that doesn't read as a bundle is passed over, so one good bundle beside a broken
    // one is still chosen. With --label the broken one's error is shown instead.
    if (auto bundle = read_observer_bundle(directory)) {
      found.insert_or_assign(tarnwick_core_support::utf8::to_lossy(name), std::move(*bundle));
    }
  }
  if (found.empty()) {
    return std::unexpected(fmt::format("no observer link bundles found under {}. {}", shown_path(root), kRunJoin));
  }
  if (found.size() > 1) {
    std::vector<std::string> labels;
    for (const auto& [label, bundle] : found) labels.push_back(label);
    return std::unexpected(
        fmt::format("multiple observer link bundles found: {}. Pass --label to choose one.", fmt::join(labels, ", ")));
  }
  auto only = found.begin();
  return ChosenBundle{.label = only->first, .bundle = std::move(only->second)};
}

// Trimmed, every trailing "/" removed; nothing when only white space is left.
std::optional<std::string> relay_origin_from(std::string_view text) {
  std::string_view origin = tarnwick_core_support::trim_unicode_white_space(text);
  if (origin.empty()) return std::nullopt;
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::string(origin);
}

// The order is --direct, which means no relay at all, then --relay-url, then the environment
// variable, then the default. A value of only white space counts as not given: with --relay-url "
// " the variable is tried next.
std::optional<std::string> chosen_relay_origin(const kit::Args<parameters::link_serve>& args,
                                               const std::map<std::string, std::string>& env) {
  if (args.flag(parameters::link_serve::direct)) return std::nullopt;
  if (const auto url = args.value(parameters::link_serve::relay_url)) {
    if (auto origin = relay_origin_from(*url)) return origin;
  }
  if (const auto variable = env.find("TARN_LINK_RELAY_URL"); variable != env.end()) {
    if (auto origin = relay_origin_from(variable->second)) return origin;
  }
  return std::string(tarnwick_core_support::kDefaultRelayOrigin);
}

// Takes the bundle by value so that keys and certificates are moved, not copied.
ObserverCredentialBundle credential_of(ObserverBundle bundle) {
  ObserverCredentialBundle credential;
  credential.private_key_pem = std::move(bundle.private_key_pem);
  credential.client_cert_pem = std::move(bundle.cert_pem);
  credential.ca_chain = std::move(bundle.ca_chain);
  credential.home_attestation = std::move(bundle.home_attestation);
  credential.instance_id = std::move(bundle.instance_id);
  credential.home_label = std::move(bundle.home_label);
  credential.endpoints = std::move(bundle.local_endpoints);
  // The endpoint array in the peer record is passed on as JSON, next to the endpoints already read
  // into the bundle. If the record is no object or has no such array, the field keeps its default.
  if (bundle.peer.is_object()) {
    const auto entries = bundle.peer.find("local_endpoints");
    if (entries != bundle.peer.end() && entries->is_array()) credential.local_endpoints = *entries;
  }
  return credential;
}

}  // namespace

resident::ResidentOutcome link_serve(const CommandInvocation& invocation) {
  auto words = kit::read_classic_args<parameters::link_serve>(invocation);
  if (!words) return resident::ResidentOutcome::refused(usage_error(words.error()));
  if (words->help) {
    return resident::ResidentOutcome::refused(
        CommandOutput{.stdout_text = std::string(classic_texts::link_serve.help), .stderr_text = {}, .exit_code = 0});
  }
  if (words->unrecognized) {
    return resident::ResidentOutcome::refused(
        usage_error(fmt::format("unrecognized arguments: {}", *words->unrecognized)));
  }
  const kit::Args<parameters::link_serve>& args = words->args;
  const std::int64_t port = kit::parse_i64(args.value_or_default(parameters::link_serve::port).value_or("")).value_or(0);  // checked when read
  // The range is tested on the 64-bit number before it is narrowed to 16 bits; otherwise 65537
  // would turn into port 1. The 0 that stands for an unreadable number is refused here as well.
  if (port < 1 || port > 65535) {
    return resident::ResidentOutcome::refused(
        CommandOutput{.stdout_text = {}, .stderr_text = "--port must be between 1 and 65535\n", .exit_code = 2});
  }

  auto root = credential_root(invocation.env);
  if (!root) return failed(root.error());
  ChosenBundle chosen;
  if (const auto label = args.value(parameters::link_serve::label)) {
    // This must come before the label is joined to the root: std::filesystem lets an absolute
    // right-hand path replace the left one, so "/x" would leave the root altogether.
    if (!is_single_component(*label)) {
      return failed(fmt::format("invalid link bundle for label '{}' at {}: label must be a single path component. {}",
                                *label, shown_path(*root), kRunJoin));
    }
    const fs::path directory = *root / *label;
    auto bundle = read_observer_bundle(directory);
    if (!bundle) {
      return failed(fmt::format("invalid link bundle for label '{}' at {}: {}. {}", *label, shown_path(directory),
                                bundle.error(), kRunJoin));
    }
    chosen = ChosenBundle{.label = *label, .bundle = std::move(*bundle)};
  } else {
    auto only = only_bundle_under(*root);
    if (!only) return failed(only.error());
    chosen = std::move(*only);
  }

  if (!invocation.link_serve) return failed("Link serve seam is unavailable.");
  LinkServeSettings settings;
  // Copied, since the startup line still needs the label; the bundle isn't used again and is
  // moved.
  settings.label = chosen.label;
  settings.bundle = credential_of(std::move(chosen.bundle));
  settings.relay_origin = chosen_relay_origin(args, invocation.env);
  settings.port = static_cast<std::uint16_t>(port);
  settings.direct = args.flag(parameters::link_serve::direct);
  // Starting here, not in the closure, turns a failed start into a refusal before any startup line
  // is shown.
  auto session = invocation.link_serve->start(std::move(settings));
  if (!session) return failed(link_serve_error_message(session.error()));

  // Asked of the session while this function still holds it, because the closure below takes it
  // over.
  const auto bound = (*session)->bound_port();
  std::string startup = fmt::format("forwarding 127.0.0.1:{} -> home {} over pl\n", bound, chosen.label);
  // The closure is mutable because it owns the session and ends it itself.
  return resident::ResidentOutcome::started(resident::ResidentCommand(
      std::move(startup), [session = std::move(*session)](ShutdownSignal& shutdown) mutable -> CommandOutput {
        auto served = session->serve(shutdown);
        // The session is released as soon as serving stops, before the result is turned into
        // output.
        session.reset();
        if (!served) {
          return CommandOutput{.stdout_text = {}, .stderr_text = link_serve_error_message(served.error()) + "\n",
                               .exit_code = 1};
        }
        return CommandOutput{};
      }));
}

}  // namespace tarnwick_core_tarn_client::handlers::link
