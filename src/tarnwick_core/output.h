// Whole-message writes to the process's standard streams.
#pragma once

#include <string_view>

namespace tarnwick_core {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// `text` and a line feed, in one write.
void write_stderr_line(std::string_view text);

}  // namespace tarnwick_core
