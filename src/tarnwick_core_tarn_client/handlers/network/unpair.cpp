// `tarn call link unpair TARGET`: revokes one paired device, named by its fingerprint
// ("sha256:…") or its label, and reports the observer streams bound to it that were revoked.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::network {
namespace {

// Turns the target into one request body, sends it, and maps the reply to command output. A
// successful reply becomes two lines of text. A failed one is tested in a fixed order: device not
// found, then an error that state_refusal_detail rewords, then a device removed with some streams
// left, and last the general error output. nonempty_names supplies the stream list to both the
// success text and the partial failure text, so the two read the list alike.
constexpr std::string_view kFingerprintPrefix = "sha256:";

// The non-empty "name" of every object element, in order; anything else is skipped.
std::vector<std::string> nonempty_names(const JsonValue* observers) {
  std::vector<std::string> names;
  if (observers == nullptr || !observers->is_array()) return names;
  for (const JsonValue& observer : *observers) {
    std::string name = str_field(observer, "name");
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// The label as a quoted Python text would show it: backslashes doubled, quotes escaped.
std::string quoted_label(std::string_view label) {
  std::string quoted = "'";
  for (char c : label) {
    // A label a'b\c comes out as 'a\'b\\c'. Other characters, line breaks included, are copied
    // unchanged.
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// The device is gone, but not every bound observer stream could be revoked.
bool partial_revocation(const ZudevoError::Message& message) {
  const JsonValue* unpaired = kit::member(message.body, "unpaired");
  const JsonValue* failed = kit::member(message.body, "failed_operation");
  // Either pointer is null when its member is absent, so each is tested before it is read. The
  // unpaired string is what shows that the device itself was removed; without it the error gets
  // the general text.
  return message.reason_code == "internal_error" && failed != nullptr && *failed == "observer_revoke" &&
         unpaired != nullptr && unpaired->is_string();
}

}  // namespace

CommandOutput unpair(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::unpair>(invocation);
  if (!args) return args.error();
  const std::string& target = args->word(parameters::unpair::target);
  // The match is exact: sha256:ab12 is sent as "fingerprint", SHA256:ab12 as "device_label". The
  // flag also picks the wording of the not-found text below, so request and message agree.
  const bool by_fingerprint = target.starts_with(kFingerprintPrefix);
  JsonValue body = JsonValue::object();
  body[by_fingerprint ? "fingerprint" : "device_label"] = target;

  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::unpair>(), {}, std::move(body));
  if (reply) {
    const auto names = nonempty_names(kit::member(*reply, "revoked_observers"));
    const std::string revoked = names.empty() ? "No bound observer streams were revoked."
                                              : fmt::format("Revoked observer streams: {}", fmt::join(names, ", "));
    return kit::lines_output(std::vector<std::string>{"Unpaired.", revoked});
  }
  const ZudevoError& error = reply.error();
  const auto* message = error.get_if<ZudevoError::Message>();
  if (message != nullptr && message->reason_code == "paired_device_not_found") {
    return kit::error_output(by_fingerprint ? fmt::format("No paired device with fingerprint {}", target)
                                            : fmt::format("No paired device with label {}", quoted_label(target)));
  }
  // Inequality is the signal that state_refusal_detail had its own wording for this error. An
  // unchanged copy falls through to the next test.
  ZudevoError reworded = state_refusal_detail(error);
  if (reworded != error) return kit::not_running_error_output(reworded);
  if (message != nullptr && partial_revocation(*message)) {
    const auto names = nonempty_names(kit::member(message->body, "revoked_observers"));
    const std::string revoked =
        names.empty() ? "No bound observer streams were revoked before failure."
                      : fmt::format("Revoked observer streams before failure: {}", fmt::join(names, ", "));
    // The removal is reported on stdout even though the command fails, so exit code 1 here does
    // not mean that the device is still paired.
    return CommandOutput{.stdout_text = "Unpaired.\n" + revoked + "\n",
                         .stderr_text = "Error: failed to revoke all bound observer streams.\n",
                         .exit_code = 1};
  }
  return kit::not_running_error_output(error);
}

}  // namespace tarnwick_core_tarn_client::handlers::network
