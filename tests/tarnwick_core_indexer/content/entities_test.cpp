/*
 * Checks the chunk rendered for an entity record, and the agent name that entity_agent derives
 * from the path of the file.
 */
#include "tarnwick_core_indexer/content/entities.h"

#include "tarnwick_core_indexer/content/render_cases.h"

namespace {

using tarnwick_test::RenderCase;
using namespace tarnwick_core_indexer::content;

// A missing type reads "Unknown", but a null one is empty. Members without a fixed place become
// lines titled from their key, so "role_title" gives "Role Title", while members such as "id" and
// "attached_at" are left out. An empty tag keeps its place in the list, which gives "team, , 1".
const RenderCase kCases[] = {
    {"empty record", "{}", {"### Unknown: Unnamed\n\n*(No description available)*\n\n"}},
    {"every kind of member",
     R"json({"id":"ana","type":"Person","name":"Ana Souza","description":"Designer","tags":["team","",1],"aka":["Aninha"],"role_title":"Lead","projects":["a",2.0],"email":null,"active":false,"last_seen":"x","attached_at":1,"updated_at":2,"detached":true})json",
     {"### Person: Ana Souza\n\nDesigner\n\n**Tags:** team, , 1\n**Also known as:** Aninha\n**Role Title:** Lead\n"
      "**Projects:** a, 2.0\n**Email:** \n**Active:** false\n"}},
    {"null type, tags that are text, empty tags",
     "{\"type\":null,\"tags\":\"x\"}\n{\"name\":\"Zoë\",\"tags\":[],\"description\":\"\"}\n",
     {"### : Unnamed\n\n*(No description available)*\n\n", "### Unknown: Zoë\n\n*(No description available)*\n\n"}},
    {"object description and member", R"json({"description":{"k":[1]},"meta":{"a":"b"}})json",
     {"### Unknown: Unnamed\n\n{\"k\":[1]}\n\n**Meta:** {\"a\":\"b\"}\n"}},
};

TEST(Entities, Render) {
  tarnwick_test::expect_render_cases(9, "facets/work/entities/20250301.jsonl", "entity:detected", kCases);
}

TEST(Entities, AgentFromTheFileName) {
  // Only a name made of digits up to its last dot means "entity:detected". "123.a.jsonl" shows why
  // the last dot matters, since cutting at the first would leave "123". Backslashes separate
  // folders as slashes do, and an empty name is attached.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"facets/w/entities/20250301.jsonl", "entity:detected"},
      {"facets/w/entities/people.jsonl", "entity:attached"},
      {"facets/w/entities/2025.0301.jsonl", "entity:attached"},
      {"facets/w/entities/.jsonl", "entity:attached"},
      {"facets\\w\\entities\\123", "entity:detected"},
      {"123.a.jsonl", "entity:attached"},
      {"", "entity:attached"},
  };
  for (const auto& [path, agent] : cases) EXPECT_EQ(entity_agent(path), agent) << path;
}

}  // namespace
