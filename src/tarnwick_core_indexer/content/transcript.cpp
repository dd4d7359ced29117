/*
 * Names the agent of an imported transcript from its path and renders its utterances one record at
 * a time. The agent depends on the path alone, and each record is rendered without regard to the
 * others, so no state is kept between calls.
 */
#include "tarnwick_core_indexer/content/transcript.h"

#include <fmt/core.h>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_indexer::content {

std::string import_source_of_path(std::string_view path) {
  constexpr std::string_view kPrefix = "import.";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string_view component =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The first match wins and the remaining components are not looked at:
    // "day/import.Foo/x.jsonl" gives "foo". The prefix must open the component, so "my-import.foo"
    // does not match.
    if (component.starts_with(kPrefix)) return tarnwick_core_text::lower_case_text(component.substr(kPrefix.size()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return "ai_chat";
}

std::string transcript_agent(std::string_view path) { return fmt::format("import.{}", import_source_of_path(path)); }

std::optional<std::string> render_utterance(const JsonValue& record) {
  // An utterance is a line with a start; header and metadata lines carry none.
  if (member(record, "start") == nullptr) return std::nullopt;
  const std::string* text = string_member(record, "text");
  // Only an empty string is refused; the text is not trimmed, so blanks are kept as written.
  if (text == nullptr || text->empty()) return std::nullopt;
  const std::string* speaker = string_member(record, "speaker");
  // A missing speaker, or one that is not a string, keeps the line in the same form: "**:**
  // hello".
  return fmt::format("**{}:** {}", speaker == nullptr ? std::string() : *speaker, *text);
}

}  // namespace tarnwick_core_indexer::content
