// `tarn call import …`: what a named journal source has staged for import, and the resolution
// of its staged config fields, entities and facet files. One request each; argument checks are
// one-line errors (exit 1), never the usage box.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_import_native_command_rs {

CommandOutput list_staged(const CommandInvocation& invocation);
CommandOutput resolve_config(const CommandInvocation& invocation);
CommandOutput resolve_config_all(const CommandInvocation& invocation);
CommandOutput resolve_entity(const CommandInvocation& invocation);
CommandOutput resolve_staged_facet(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_import_native_command_rs
