/*
 * Turns a store failure into readable text. `describe` visits the variant with Describer, whose
 * overloads return text the error already carries, pass a nested error to its own module's
 * `describe`, or format a message around a path or segment. Paths go through `to_lossy` first,
 * since they may hold bytes that are not UTF-8.
 */
#include "tarnwick_core_indexer_store/store_error.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer_store {
namespace {

using tarnwick_core_support::utf8::to_lossy;

// std::visit must be able to call this for every alternative of StoreError, so adding an
// alternative means adding an overload here.
struct Describer {
  std::string operator()(const SegmentAggregateIncomplete& e) const {
    // Without missing entries the text ends at the segment, leaving no dangling colon; missing
    // entries "a" and "b" add ": a; b".
    if (e.missing.empty()) return fmt::format("segment aggregate incomplete for {}", e.segment);
    return fmt::format("segment aggregate incomplete for {}: {}", e.segment, fmt::join(e.missing, "; "));
  }
  std::string operator()(const Discovery& e) const { return tarnwick_core_indexer::discovery::describe(e.error); }
  std::string operator()(const Edge& e) const { return e.message; }
  std::string operator()(const Message& e) const { return e.text; }
  std::string operator()(const Io& e) const { return e.message; }
  std::string operator()(const JournalPath& e) const {
    return std::string(tarnwick_core_indexer::paths::describe(e.error));
  }
  std::string operator()(const Sqlite& e) const { return e.message; }
  std::string operator()(const OutsideJournal& e) const {
    return fmt::format("file is outside journal directory: {}", to_lossy(e.path));
  }
  std::string operator()(const NonUtf8Path& e) const {
    return fmt::format("path is not valid UTF-8: {}", to_lossy(e.path));
  }
  std::string operator()(const FileNotFound& e) const { return fmt::format("file not found: {}", to_lossy(e.path)); }
};

}  // namespace

std::string describe(const StoreError& error) { return std::visit(Describer{}, error); }

StoreError io_error(int error_number) { return Io{tarnwick_core_support::os_error_message(error_number)}; }

}  // namespace tarnwick_core_indexer_store
