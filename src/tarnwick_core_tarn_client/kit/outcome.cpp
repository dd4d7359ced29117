/*
 * Builds finished CommandOutput values, with the text, its stream and the exit code set together.
 * Success texts go to stdout with exit 0, one-line errors pass through error_output to stderr with
 * exit 1, and usage boxes go to stderr with exit 2. The narrower builders only shape their text
 * and hand it on, so a change to error_output or usage_box_lines reaches every form built on it.
 */
#include "tarnwick_core_tarn_client/kit/outcome.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// Keeps the rows level with the frame: 2 + 77 + 1 = 80 columns, the same as two corners around 78
// dashes at the bottom.
constexpr std::size_t kBoxInner = 77;  // message plus padding between "│ " and "│"

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  // Counts bytes, not characters: "─" takes three in UTF-8, so 70 of them reserve 210.
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

CommandOutput lines_output(std::span<const std::string> lines) {
  return CommandOutput{.stdout_text = fmt::format("{}\n", fmt::join(lines, "\n")), .stderr_text = "", .exit_code = 0};
}

CommandOutput line_output(std::string_view line) {
  const std::string lines[] = {std::string(line)};
  return lines_output(lines);
}

CommandOutput error_output(std::string_view text) {
  return CommandOutput{.stdout_text = "", .stderr_text = std::string(text) + "\n", .exit_code = 1};
}

CommandOutput json_output(const JsonValue& value, JsonStyle style) {
  std::string text;
  switch (style) {
    case JsonStyle::PrettyUtf8: text = json_pretty_utf8(value); break;
    // The two flags are sorted keys, then ASCII escapes; only the first differs between this style
    // and the next.
    case JsonStyle::PrettyAscii: text = json_pretty(value, false, true); break;
    case JsonStyle::PrettySortedAscii: text = json_pretty(value, true, true); break;
    case JsonStyle::CompactAscii: text = json_compact_ascii(value); break;
  }
  return CommandOutput{.stdout_text = text + "\n", .stderr_text = "", .exit_code = 0};
}

CommandOutput pretty_ascii_output(const JsonValue& value) { return json_output(value, JsonStyle::PrettyAscii); }

CommandOutput usage_box(std::string_view usage_line, std::string_view usage_words, std::string_view message) {
  const std::string lines[] = {std::string(message)};
  return usage_box_lines(usage_line, usage_words, lines);
}

CommandOutput usage_box_lines(std::string_view usage_line, std::string_view usage_words,
                              std::span<const std::string> message_lines) {
  std::string err = fmt::format("{}\nTry '{} --help' for help.\n", usage_line, usage_words);
  err += "╭─ Error " + repeated("─", 70) + "╮\n";
  for (const std::string& line : message_lines) {
    // Measured in characters, since size() would count a multi-byte letter more than once and
    // leave the row short.
    const std::size_t length = char_count(line);
    // The sizes are unsigned, so the subtraction is guarded: a 30-character line gets 47 spaces,
    // and one over 77 gets none and pushes its right border out.
    const std::string padding(length < kBoxInner ? kBoxInner - length : 0, ' ');
    err += fmt::format("│ {}{}│\n", line, padding);
  }
  err += "╰" + repeated("─", 78) + "╯\n";
  return CommandOutput{.stdout_text = "", .stderr_text = std::move(err), .exit_code = 2};
}

std::string usage_line(std::string_view usage_words, std::span<const std::string_view> positional_names) {
  std::string usage = fmt::format("Usage: {} [OPTIONS]", usage_words);
  for (std::string_view name : positional_names) usage += fmt::format(" {}", name);
  return usage;
}

CommandOutput usage_error_output(std::string_view usage_words, std::span<const std::string_view> positional_names,
                                 std::string_view message) {
  return usage_box(usage_line(usage_words, positional_names), usage_words, message);
}

std::string missing_argument_message(std::string_view name) { return fmt::format("Missing argument '{}'.", name); }

std::string missing_option_message(std::string_view long_name) {
  return fmt::format("Missing option '{}'.", long_name);
}

CommandOutput missing_argument_bare(std::string_view name) {
  return error_output(fmt::format("Error: missing argument {}", name));
}

CommandOutput missing_argument_quoted(std::string_view name) {
  return error_output(fmt::format("Error: missing argument '{}'.", name));
}

CommandOutput missing_option_line(std::string_view long_name) {
  return error_output(fmt::format("Error: option {} is required.", long_name));
}

}  // namespace tarnwick_core_tarn_client::kit
