#include "tarnwick_core_indexer/edges/json_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/content/json_lines.h"

namespace tarnwick_core_indexer::edges {
namespace {

TEST(ReadJsonlObjects, KeepsOnlyObjectLines) {
  tarnwick_test::TempDir dir;
  const std::string path =
      dir.write("a.jsonl", "{\"a\": 1}\r\n\r\n   \n[1, 2]\n{broken\n\"text\"\n {\"b\": 2, \"a\": 0} \r\n{\"c\": 3}");
  std::vector<std::string> warnings;
  const auto objects = read_jsonl_objects(path, warnings);
  ASSERT_TRUE(objects.has_value());
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(objects->size(), 3u);
  EXPECT_EQ((*objects)[0].dump(), R"({"a":1})");
  EXPECT_EQ((*objects)[1].dump(), R"({"b":2,"a":0})");  // file order kept
  EXPECT_EQ((*objects)[2].dump(), R"({"c":3})");
}

TEST(ReadJsonlObjects, ALineTooLongIsPassedOverWithOneWarning) {
  tarnwick_test::TempDir dir;
  const std::string long_line = "{\"x\": \"" + std::string(content::kMaxJsonLineBytes, 'a') + "\"}";
  const std::string path = dir.write("a.jsonl", "{\"a\": 1}\n" + long_line + "\n{\"b\": 2}\n");
  std::vector<std::string> warnings;
  const auto objects = read_jsonl_objects(path, warnings);
  ASSERT_TRUE(objects.has_value());
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[1].dump(), R"({"b":2})");
  EXPECT_EQ(warnings, std::vector<std::string>{"line 2 of " + path + " skipped: longer than 16777216 bytes"});
}

TEST(ReadJsonlObjects, MissingFile) {
  tarnwick_test::TempDir dir;
  std::vector<std::string> warnings;
  const auto objects = read_jsonl_objects(dir / "none.jsonl", warnings);
  ASSERT_FALSE(objects.has_value());
  EXPECT_EQ(describe(objects.error()),
            "edge source read failed for " + (dir / "none.jsonl") + ": No such file or directory (os error 2)");
}

TEST(ReadJsonObjectFile, TypesAndParseErrors) {
  tarnwick_test::TempDir dir;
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
  EXPECT_TRUE(describe(value.error()).starts_with("edge source JSON parse failed for " + broken + ": "));
  const std::string good = dir.write("good.json", R"({"z": 1, "a": 2})");
  EXPECT_EQ(read_json_object_file(good, "events")->dump(), R"({"z":1,"a":2})");
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
