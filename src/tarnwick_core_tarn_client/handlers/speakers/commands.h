// The `tarn call speakers` handlers, one per command; the command table pairs each with its
// record by name.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_speakers_native_command_rs {

// Identification (a discovered cluster named, followed up, undone, dismissed).
CommandOutput identify(const CommandInvocation& invocation);
CommandOutput identify_undo(const CommandInvocation& invocation);
CommandOutput identify_operation(const CommandInvocation& invocation);
CommandOutput dismiss_cluster(const CommandInvocation& invocation);

// Attribution review and correction.
CommandOutput day_segments(const CommandInvocation& invocation);
CommandOutput sentences(const CommandInvocation& invocation);
CommandOutput suggest(const CommandInvocation& invocation);
CommandOutput attribute_segment(const CommandInvocation& invocation);
CommandOutput correct(const CommandInvocation& invocation);
CommandOutput propagate_correction(const CommandInvocation& invocation);

// Name variants.
CommandOutput resolve_names(const CommandInvocation& invocation);
CommandOutput merge_names(const CommandInvocation& invocation);

// The owner's voice.
CommandOutput confirm_owner(const CommandInvocation& invocation);
CommandOutput rebuild_owner(const CommandInvocation& invocation);
CommandOutput tag_owner(const CommandInvocation& invocation);
CommandOutput bootstrap(const CommandInvocation& invocation);

// Bulk maintenance jobs.
CommandOutput seed_from_imports(const CommandInvocation& invocation);
CommandOutput backfill(const CommandInvocation& invocation);
CommandOutput backfill_last_seen(const CommandInvocation& invocation);
CommandOutput wipe(const CommandInvocation& invocation);

// Discovery, status and owner tags.
CommandOutput discover(const CommandInvocation& invocation);
CommandOutput presence(const CommandInvocation& invocation);
CommandOutput status(const CommandInvocation& invocation);
CommandOutput detect(const CommandInvocation& invocation);
CommandOutput build_from_tags(const CommandInvocation& invocation);
CommandOutput link_import(const CommandInvocation& invocation);

// Pass-through: no words read, the reply printed as JSON.
CommandOutput dismissals(const CommandInvocation& invocation);
CommandOutput keep_separate_list(const CommandInvocation& invocation);
CommandOutput identify_operations(const CommandInvocation& invocation);
CommandOutput owner_ready(const CommandInvocation& invocation);
CommandOutput reject_owner(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_speakers_native_command_rs
