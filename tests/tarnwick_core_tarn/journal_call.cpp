/*
 * Builds the expected usage error as a box 80 columns wide, measuring the message in characters so
 * that the right border lines up.
 */
#include "journal_call.h"

#include <fmt/format.h>

namespace tarnwick_tarn_test {
namespace {

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::size_t chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string usage_box_text(const std::string& usage_line, const std::string& usage_words, const std::string& message) {
  // From 77 characters on there is no padding, as the unsigned subtraction would wrap; 20
  // characters get 57 spaces.
  const std::size_t length = chars(message);
  return fmt::format("{}\nTry '{} --help' for help.\n╭─ Error {}╮\n│ {}{}│\n╰{}╯\n", usage_line, usage_words,
                     repeated("─", 70), message, std::string(length < 77 ? 77 - length : 0, ' '), repeated("─", 78));
}

}  // namespace tarnwick_tarn_test
