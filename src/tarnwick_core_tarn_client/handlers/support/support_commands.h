// `tarn call support …`: tickets with consent and drafts kept for review, ticket threads,
// diagnostics, feedback, registration, and the knowledge base with announcements.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_support_native_command_rs {

CommandOutput create(const CommandInvocation& invocation);
CommandOutput list(const CommandInvocation& invocation);
CommandOutput show(const CommandInvocation& invocation);
CommandOutput reply(const CommandInvocation& invocation);
CommandOutput attach(const CommandInvocation& invocation);
CommandOutput diagnose(const CommandInvocation& invocation);
CommandOutput feedback(const CommandInvocation& invocation);
CommandOutput register_(const CommandInvocation& invocation);
CommandOutput search(const CommandInvocation& invocation);
CommandOutput article(const CommandInvocation& invocation);
CommandOutput announcements(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_support_native_command_rs
