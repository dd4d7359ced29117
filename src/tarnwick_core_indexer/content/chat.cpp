#include "tarnwick_core_indexer/content/chat.h"

#include <fmt/core.h>

#include <optional>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// `display_text` of a member, "" when it is missing; not trimmed.
std::string shown(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  return value == nullptr ? std::string() : display_text(*value);
}

std::optional<std::string> render_chat_event(const JsonValue& record) {
  const std::string* kind_member = string_member(record, "kind");
  const std::string kind = kind_member == nullptr ? std::string() : trimmed(*kind_member);
  if (kind == "chat_error") return fmt::format("*[chat trouble: {}]*", shown(record, "reason"));
  if (kind == "tarn_message") return speaker_line("Tarn", clean_text(member(record, "text")));
  if (kind == "owner_message") return speaker_line("Owner", clean_text(member(record, "text")));
  if (kind == "talent_spawned") return fmt::format("*[{} spawned: {}]*", shown(record, "name"), shown(record, "task"));
  if (kind == "talent_errored") {
    return fmt::format("*[{} errored: {}]*", shown(record, "name"), shown(record, "reason"));
  }
  if (kind == "talent_finished") {
    return fmt::format("*[{} finished: {}]*", shown(record, "name"), shown(record, "summary"));
  }
  if (kind == "tarn_chat_request") {
    std::string text = trimmed(fmt::format("[tarn] {}", clean_text(member(record, "summary"))));
    if (const std::string message = clean_text(member(record, "message")); !message.empty()) {
      text += "\n";
      text += message;
    }
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::string speaker_line(std::string_view label, std::string_view text) {
  return text.empty() ? fmt::format("**{}**", label) : fmt::format("**{}** {}", label, text);
}

ProducedChunks render_chat_events(std::span<const JsonValue> records) {
  ProducedChunks out{{}, {}, "chat"};
  for (const JsonValue& record : records) {
    if (auto text = render_chat_event(record)) out.chunks.push_back({std::move(*text)});
  }
  return out;
}

}  // namespace tarnwick_core_indexer::content
