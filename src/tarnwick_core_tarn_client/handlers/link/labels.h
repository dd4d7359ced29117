// The label that names a device's local credentials: chosen by `tarn link join` (given, or
// made from the host name) and used as the bundle directory's name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::handlers::link {

// The first rule the label breaks, as the message shown; nothing for a good label.
std::optional<std::string> validate_link_label(std::string_view label);

// From HOSTNAME (else COMPUTERNAME): letters, digits, "-", "_" and single dots kept, anything
// else as "-"; "linked-system" when nothing usable is left.
std::string default_link_label(const std::map<std::string, std::string>& env);

}  // namespace tarnwick_core_tarn_client::handlers::link
