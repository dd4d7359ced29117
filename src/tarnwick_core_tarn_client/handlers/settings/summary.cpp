// The configuration summary and the journal owner's identity.
#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/handlers/settings/section_change.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

JsonValue identity_of(const JsonValue& config) { return kit::object_or_empty(kit::member(config, "identity")); }

JsonValue summary_of(const JsonValue& config) {
  JsonValue summary = JsonValue::object();
  summary["identity"] = identity_of(config);
  summary["transcribe"] = kit::object_or_empty(kit::member(config, "transcribe"));
  summary["observe"] = kit::object_or_empty(kit::member(config, "observe"));
  summary["keys"] = key_status(config);
  return summary;
}

// The identity member for each plain text option, in patch order.
using IdentityOption = kit::ValueKey<parameters::identity_set, kit::Need::Optional>;
constexpr std::array<std::pair<IdentityOption, std::string_view>, 4> kTextMembers = {{
    {parameters::identity_set::name, "name"},
    {parameters::identity_set::preferred, "preferred"},
    {parameters::identity_set::bio, "bio"},
    {parameters::identity_set::timezone, "timezone"},
}};

// A list member of the identity edited by one add and one remove option: the current texts
// (anything else dropped), the last added text appended unless already present byte for byte,
// then every copy of the last removed text taken out. Nothing when neither option was given.
std::optional<JsonValue> edited_list(const kit::Args<parameters::identity_set>& args, const JsonValue& current,
                                     std::string_view member, IdentityOption add_option, IdentityOption remove_option) {
  const auto added = args.value(add_option);
  const auto removed = args.value(remove_option);
  if (!added && !removed) return std::nullopt;
  const JsonValue* existing = kit::member(current, member);
  std::vector<std::string> list = existing != nullptr && existing->is_array() ? kit::string_values(*existing)
                                                                              : std::vector<std::string>{};
  if (added && std::ranges::find(list, *added) == list.end()) list.push_back(*added);
  if (removed) std::erase(list, *removed);
  return JsonValue(list);
}

// The identity's patch: the texts given, the pronouns as JSON, the lists edited.
[[nodiscard]] std::expected<JsonValue, CommandOutput> edited(const kit::Args<parameters::identity_set>& args,
                                                             const JsonValue& config) {
  const JsonValue current = identity_of(config);
  JsonValue patch = JsonValue::object();
  for (const auto& [option, name] : kTextMembers) {
    if (auto value = args.value(option)) patch[std::string(name)] = *value;
  }
  if (auto pronouns = args.value(parameters::identity_set::pronouns)) {
    auto parsed = read_user_json_document(*pronouns);
    if (!parsed) return std::unexpected(kit::error_output("Invalid JSON in pronouns"));
    patch["pronouns"] = std::move(*parsed);
  }
  if (auto emails = edited_list(args, current, "email_addresses", parameters::identity_set::add_email,
                                   parameters::identity_set::remove_email)) {
    patch["email_addresses"] = std::move(*emails);
  }
  if (auto aliases = edited_list(args, current, "aliases", parameters::identity_set::add_alias,
                                    parameters::identity_set::remove_alias)) {
    patch["aliases"] = std::move(*aliases);
  }
  return patch;
}

}  // namespace

CommandOutput show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::show>(), summary_of);
}

CommandOutput identity_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::identity_show>(), identity_of);
}

CommandOutput identity_set(const CommandInvocation& invocation) {
  // The identity is read from the whole configuration's summary.
  return change_section(invocation, kit::route<routes::show>(),
                        {.name = "identity", .route = kit::route<routes::identity_set>()}, edited);
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
