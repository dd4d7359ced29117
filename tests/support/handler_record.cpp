/*
 * Finds the command-table record a test needs, either from a handler or from a command's words.
 * The handler lookups scan the table through one template, while the lookup by words leaves the
 * matching to handler_for. A lookup that cannot settle on one record prints the reason to standard
 * error and aborts, so callers get a plain reference and have no failure to test for.
 */
#include "support/handler_record.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <variant>

#include "tarnwick_core_tarn_client/command_table/lookup.h"

namespace tarnwick_test_support {

namespace command_table = tarnwick_core_tarn_client::command_table;

namespace {

template <class Handler>
const command_table::CommandRecord& find_record(Handler handler) {
  const auto records = command_table::records();
  auto it = std::ranges::find_if(records, [handler](const command_table::CommandRecord& record) {
    // get_if gives null for a record that holds another kind of handler, so such a record is
    // passed over.
    const Handler* held = std::get_if<Handler>(&record.handler);
    return held != nullptr && *held == handler;
  });
  if (it == records.end()) {
    std::cerr << "no record of the command table holds this handler\n";
    std::abort();
  }
  // find_if stops at its first match, so a second pass is needed to notice a shared handler.
  if (std::ranges::count_if(records, [handler](const command_table::CommandRecord& record) {
        const Handler* held = std::get_if<Handler>(&record.handler);
        return held != nullptr && *held == handler;
      }) > 1) {
    std::cerr << "several records of the command table share this handler: name the record by its words\n";
    std::abort();
  }
  return *it;
}

}  // namespace

const command_table::CommandRecord& record_of(command_table::BufferedHandler handler) { return find_record(handler); }

const command_table::CommandRecord& record_of(command_table::ResidentHandler handler) { return find_record(handler); }

const command_table::CommandRecord& record_named(const std::vector<std::string>& words) {
  const auto match = command_table::handler_for(words);
  if (!match) {
    std::cerr << "no record of the command table has these words\n";
    std::abort();
  }
  return *match->record;
}

}  // namespace tarnwick_test_support
