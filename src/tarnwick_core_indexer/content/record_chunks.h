// The chunks of a JSON-lines file rendered one record at a time, in file order, with what a
// family's rendering carries from one record to the next (an import's header record): the
// same chunks and agent as rendering all the file's records at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// True for the families whose files hold one JSON record per line.
bool is_json_lines(IndexFamily family);

class RecordChunks {
 public:
  // `family` is a JSON-lines family (see `is_json_lines`), `path` the file's journal-relative path.
  RecordChunks(IndexFamily family, std::string_view path);

  // Appends the chunks of the file's next record to `out`.
  void add(const JsonValue& record, std::vector<IndexChunk>& out);

  // Passes over line `number`, too long to read as a record, and gives its warning. Before any
  // record of an import it is the import's header: the entries after it stay entries, filed
  // under "import.unknown", and the warning says so.
  std::string skip_long_line(std::size_t number);

  // The agent the records seen so far give; it never changes once a chunk was given.
  const std::optional<std::string>& agent() const { return agent_; }

 private:
  IndexFamily family_;
  std::string path_;
  std::optional<std::string> agent_;
  bool seen_record_ = false;
};

}  // namespace tarnwick_core_indexer::content
