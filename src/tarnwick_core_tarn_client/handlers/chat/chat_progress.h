// The progress lines of `tarn chat`: what each event says while the answer is prepared, and
// the log that gathers them for stderr without repeating a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::chat {

class ProgressLog {
 public:
  // Writes `line` and "\n" unless the line is missing or equal to the last line written here.
  void write(const std::optional<std::string>& line);
  // Appends `line` and "\n" as it is; the last written line stays what it was.
  void append(std::string_view line);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::optional<std::string> last_line_;
};

// An event's normal line and the detailed line shown with -v; either may be missing.
struct ProgressLines {
  std::optional<std::string> normal{};
  std::optional<std::string> detailed{};
  bool operator==(const ProgressLines&) const = default;
};

// The event's name: its "event" when that is a string, else its "kind" when that is.
std::optional<std::string> event_name(const JsonValue& event);

// The lines of one event, by its tract and name.
ProgressLines progress_lines(const JsonValue& event);

// The event's normal line and, when `verbose`, its detailed line, through the log's writer.
void render_event(const JsonValue& event, bool verbose, ProgressLog& progress);

}  // namespace tarnwick_core_tarn_client::handlers::chat
