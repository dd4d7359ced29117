// Chat sessions (`<day>/chat/<session>/chat.jsonl`): one chunk per event of a known kind —
// messages of the owner and of Tarn, talent progress, chat trouble, requests for a chat.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// "**label** text", or "**label**" alone when the text is empty.
std::string speaker_line(std::string_view label, std::string_view text);

// The agent is always "chat".
ProducedChunks render_chat_events(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
