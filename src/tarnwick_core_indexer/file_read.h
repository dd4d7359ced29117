// Whole-file reads for the indexer, with the operating-system error kept as a value.
#pragma once

#include <expected>
#include <string>

namespace tarnwick_core_indexer::file_read {

struct ReadError {
  int error_number = 0;  // errno of the failing call
};

// The file's bytes, whatever they are.
std::expected<std::string, ReadError> read_whole_file(const std::string& path);

}  // namespace tarnwick_core_indexer::file_read
