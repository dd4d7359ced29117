// A row sink that keeps the rows an edge extractor hands over, in order, for a test to read.
#pragma once

#include <expected>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_records.h"

namespace tarnwick_test {

struct KeptRows final : tarnwick_core_indexer::edges::RowSink {
  std::vector<tarnwick_core_indexer::edges::EdgeRow> rows;
  std::expected<void, tarnwick_core_indexer::edges::EdgeError> add(tarnwick_core_indexer::edges::EdgeRow row) override {
    rows.push_back(std::move(row));
    return {};
  }
};

}  // namespace tarnwick_test
