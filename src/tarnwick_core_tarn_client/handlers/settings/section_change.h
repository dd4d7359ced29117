// The change of one settings section: read the section as the server has it, make the change
// from it, write it back and print what was saved. The commands that change a section differ
// only in their routes, the change itself and how a refused write reads.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::settings {

// How a section's change is written and what of the answer is printed.
enum class SaveForm {
  Config,  // config_update of {"section", "data"}; the answer's config[section] is printed
  Own,     // the section's own route takes {section: data}; the answer's [section] is printed
};

// Where a section is written, and what a refused write prints.
struct SectionSave {
  std::string_view name;
  kit::Route route;
  SaveForm form = SaveForm::Config;
  CommandOutput (*failed)(const ZudevoError& error) = kit::not_running_error_output;
};

// The section's new data made from the reply of its show route (null when it has none), or the
// output that refuses the change before anything is written.
using SectionChange = std::function<std::expected<JsonValue, CommandOutput>(const JsonValue& current)>;

// A section's new data made from the command's words and the section as it is.
template <class Record>
using ChangeFromArgs = std::expected<JsonValue, CommandOutput> (*)(const kit::Args<Record>& args,
                                                                   const JsonValue& current);

// Reads the section from `show` when the change depends on it as it is (a failed read is
// kit::not_running_error_output), changes it and writes it to `save`; prints the saved section
// as kit::credential_masked_output.
CommandOutput change_section(const CommandInvocation& invocation, const std::optional<kit::Route>& show,
                             const SectionSave& save, const SectionChange& change);

// change_section after the command's words are parsed by its record's table.
template <class Record>
CommandOutput change_section(const CommandInvocation& invocation, const std::optional<kit::Route>& show,
                             const SectionSave& save, ChangeFromArgs<Record> change) {
  auto args = kit::parse<Record>(invocation);
  if (!args) return args.error();
  return change_section(invocation, show, save, [&](const JsonValue& current) { return change(*args, current); });
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
