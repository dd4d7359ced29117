/*
 * Reads the command's words, builds one event line from them and passes it to the invocation's
 * notification sink. Wrong usage, a help request and missing words are answered before the sink is
 * touched. event_line does the building and leaves all separators to append_member, so members
 * appear in the order of its calls.
 */
#include "tarnwick_core_tarn_client/handlers/notify/notify_command.h"

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/classic_args.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::handlers::notify {
namespace {

constexpr std::string_view kSendFailed = "Failed to send notification (is vazevuzu running?)\n";

// The options that follow "message" in the event line, in that order, each under its name.
constexpr std::array kEventLineOptions{parameters::notify::title, parameters::notify::icon, parameters::notify::action,
                                       parameters::notify::facet, parameters::notify::app,  parameters::notify::badge};

void append_member(std::string& line, std::string_view key, std::string_view raw_value) {
  // The line starts as a single brace, so a size of 1 means no member has been written and no
  // comma is due.
  if (line.size() > 1) line.append(", ");
  // The value goes in as it stands. Strings must therefore arrive already quoted, while numbers
  // and false are passed bare.
  line.append(ascii_json_string(key)).append(": ").append(raw_value);
}

// Written member by member, keys and strings quoted by the one pure-ASCII JSON string writer,
// so the line is exactly the same whatever JSON library is at hand.
std::string event_line(const kit::Args<parameters::notify>& args) {
  std::string line = "{";
  append_member(line, "tract", ascii_json_string("notification"));
  append_member(line, "event", ascii_json_string(args.value_or_default(parameters::notify::event).value_or("")));
  append_member(line, "message",
                ascii_json_string(fmt::format("{}", fmt::join(args.words_from(parameters::notify::message), " "))));
  for (const auto option : kEventLineOptions) {
    // Dropping the first two characters turns a long name such as --title into the key title. An
    // option that was not given adds no member.
    if (const auto value = args.value(option)) append_member(line, option.long_name().substr(2), ascii_json_string(*value));
  }
  if (const auto auto_dismiss = args.value(parameters::notify::auto_dismiss)) {
    append_member(line, "autoDismiss", fmt::format("{}", kit::parse_i64(*auto_dismiss).value_or(0)));  // checked when read
  }
  if (args.flag(parameters::notify::no_dismiss)) append_member(line, "dismissible", "false");
  line.append("}\n");
  return line;
}

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(classic_texts::notify.help, "tarn notify", message);
}

}  // namespace

CommandOutput notify(const CommandInvocation& invocation) {
  auto words = kit::read_classic_args<parameters::notify>(invocation);
  if (!words) return usage_error(words.error());
  // Help is tested before missing words, so asking for help works without a message.
  if (words->help) return CommandOutput{.stdout_text = std::string(classic_texts::notify.help)};
  if (words->missing) return usage_error(*words->missing);
  // An absent sink and a line the sink did not accept give the same failure text and exit code 1.
  if (invocation.notifications == nullptr || !invocation.notifications->send_line(event_line(words->args))) {
    return CommandOutput{.stderr_text = std::string(kSendFailed), .exit_code = 1};
  }
  // The confirmation goes to stderr, which leaves stdout empty.
  return CommandOutput{.stderr_text = "Notification sent\n"};
}

}  // namespace tarnwick_core_tarn_client::handlers::notify
