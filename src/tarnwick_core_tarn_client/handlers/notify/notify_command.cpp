#include "tarnwick_core_tarn_client/handlers/notify/notify_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/classic_usage.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_notify_command_rs {
namespace {

constexpr std::string_view kSendFailed = "Failed to send notification (is vazevuzu running?)\n";

// The value options, in the order their members follow "message" in the event line.
enum class Text : std::size_t { Title, Icon, Action, Facet, App, Badge, Event, Count };

struct TextOption {
  std::string_view spelling;
  std::string_view key;  // the event line's member
  Text slot;
};

constexpr std::array<TextOption, 7> kTextOptions{{
    {"--title", "title", Text::Title},
    {"--icon", "icon", Text::Icon},
    {"--event", "event", Text::Event},
    {"--action", "action", Text::Action},
    {"--facet", "facet", Text::Facet},
    {"--app", "app", Text::App},
    {"--badge", "badge", Text::Badge},
}};

constexpr std::string_view kAutoDismiss = "--auto-dismiss";

struct Notification {
  std::vector<std::string> message;
  std::array<std::optional<std::string>, static_cast<std::size_t>(Text::Count)> texts{};
  std::optional<std::int64_t> auto_dismiss;
  bool no_dismiss = false;
  bool help = false;

  std::optional<std::string>& text(Text slot) { return texts[static_cast<std::size_t>(slot)]; }
  const std::optional<std::string>& text(Text slot) const { return texts[static_cast<std::size_t>(slot)]; }
};

// The value of `spelling` when `word` is "{spelling}={value}".
std::optional<std::string_view> joined_value(std::string_view word, std::string_view spelling) {
  if (word.size() <= spelling.size() || !word.starts_with(spelling) || word[spelling.size()] != '=') {
    return std::nullopt;
  }
  return word.substr(spelling.size() + 1);
}

std::optional<std::string> set_auto_dismiss(Notification& notification, std::string_view value) {
  const auto parsed = kit::parse_i64(value);
  if (!parsed) return fmt::format("argument {}: invalid int value: '{}'", kAutoDismiss, value);
  notification.auto_dismiss = *parsed;
  return std::nullopt;
}

// The words read left to right; the first error ends the scan and is the whole outcome.
[[nodiscard]] std::expected<Notification, std::string> scan(const std::vector<std::string>& words) {
  Notification notification;
  notification.text(Text::Event) = "show";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      notification.help = true;
      continue;
    }
    if (word == "-v" || word == "--verbose" || word == "-d" || word == "--debug") continue;
    if (word == "--") {
      notification.message.insert(notification.message.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  words.end());
      break;
    }
    if (word == "--no-dismiss") {
      notification.no_dismiss = true;
      continue;
    }
    bool matched = false;
    for (const TextOption& option : kTextOptions) {
      if (word == option.spelling) {
        if (i + 1 == words.size()) return std::unexpected(fmt::format("argument {}: expected one argument", word));
        notification.text(option.slot) = words[++i];
        matched = true;
      } else if (const auto value = joined_value(word, option.spelling)) {
        notification.text(option.slot) = std::string(*value);
        matched = true;
      }
      if (matched) break;
    }
    if (matched) continue;
    if (word == kAutoDismiss) {
      if (i + 1 == words.size()) return std::unexpected(fmt::format("argument {}: expected one argument", word));
      if (auto error = set_auto_dismiss(notification, words[++i])) return std::unexpected(std::move(*error));
      continue;
    }
    if (const auto value = joined_value(word, kAutoDismiss)) {
      if (auto error = set_auto_dismiss(notification, *value)) return std::unexpected(std::move(*error));
      continue;
    }
    if (word.starts_with('-')) return std::unexpected("unrecognized arguments: " + word);
    notification.message.push_back(word);
  }
  return notification;
}

void append_member(std::string& line, std::string_view key, std::string_view raw_value) {
  if (line.size() > 1) line.append(", ");
  line.append(ascii_json_string(key)).append(": ").append(raw_value);
}

// Written by hand, member by member, so the line is exactly the same whatever JSON library is
// at hand.
std::string event_line(const Notification& notification) {
  std::string line = "{";
  append_member(line, "tract", ascii_json_string("notification"));
  append_member(line, "event", ascii_json_string(*notification.text(Text::Event)));
  append_member(line, "message", ascii_json_string(fmt::format("{}", fmt::join(notification.message, " "))));
  for (const Text slot : {Text::Title, Text::Icon, Text::Action, Text::Facet, Text::App, Text::Badge}) {
    const auto& value = notification.text(slot);
    if (!value) continue;
    const auto option = std::find_if(kTextOptions.begin(), kTextOptions.end(),
                                     [slot](const TextOption& o) { return o.slot == slot; });
    append_member(line, option->key, ascii_json_string(*value));
  }
  if (notification.auto_dismiss) append_member(line, "autoDismiss", fmt::format("{}", *notification.auto_dismiss));
  if (notification.no_dismiss) append_member(line, "dismissible", "false");
  line.append("}\n");
  return line;
}

CommandOutput usage_error(std::string_view message) {
  return kit::classic_usage_error(kNotifyHelp, "tarn notify", message);
}

}  // namespace

std::string ascii_json_string(std::string_view text) {
  std::string ascii_escaped;
  ascii_escaped.reserve(text.size() + 2);
  for (const char ch : text) {
    switch (ch) {
      case '"': ascii_escaped.append("\\\""); break;
      case '\\': ascii_escaped.append("\\\\"); break;
      case '\b': ascii_escaped.append("\\b"); break;
      case '\f': ascii_escaped.append("\\f"); break;
      case '\n': ascii_escaped.append("\\n"); break;
      case '\r': ascii_escaped.append("\\r"); break;
      case '\t': ascii_escaped.append("\\t"); break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          ascii_escaped.append(fmt::format("\\u{:04x}", static_cast<unsigned char>(ch)));
        } else {
          ascii_escaped.push_back(ch);  // DEL and every UTF-8 byte; the latter are escaped next
        }
    }
  }
  return fmt::format("\"{}\"", escape_non_ascii(ascii_escaped));
}

CommandOutput notify(const CommandInvocation& invocation) {
  auto notification = scan(invocation.argv);
  if (!notification) return usage_error(notification.error());
  if (notification->help) return CommandOutput{.stdout_text = std::string(kNotifyHelp)};
  if (notification->message.empty()) return usage_error("the following arguments are required: message");
  if (invocation.notifications == nullptr || !invocation.notifications->send_line(event_line(*notification))) {
    return CommandOutput{.stderr_text = std::string(kSendFailed), .exit_code = 1};
  }
  return CommandOutput{.stderr_text = "Notification sent\n"};
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_notify_command_rs
