/*
 * Builds the update body in two stages: a patch from exactly one source, then a note describing
 * it. One table of mutable fields drives the option lookup, the check of piped keys and the choice
 * of source, so a field added there reaches all three. Errors come back as finished command
 * output, which the caller returns unchanged.
 */
#include "tarnwick_core_tarn_client/handlers/activities/update_body.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// A field a record lets an update change, with the option that sets it.
struct MutableField {
  // Serves both as the key written to the patch and as the name piped keys are compared with, case
  // included: "Title" is not accepted.
  std::string_view name;
  kit::ValueKey<parameters::update, kit::Need::Optional> option;
};
// In the order the patch lists them.
constexpr std::array<MutableField, 3> kMutableFields = {{{"title", parameters::update::title},
                                                         {"description", parameters::update::description},
                                                         {"details", parameters::update::details}}};

bool is_mutable(std::string_view name) {
  return std::ranges::find(kMutableFields, name, &MutableField::name) != kMutableFields.end();
}

// Takes the names by value so that sorting leaves the caller's list alone.
std::string sorted_joined(std::vector<std::string> names) {
  std::ranges::sort(names);
  return fmt::format("{}", fmt::join(names, ", "));
}

// An option given as "" still enters the patch as an empty string. There is no check for an empty
// patch here, as the caller comes this way only when an option is present.
[[nodiscard]] std::expected<JsonValue, CommandOutput> patch_from_options(const kit::Args<parameters::update>& args) {
  JsonValue patch = JsonValue::object();
  for (const MutableField& field : kMutableFields) {
    if (auto value = args.value(field.option)) patch[std::string(field.name)] = *value;
  }
  return patch;
}

[[nodiscard]] std::expected<JsonValue, CommandOutput> patch_from_stdin(std::string_view stdin_text) {
  auto object = parse_stdin_object(stdin_text, /*allow_empty=*/true);
  if (!object) return std::unexpected(kit::error_output(object.error()));
  JsonValue patch = JsonValue::object();
  std::vector<std::string> disallowed;
  // Goes through all keys before failing, so one message names every disallowed field:
  // {"z":1,"a":2} reports "a, z". A single such key rejects the whole patch, even beside a valid
  // title. Values are copied without a type check.
  for (auto it = object->begin(); it != object->end(); ++it) {
    if (is_mutable(it.key())) {
      patch[it.key()] = it.value();
    } else {
      disallowed.push_back(it.key());
    }
  }
  if (!disallowed.empty()) {
    return std::unexpected(kit::error_output("Error: disallowed update fields: " + sorted_joined(std::move(disallowed))));
  }
  if (patch.empty()) return std::unexpected(kit::error_output("Error: update payload must include at least one mutable field."));
  return patch;
}

}  // namespace

bool update_from_options(const kit::Args<parameters::update>& args) {
  return std::ranges::any_of(kMutableFields, [&](const MutableField& field) { return args.value(field.option).has_value(); });
}

std::expected<JsonValue, CommandOutput> build_update_body(const kit::Args<parameters::update>& args,
                                                          std::string_view stdin_text) {
  auto patch = update_from_options(args) ? patch_from_options(args) : patch_from_stdin(stdin_text);
  if (!patch) return std::unexpected(std::move(patch.error()));
  std::string note;
  if (auto given = args.value(parameters::update::note)) {
    note = *given;
  } else {
    // The names must be collected before the patch is moved into the body. A patch of title and
    // details gives "updated fields: details, title".
    std::vector<std::string> names;
    for (auto it = patch->begin(); it != patch->end(); ++it) names.push_back(it.key());
    note = "updated fields: " + sorted_joined(std::move(names));
  }
  JsonValue body = JsonValue::object();
  body["patch"] = std::move(*patch);
  body["note"] = std::move(note);
  return body;
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
