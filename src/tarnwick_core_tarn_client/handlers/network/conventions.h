// What every `tarn call link` command shares: the plain error texts (the unreachable server being
// "not running"), the device list and the readers of its members. No command of the module prints
// JSON.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::network {

// kit::not_running_error_output of the error, keeping what the command has printed so far on stdout.
CommandOutput request_error_output_with_stdout(std::string stdout_text, const ZudevoError& error);

// A refusal with reason code "invalid_operation_for_state" and a detail becomes a message whose
// text is that detail (its error body null); every other error is returned as it is.
ZudevoError state_refusal_detail(ZudevoError error);

// The text of item[key] when it is a string, else "" (missing, null or any other type).
std::string str_field(const JsonValue& item, std::string_view key);
// The non-empty "display_label", else the non-empty "device_label", else "".
std::string device_label(const JsonValue& device);

// The device list read from `route`: the reply's "devices" array, or no devices when it has none.
[[nodiscard]] std::expected<std::vector<JsonValue>, ZudevoError> fetch_devices(HttpTransport& transport,
                                                                               kit::Route route);

// The word itself when it is non-empty and only ASCII letters, digits and %+,-./:=_@; else the
// word in single quotes, each quote inside written '"'"'. Safe to paste into a POSIX shell.
std::string shell_quote(std::string_view word);

// The devices, in reply order, whose fingerprint text is none of the baseline's (exact bytes).
std::vector<JsonValue> new_device_fingerprints(std::span<const JsonValue> devices,
                                               std::span<const std::string> baseline);

}  // namespace tarnwick_core_tarn_client::handlers::network
