// Times the entity-search refresh alone, as a full scan runs it, on an existing index: the
// build of the documents, the one-pass delete and the inserts, rolled back each time so
// every round starts from the same table.
//
//   entity_refresh JOURNAL [ROUNDS]   → "seconds=<per round> chunks=<rows> entity_rows=<rows>"
#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/entity_search_refresh.h"

namespace store = tarnwick_core_indexer_store;

namespace {

std::int64_t count(store::sqlite::Connection& connection, const char* sql) {
  auto query = connection.cached(sql);
  if (!query || !(*query)->step().value_or(false)) return -1;
  const std::int64_t n = (*query)->column_int(0);
  (*query)->reset();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: entity_refresh JOURNAL [ROUNDS]\n");
    return 64;
  }
  const std::string journal = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  auto connection = store::db::open_index(journal);
  if (!connection) {
    fmt::print(stderr, "{}\n", store::describe(connection.error()));
    return 75;
  }
  double total = 0;
  for (int round = 0; round < rounds; ++round) {
    auto transaction = store::sqlite::Transaction::begin(*connection);
    if (!transaction) return 75;
    const auto start = std::chrono::steady_clock::now();
    if (auto done = store::scan::refresh_entity_search(*connection, journal, true); !done) {
      fmt::print(stderr, "{}\n", store::describe(done.error()));
      return 75;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    transaction->rollback();
  }
  fmt::print("seconds={:.4f} chunks={} entity_rows={}\n", total / rounds,
             count(*connection, "SELECT count(*) FROM chunks"),
             count(*connection, "SELECT count(*) FROM chunks WHERE path LIKE 'entity_search:%'"));
  return 0;
}
