// Server-sent-event decoding: the raw bytes of the journal's event stream, fed in arbitrary
// chunks, become a queue of JSON objects. Only data lines and blank-line dispatch matter;
// other fields, comments and non-object documents are dropped. An event larger than
// kMaxAnswerBytes (its data lines and the line being read) is dropped whole, so a stream that
// never ends a line or an event cannot fill memory. No I/O.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client {

class SseDecoder {
 public:
  // Appends `chunk` and decodes every line it completes. A line ends at CRLF, LF or a lone CR;
  // a CR that ends one chunk and an LF that begins the next are one line end.
  void push_chunk(std::string_view chunk);
  // The oldest queued object, or nothing.
  std::optional<JsonValue> pop_event();

  // The most an event may hold before it is dropped.
  static constexpr std::size_t kMaxEventBytes = kMaxAnswerBytes;

 private:
  void hold(std::string_view bytes);
  void end_line(std::string_view line);
  void drop_event();
  std::size_t room() const;  // bytes the event's data lines may still take
  void handle_line(std::string_view line);
  void dispatch();

  // Bytes after the last line end. Kept as bytes, not text, so a character split between two
  // chunks is decoded whole once its line is complete.
  std::string partial_line_;
  bool after_cr_ = false;                // the last chunk ended in CR: an LF next ends no line
  std::vector<std::string> data_lines_;  // of the event being assembled
  std::size_t data_bytes_ = 0;           // held in data_lines_
  bool skipping_line_ = false;           // the rest of a line that passed the bound
  bool skipping_event_ = false;          // the rest of an event that passed the bound
  std::deque<JsonValue> events_;
};

}  // namespace tarnwick_core_tarn_client
