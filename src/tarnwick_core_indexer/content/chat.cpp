/*
 * Maps each chat record to a short Markdown text chosen by its kind: messages get a bold speaker
 * label, talent progress and errors an italic bracketed note, and chat requests a tagged summary.
 * render_chat_events walks the records in order and drops those for which render_chat_event
 * returns nothing.
 */
#include "tarnwick_core_indexer/content/chat.h"

#include <fmt/core.h>

#include <optional>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

std::optional<std::string> render_chat_event(const JsonValue& record) {
  const std::string* kind_member = string_member(record, "kind");
  // A missing kind becomes an empty string, which matches none of the cases below and so yields no
  // chunk.
  const std::string kind = kind_member == nullptr ? std::string() : trimmed(*kind_member);
  if (kind == "chat_error") return fmt::format("*[chat trouble: {}]*", display_member(record, "reason"));
  // A message without text still gives a chunk, the bold label alone, because speaker_line always
  // returns a string.
  if (kind == "tarn_message") return speaker_line("Tarn", clean_member(record, "text"));
  if (kind == "owner_message") return speaker_line("Owner", clean_member(record, "text"));
  if (kind == "talent_spawned") {
    return fmt::format("*[{} spawned: {}]*", display_member(record, "name"), display_member(record, "task"));
  }
  if (kind == "talent_errored") {
    return fmt::format("*[{} errored: {}]*", display_member(record, "name"), display_member(record, "reason"));
  }
  if (kind == "talent_finished") {
    return fmt::format("*[{} finished: {}]*", display_member(record, "name"), display_member(record, "summary"));
  }
  if (kind == "tarn_chat_request") {
    // Trimming the whole string removes the space left by an empty summary, giving "[tarn]"; a
    // non-empty message then follows on its own line.
    std::string text = trimmed(fmt::format("[tarn] {}", clean_member(record, "summary")));
    if (const std::string message = clean_member(record, "message"); !message.empty()) {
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
