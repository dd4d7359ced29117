// The words of `tarn chat`: message words, --facet, -v/--verbose, -d/--debug and -h/--help,
// read by the kit's classic reader over the command's record; the first unknown option ends
// the reading with an error.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::chat {

struct ChatArguments {
  std::vector<std::string> message_words{};  // in the order typed
  std::optional<std::string> facet{};        // the last one given; may be empty
  bool verbose = false;
  bool help = false;
};

// The error text ("argument --facet: expected one argument", "unrecognized arguments: -x").
[[nodiscard]] std::expected<ChatArguments, std::string> parse_chat_arguments(const CommandInvocation& invocation);

// The words joined with one space, without Unicode white space at either end.
std::string chat_message(const ChatArguments& arguments);

// stdout = the usage text, exit 0.
CommandOutput usage_output();
// stderr = the usage text and "tarn chat: error: {error}\n", exit 2.
CommandOutput parse_error_output(std::string_view error);

}  // namespace tarnwick_core_tarn_client::handlers::chat
