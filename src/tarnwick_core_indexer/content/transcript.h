// Imported conversation transcripts and imported audio
// (`*/import.<source>/*/conversation_transcript.jsonl`, `.../imported_audio.jsonl`): one chunk
// per utterance, "**speaker:** text".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// The lower-cased rest of the first path component that begins with "import.", or "ai_chat"
// when no component does.
std::string import_source_of_path(std::string_view path);

// "import.<source>" of `import_source_of_path`.
std::string transcript_agent(std::string_view path);

// "**speaker:** text" of an utterance; nothing for a header or metadata line, which has no
// start, or a line without text.
std::optional<std::string> render_utterance(const JsonValue& record);

// No records at all: no chunks and no agent. Otherwise the agent is "import.<source>".
ProducedChunks render_transcript(std::span<const JsonValue> records, std::string_view path);

}  // namespace tarnwick_core_indexer::content
