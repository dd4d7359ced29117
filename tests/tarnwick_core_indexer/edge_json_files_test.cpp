/*
 * Exercises two readers of JSON sources: one walks a JSON-lines file object by object, the other
 * loads a whole file as a single object. Each test writes its input into its own temporary
 * directory, then compares the dumped objects, the warnings or the described error. The line
 * reader passes over lines that hold no object and goes on, while the whole-file reader turns such
 * content into an error.
 */
#include "tarnwick_core_indexer/edges/json_files.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/content/json_lines.h"

namespace tarnwick_core_indexer::edges {
namespace {

// Every object of a JSON-lines file, read one at a time.
std::expected<std::vector<Json>, EdgeError> read_all(const std::string& path, std::string_view rel,
                                                     std::vector<std::string>& warnings) {
  auto records = JsonlObjects::open(path, rel);
  if (!records) return std::unexpected(records.error());
  std::vector<Json> out;
  for (;;) {
    // A call ends in one of three ways: an error, an empty optional at the end of the file, or an
    // object.
    auto record = records->next(warnings);
    if (!record) return std::unexpected(record.error());
    if (!*record) return out;
    out.push_back(std::move(**record));
  }
}

TEST(JsonlObjects, KeepsOnlyObjectLines) {
  tarnwick_test::TempDir dir;
  // Blank lines, the array, the unclosed object and the bare string vanish without a warning. The
  // last line counts although no newline ends it.
  const std::string path =
      dir.write("a.jsonl", "{\"a\": 1}\r\n\r\n   \n[1, 2]\n{broken\n\"text\"\n {\"b\": 2, \"a\": 0} \r\n{\"c\": 3}");
  std::vector<std::string> warnings;
  const auto objects = read_all(path, "facets/w/events/a.jsonl", warnings);
  ASSERT_TRUE(objects.has_value());
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(objects->size(), 3u);
  EXPECT_EQ((*objects)[0].dump(), R"({"a":1})");
  EXPECT_EQ((*objects)[1].dump(), R"({"b":2,"a":0})");  // file order kept
  EXPECT_EQ((*objects)[2].dump(), R"({"c":3})");
}

TEST(JsonlObjects, ALineTooLongIsPassedOverWithOneWarningNamingTheJournalPath) {
  tarnwick_test::TempDir dir;
  // The opening part takes 7 bytes and the closing quote and brace 2, so the limit minus 9 letters
  // fills the line exactly.
  const std::string body = "{\"x\": \"" + std::string(content::kMaxJsonLineBytes - 9, 'a') + "\"}";
  ASSERT_EQ(body.size(), content::kMaxJsonLineBytes);
  // At the bound the line is kept, whether it ends in "\n" or "\r\n"; one byte more and it is not.
  const std::string path =
      dir.write("a.jsonl", "{\"a\": 1}\n" + body + "\r\n" + body + "\n" + body + " \r\n{\"b\": 2}\n");
  std::vector<std::string> warnings;
  const auto objects = read_all(path, "facets/w/events/a.jsonl", warnings);
  ASSERT_TRUE(objects.has_value());
  ASSERT_EQ(objects->size(), 4u);
  EXPECT_EQ((*objects)[3].dump(), R"({"b":2})");
  EXPECT_EQ(warnings, std::vector<std::string>{"line 4 of facets/w/events/a.jsonl skipped: longer than 16777216 bytes"});
}

TEST(JsonlObjects, MissingFile) {
  tarnwick_test::TempDir dir;
  const auto objects = JsonlObjects::open(dir / "none.jsonl", "none.jsonl");
  ASSERT_FALSE(objects.has_value());
  EXPECT_EQ(describe(objects.error()),
            "edge source read failed for " + (dir / "none.jsonl") + ": No such file or directory (os error 2)");
}

TEST(ReadJsonObjectFile, TypesAndParseErrors) {
  tarnwick_test::TempDir dir;
  // All of these parse as JSON, so the refusal comes from the type check, which tells 3 (int) from
  // 3.5 (float).
  const std::pair<const char*, const char*> not_objects[] = {
      {"null", "null"}, {"true", "bool"}, {"3", "int"}, {"3.5", "float"}, {"\"s\"", "string"}, {"[]", "array"},
  };
  for (const auto& [content, type] : not_objects) {
    const std::string path = dir.write("x.json", content);
    const auto value = read_json_object_file(path, "events");
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(describe(value.error()), std::string("events payload must be a JSON object, got ") + type);
  }
  const std::string broken = dir.write("broken.json", "{nope");
  const auto value = read_json_object_file(broken, "events");
  ASSERT_FALSE(value.has_value());
  // Only the start is compared, because the parser's own wording follows it.
  EXPECT_TRUE(describe(value.error()).starts_with("edge source JSON parse failed for " + broken + ": "));
  const std::string good = dir.write("good.json", R"({"z": 1, "a": 2})");
  EXPECT_EQ(read_json_object_file(good, "events")->dump(), R"({"z":1,"a":2})");
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
