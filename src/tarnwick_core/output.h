// Whole-message writes to the process's standard streams.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core {

// Ends a command with its answer the way every `tarn` answer ends: the stdout text, then the
// stderr text, each whole; the result is `code`, or 75 when standard output failed. A reader
// that went away (a closed pipe) is no failure: the rest is dropped and `code` stands.
[[nodiscard]] int answer(std::string stdout_text, std::string stderr_text, int code);

void write_stderr(std::string_view text);

// `text` and a line feed, in one write.
void write_stderr_line(std::string_view text);

}  // namespace tarnwick_core
