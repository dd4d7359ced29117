// The `tarn call entities` commands: one handler per command of the group, each taking the
// invocation and giving its whole outcome.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_entities_native_command_rs {

// Lookup (journal-wide search, one facet's entities).
CommandOutput search(const CommandInvocation& invocation);
CommandOutput list(const CommandInvocation& invocation);

// One facet's attached and detected entities.
CommandOutput attach(const CommandInvocation& invocation);
CommandOutput detect(const CommandInvocation& invocation);
CommandOutput observations(const CommandInvocation& invocation);
CommandOutput observe(const CommandInvocation& invocation);

// Recorded connections from the edge index.
CommandOutput history(const CommandInvocation& invocation);
CommandOutput network(const CommandInvocation& invocation);
CommandOutput overview(const CommandInvocation& invocation);

// Merge candidates.
CommandOutput merge_candidates(const CommandInvocation& invocation);
CommandOutput record_merge_candidate(const CommandInvocation& invocation);
CommandOutput accept_merge_candidate(const CommandInvocation& invocation);
CommandOutput dismiss_merge_candidate(const CommandInvocation& invocation);

// Ambiguities.
CommandOutput ambiguities(const CommandInvocation& invocation);
CommandOutput resolve_ambiguity(const CommandInvocation& invocation);

// Merges and identity versions.
CommandOutput merge(const CommandInvocation& invocation);
CommandOutput undo_merge(const CommandInvocation& invocation);
CommandOutput entity_history(const CommandInvocation& invocation);
CommandOutput restore_version(const CommandInvocation& invocation);

// Edits of one attached entity.
CommandOutput move_entity(const CommandInvocation& invocation);
CommandOutput aka(const CommandInvocation& invocation);
CommandOutput update(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_entities_native_command_rs
