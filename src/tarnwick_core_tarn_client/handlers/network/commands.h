// The `tarn call link` handlers (the journal's network app), one per command; the command table
// pairs each with its record by name.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_network_native_command_rs {

// Opens a pairing window, prints the join command for the other device and waits for it.
CommandOutput pair(const CommandInvocation& invocation);

// The paired devices, grouped or flat, and the link's summary.
CommandOutput list(const CommandInvocation& invocation);
CommandOutput authorized_clients(const CommandInvocation& invocation);
CommandOutput status(const CommandInvocation& invocation);
CommandOutput observer_pause(const CommandInvocation& invocation);

// The private network: set up (following the server's operation), status, off.
CommandOutput private_link_setup(const CommandInvocation& invocation);
CommandOutput private_link_status(const CommandInvocation& invocation);
CommandOutput private_link_disable(const CommandInvocation& invocation);

// Revokes one paired device, by fingerprint or label.
CommandOutput unpair(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_network_native_command_rs
