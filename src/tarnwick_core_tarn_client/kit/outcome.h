// The outcomes a command handler builds: text lines, one error line, JSON, and the forms of a
// missing argument (a bare line, a quoted line, or the 80-column usage box).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// stdout = the lines joined with "\n" plus a final "\n" (no lines: "\n"); exit 0.
CommandOutput lines_output(std::span<const std::string> lines);
CommandOutput line_output(std::string_view line);
// stderr = text + "\n"; exit 1.
CommandOutput error_output(std::string_view text);

// The JSON forms a module prints its replies in.
enum class JsonStyle {
  PrettyUtf8,    // two-space indent, non-ASCII kept, keys in reply order
  PrettyAscii,   // the same with non-ASCII escaped
  PrettySortedAscii,  // PrettyAscii with the keys of every object sorted
  CompactAscii,  // one line, ", " and ": ", non-ASCII escaped
};
// stdout = the value in `style` + "\n"; exit 0.
CommandOutput json_output(const JsonValue& value, JsonStyle style);
// json_output in the style most modules print in (PrettyAscii), for passing as a function.
CommandOutput pretty_ascii_output(const JsonValue& value);

// The five-line error box on stderr, exit 2, stdout empty:
//   {usage_line}
//   Try '{usage_words} --help' for help.
//   ╭─ Error ──…──╮
//   │ {message, padded to 77 characters}│
//   ╰──…──╯
CommandOutput usage_box(std::string_view usage_line, std::string_view usage_words, std::string_view message);
// The same box with one box line per message line (a message the module refilled itself).
CommandOutput usage_box_lines(std::string_view usage_line, std::string_view usage_words,
                              std::span<const std::string> message_lines);

// "Usage: {usage_words} [OPTIONS]", then a space and each positional's display name.
std::string usage_line(std::string_view usage_words, std::span<const std::string_view> positional_names);

// The box with the usage line "Usage: {usage_words} [OPTIONS] {NAMES…}" ("call profile brief",
// positional display names in capitals; none gives "Usage: {usage_words} [OPTIONS]").
CommandOutput usage_error_output(std::string_view usage_words, std::span<const std::string_view> positional_names,
                                 std::string_view message);

// "Missing argument '{NAME}'." and "Missing option '{--name}'.": the box messages.
std::string missing_argument_message(std::string_view name);
std::string missing_option_message(std::string_view long_name);

// The two line forms of a missing argument (exit 1).
CommandOutput missing_argument_bare(std::string_view name);    // "Error: missing argument NAME"
CommandOutput missing_argument_quoted(std::string_view name);  // "Error: missing argument 'NAME'."
// The line form of a missing required option (exit 1): "Error: option --name is required."
CommandOutput missing_option_line(std::string_view long_name);

}  // namespace tarnwick_core_tarn_client::kit
