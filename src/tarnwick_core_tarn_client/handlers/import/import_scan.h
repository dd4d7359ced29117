// The words of `tarn import`, read by the kit's classic reader over its record of the command table, and
// the checks that run before any request: help, the moved journal-source verbs, the options
// only the journal host serves, extra words and the missing media.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::import {

// What an import that passed every check asks for.
struct ImportRequest {
  std::string media;  // as typed
  std::optional<std::string> timestamp;
  std::optional<std::string> facet;
  std::optional<std::string> setting;
  std::optional<std::string> source;
  bool force = false;
  bool deterministic_only = false;
  bool json = false;
};

// The import to run, or the answer that ends the command before any request.
std::variant<ImportRequest, CommandOutput> scan_import_words(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::handlers::import
