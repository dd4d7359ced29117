/*
 * Renders transcript lines as "**speaker:** text" and derives the agent from the import directory
 * in the path. Records that are no utterances give no chunk but still an agent; a file without
 * records gives neither.
 */
#include "tarnwick_core_indexer/content/transcript.h"

#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;
using namespace tarnwick_core_indexer::content;

// An utterance needs a start member, which may be null, and a text that is a non-empty string. A
// speaker that is missing or a number leaves the name empty, and the text keeps its blanks.
const RenderCase kCases[] = {
    {"utterances, skipped lines and untrimmed texts",
     "{\"start\":\"00:00\",\"speaker\":\"Ana\",\"text\":\"Olá\"}\n"
     "{\"speaker\":\"B\",\"text\":\"no start\"}\n"
     "{\"start\":null,\"text\":\"no speaker\"}\n"
     "{\"start\":1,\"speaker\":\"C\",\"text\":5}\n"
     "{\"start\":1,\"speaker\":\"D\",\"text\":\"\"}\n"
     "not json\n"
     "{\"start\":1,\"speaker\":7,\"text\":\" hi \"}\r\n",
     {"**Ana:** Olá", "**:** no speaker", "**:**  hi "}},
    {"records that are no utterances", "{\"title\":\"Chat\"}\n", {}},
};

// The directory says import.ChatGPT and the agent is expected in lower case.
TEST(Transcript, Renders) {
  tarnwick_test::expect_render_cases(5, "20250301/import.ChatGPT/abc/conversation_transcript.jsonl",
                                     "import.chatgpt", kCases);
}

TEST(Transcript, NoRecordsGiveNoAgent) {
  const auto produced =
      produce_chunks(IndexFamily::Transcripts, "20250301/import.claude/a/imported_audio.jsonl", "[1]\n\n");
  EXPECT_EQ(produced, ProducedChunks{});
}

// The first import directory decides, an empty source stays empty, and a path without one falls
// back to "ai_chat".
TEST(Transcript, ImportSourceOfPath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"20250301/import.ChatGPT/abc/conversation_transcript.jsonl", "chatgpt"},
      {"20250301/import.gemini/x/imported_audio.jsonl", "gemini"},
      {"import.claude/import.gemini/x.jsonl", "claude"},
      {"20250301/import./x.jsonl", ""},
      {"20250301/imports/x.jsonl", "ai_chat"},
      {"", "ai_chat"},
  };
  for (const auto& [path, source] : cases) EXPECT_EQ(import_source_of_path(path), source) << path;
}

}  // namespace
