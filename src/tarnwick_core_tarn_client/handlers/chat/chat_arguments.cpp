#include "tarnwick_core_tarn_client/handlers/chat/chat_arguments.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_chat_command_rs {
namespace {

constexpr std::string_view kFacetPrefix = "--facet=";
constexpr int kUsageExit = 2;

}  // namespace

const std::string_view kChatUsage =
    "usage: tarn chat [-h] [--facet FACET] [-v] [-d] [message ...]\n"
    "\n"
    "Chat with your journal\n"
    "\n"
    "positional arguments:\n"
    "  message        Chat message\n"
    "\n"
    "options:\n"
    "  -h, --help     show this help message and exit\n"
    "  --facet FACET  Facet context\n"
    "  -v, --verbose  Enable verbose output\n"
    "  -d, --debug    Enable debug logging\n";

std::expected<ChatArguments, std::string> parse_chat_arguments(std::span<const std::string> words) {
  ChatArguments parsed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      parsed.help = true;
    } else if (word == "-v" || word == "--verbose") {
      parsed.verbose = true;
    } else if (word == "-d" || word == "--debug") {
      // Accepted for the command line's sake; there is no debug output.
    } else if (word == "--facet") {
      if (i + 1 == words.size()) return std::unexpected(std::string("argument --facet: expected one argument"));
      parsed.facet = words[++i];
    } else if (word.starts_with(kFacetPrefix)) {
      parsed.facet = word.substr(kFacetPrefix.size());
    } else if (word.starts_with('-')) {
      return std::unexpected(fmt::format("unrecognized arguments: {}", word));
    } else {
      parsed.message_words.push_back(word);
    }
  }
  return parsed;
}

std::string chat_message(const ChatArguments& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.message_words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments.message_words[i];
  }
  return trimmed(joined);
}

CommandOutput usage_output() { return CommandOutput{.stdout_text = std::string(kChatUsage), .stderr_text = "", .exit_code = 0}; }

CommandOutput parse_error_output(std::string_view error) {
  std::string err(kChatUsage);
  err += "tarn chat: error: ";
  err += error;
  err += '\n';
  return CommandOutput{.stdout_text = "", .stderr_text = std::move(err), .exit_code = kUsageExit};
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_chat_command_rs
