// Imported conversation transcripts and imported audio
// (`*/import.<source>/*/conversation_transcript.jsonl`, `.../imported_audio.jsonl`): one chunk
// per utterance, "**speaker:** text".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// The lower-cased rest of the first path component that begins with "import.", or "ai_chat"
// when no component does.
std::string import_source_of_path(std::string_view path);

// "import.<source>" of `import_source_of_path`.
std::string transcript_agent(std::string_view path);

// "**speaker:** text" of an utterance; nothing for a header or metadata line, which has no
// start, or a line without text.
std::optional<std::string> render_utterance(const JsonValue& record);

}  // namespace tarnwick_core_indexer::content
