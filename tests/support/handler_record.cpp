#include "support/handler_record.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <variant>

namespace tarnwick_test_support {

namespace command_table = tarnwick_core_tarn_client::command_table;

namespace {

template <class Handler>
const command_table::CommandRecord& find_record(Handler handler) {
  const auto records = command_table::records();
  auto it = std::ranges::find_if(records, [handler](const command_table::CommandRecord& record) {
    const Handler* held = std::get_if<Handler>(&record.handler);
    return held != nullptr && *held == handler;
  });
  if (it == records.end()) {
    std::cerr << "no record of the command table holds this handler\n";
    std::abort();
  }
  return *it;
}

}  // namespace

const command_table::CommandRecord& record_of(command_table::BufferedHandler handler) { return find_record(handler); }

const command_table::CommandRecord& record_of(command_table::ResidentHandler handler) { return find_record(handler); }

}  // namespace tarnwick_test_support
