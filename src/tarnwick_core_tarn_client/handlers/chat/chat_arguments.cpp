/*
 * Converts the classic reader's result into plain chat arguments and produces the matching usage
 * and error output. Parsing only reports that help was asked for; the caller has to test that flag
 * and call usage_output itself.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_arguments.h"

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"
#include "tarnwick_core_tarn_client/kit/classic_args.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"

namespace tarnwick_core_tarn_client::handlers::chat {

std::expected<ChatArguments, std::string> parse_chat_arguments(const CommandInvocation& invocation) {
  auto read = kit::read_classic_args<parameters::chat>(invocation);
  if (!read) return std::unexpected(std::move(read.error()));
  // Copied into owned strings, because the parsed words belong to a local that ends with this
  // function.
  const auto message = read->args.words_from(parameters::chat::message);
  return ChatArguments{
      .message_words = std::vector<std::string>(message.begin(), message.end()),
      .facet = read->args.value(parameters::chat::facet),
      .verbose = read->args.flag(parameters::chat::verbose),
      .help = read->help,
  };
}

// Trimming follows joining, so empty words at the ends vanish, but one in the middle leaves two
// spaces: "a", "", "b" gives "a  b".
std::string chat_message(const ChatArguments& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.message_words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments.message_words[i];
  }
  return trimmed(joined);
}

CommandOutput usage_output() { return CommandOutput{.stdout_text = std::string(classic_texts::chat.help), .stderr_text = "", .exit_code = 0}; }

CommandOutput parse_error_output(std::string_view error) { return kit::classic_usage_error(classic_texts::chat.help, "tarn chat", error); }

}  // namespace tarnwick_core_tarn_client::handlers::chat
