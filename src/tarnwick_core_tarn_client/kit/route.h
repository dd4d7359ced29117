// The request a command sends to its own route: the method and path template its record in the
// command table holds. A handler whose request is its record's names neither itself, so the
// table stays the one place that says where each command goes.
#pragma once

#include <initializer_list>
#include <string>

#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::kit {

struct Route {
  ZudevoMethod method = ZudevoMethod::Get;
  std::string path{};  // the record's template, filled
};

// The invocation's record. An invocation built without one is a broken invariant of the
// dispatcher (or of a test), not a user's error.
const command_table::CommandRecord& record_of(const CommandInvocation& invocation);

// The record's method and its path template filled through fill_path. A record without a method
// or a template, or values that do not match its placeholders, is a broken table invariant (fatal).
Route record_route(const CommandInvocation& invocation, std::initializer_list<PathValue> values = {});

}  // namespace tarnwick_core_tarn_client::kit
