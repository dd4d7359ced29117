// The `tarn call settings` handlers, one per command; the command table pairs each with its
// record by name.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_settings_native_command_rs {

// The configuration summary and the owner's identity.
CommandOutput show(const CommandInvocation& invocation);
CommandOutput identity_show(const CommandInvocation& invocation);
CommandOutput identity_set(const CommandInvocation& invocation);

// API keys: presence only, never a value.
CommandOutput keys_show(const CommandInvocation& invocation);
CommandOutput keys_set(const CommandInvocation& invocation);
CommandOutput keys_clear(const CommandInvocation& invocation);
CommandOutput keys_validate(const CommandInvocation& invocation);

// Screen capture.
CommandOutput observer_show(const CommandInvocation& invocation);
CommandOutput observer_set(const CommandInvocation& invocation);

// Deferred processing.
CommandOutput processing_show(const CommandInvocation& invocation);
CommandOutput processing_set(const CommandInvocation& invocation);

// Transcription and the server's own status.
CommandOutput transcribe_show(const CommandInvocation& invocation);
CommandOutput transcribe_set_backend(const CommandInvocation& invocation);
CommandOutput zudevo_status(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_settings_native_command_rs
