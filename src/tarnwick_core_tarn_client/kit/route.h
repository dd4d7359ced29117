// The request a command sends to a record's route: the method and path template the record in
// the command table holds, by the record's generated `routes::{handler}`. A handler names its own
// record's route, or another record's for a second request (a read before a write, a poll), and
// never the method or path itself, so the table stays the one place that says where each command
// goes.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/command_table/record.h"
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

// The route `Record` (a generated `routes::{handler}`) with its placeholders filled through
// fill_path, one member of `path` each.
template <class Record>
Route route(const typename Record::Path& path = {}) {
  const auto values = path.values();
  return Route{.method = Record::method, .path = fill_path(Record::path_template, values)};
}

}  // namespace tarnwick_core_tarn_client::kit
