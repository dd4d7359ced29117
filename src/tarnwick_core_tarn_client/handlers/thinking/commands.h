// The `tarn call thinking` handlers, one per command; the command table pairs each with its
// record by name.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs {

// The provider and model that answer for the whole product.
CommandOutput providers_show(const CommandInvocation& invocation);
CommandOutput providers_set_active(const CommandInvocation& invocation);

// Cloud providers' API keys: presence and validation only, never a value.
CommandOutput keys_show(const CommandInvocation& invocation);
CommandOutput keys_set(const CommandInvocation& invocation);
CommandOutput keys_clear(const CommandInvocation& invocation);
CommandOutput keys_validate(const CommandInvocation& invocation);

// The local runtime and its models.
CommandOutput local_models(const CommandInvocation& invocation);
CommandOutput local_readiness(const CommandInvocation& invocation);
CommandOutput local_status(const CommandInvocation& invocation);
CommandOutput local_availability(const CommandInvocation& invocation);
CommandOutput local_bootstrap(const CommandInvocation& invocation);
CommandOutput local_bootstrap_status(const CommandInvocation& invocation);

// The user's own local endpoint.
CommandOutput set_local_endpoint(const CommandInvocation& invocation);
CommandOutput clear_local_endpoint(const CommandInvocation& invocation);

// Confidential processing: enable and recheck follow the server's operation until it settles.
CommandOutput confidential_enable(const CommandInvocation& invocation);
CommandOutput confidential_status(const CommandInvocation& invocation);
CommandOutput confidential_disable(const CommandInvocation& invocation);
CommandOutput confidential_recheck(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs
