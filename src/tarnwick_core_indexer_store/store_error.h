// The store's single error type; its text is what `indexer` prints after its step prefix.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer_store/sqlite.h"

namespace tarnwick_core_indexer_store {

struct SegmentAggregateIncomplete {
  std::string segment;
  std::vector<std::string> missing;
};
struct Discovery {
  tarnwick_core_indexer::discovery::DiscoveryError error;
};
struct Edge {
  std::string message;  // the edge error's own text
};
struct Message {
  std::string text;
};
struct Io {
  std::string message;  // the operating-system error's text, or the failure it stands for
};
struct JournalPath {
  tarnwick_core_indexer::paths::JournalPathError error;
};
struct Sqlite {
  std::string message;
};
struct OutsideJournal {
  std::string path;
};
struct NonUtf8Path {
  std::string path;
};
struct FileNotFound {
  std::string path;
};

using StoreError = std::variant<SegmentAggregateIncomplete, Discovery, Edge, Message, Io, JournalPath, Sqlite,
                                OutsideJournal, NonUtf8Path, FileNotFound>;

std::string describe(const StoreError& error);

inline StoreError from_sqlite(sqlite::SqliteError error) { return Sqlite{std::move(error.message)}; }

// The Io error for an errno value.
StoreError io_error(int error_number);

}  // namespace tarnwick_core_indexer_store
