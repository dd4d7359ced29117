// Server-sent-event decoding: the raw bytes of the journal's event stream, fed in arbitrary
// chunks, become a queue of JSON objects. Only data lines and blank-line dispatch matter;
// other fields, comments and non-object documents are dropped. No I/O.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client {

class SseDecoder {
 public:
  // Appends `chunk` and decodes every line it completes. Lines end at LF only; one CR before
  // it is dropped.
  void push_chunk(std::string_view chunk);
  // The oldest queued object, or nothing.
  std::optional<JsonValue> pop_event();

 private:
  void handle_line(std::string_view line);
  void dispatch();

  // Bytes after the last line feed. Kept as bytes, not text, so a character split between two
  // chunks is decoded whole once its line is complete.
  std::string partial_line_;
  std::vector<std::string> data_lines_;  // of the event being assembled
  std::deque<JsonValue> events_;
};

}  // namespace tarnwick_core_tarn_client
