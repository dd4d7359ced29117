// The `tarn call activities` commands: one day's activity records of one facet, read and
// changed through the journal's activities API (/app/activities/api/day/{day}/…).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs {

CommandOutput list(const CommandInvocation& invocation);
CommandOutput get(const CommandInvocation& invocation);
CommandOutput create(const CommandInvocation& invocation);
CommandOutput update(const CommandInvocation& invocation);
CommandOutput mute(const CommandInvocation& invocation);
CommandOutput unmute(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs
