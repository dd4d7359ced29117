#include "support/handler_record.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <variant>

namespace tarnwick_test_support {

namespace inventory = tarnwick_core_tarn_client::generated::inventory;

namespace {

template <class Handler>
const inventory::InventoryRecord& find_record(Handler handler) {
  const auto records = inventory::records();
  auto it = std::ranges::find_if(records, [handler](const inventory::InventoryRecord& record) {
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

const inventory::InventoryRecord& record_of(inventory::BufferedHandler handler) { return find_record(handler); }

const inventory::InventoryRecord& record_of(inventory::ResidentHandler handler) { return find_record(handler); }

}  // namespace tarnwick_test_support
