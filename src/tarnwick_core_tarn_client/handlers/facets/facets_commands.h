// The `tarn call facets` commands over the journal's facet review candidates: names that might
// deserve a facet of their own, each with a status.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_facets_native_command_rs {

CommandOutput list_candidates(const CommandInvocation& invocation);
CommandOutput accept(const CommandInvocation& invocation);
CommandOutput dismiss(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_facets_native_command_rs
