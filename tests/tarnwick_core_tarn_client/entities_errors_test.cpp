// The entities group's error texts: every request error kind through its mapper, every reason
// code with and without detail and subject, the --json error rule, the merge error object and
// the attached-entity lookup's answers.
#include <gtest/gtest.h>

#include "support/command_output_printer.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/entities/entity_lookup.h"
#include "tarnwick_core_tarn_client/handlers/entities/merges.h"

namespace entities = tarnwick_core_tarn_client::handlers::entities;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;

namespace {

// The expected texts carry no line end, because err() adds it.
const std::string kNotRunning = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.";
const std::string kBusy = "I couldn't update that entity right now because it was busy. Try again in a moment.";
const std::string kNoIndex =
    "I couldn't read your connections because the index hasn't been built yet. Run `journal indexer "
    "--rebuild-edges` to build it.";

// Builds a server error the way a decoded reply would look: a code or detail that is given appears
// both in its own field and in the body, and one that is absent is left out of the body instead of
// being set to null.
ZudevoError message(std::optional<std::string> code, std::optional<std::string> detail) {
  JsonValue body = {{"error", "server says no"}};
  // The body takes its copies here because the return statement below moves both strings away. The
  // order of these two lines also fixes the member order that the --json test expects.
  if (code) body["reason_code"] = *code;
  if (detail) body["detail"] = *detail;
  return ZudevoError{ZudevoError::Message{.message = "server says no",
                                          .reason_code = std::move(code),
                                          .detail = std::move(detail),
                                          .body = std::move(body),
                                          .status = 400}};
}

// A failed command leaves stdout empty, puts one line on stderr and ends with 1.
CommandOutput err(std::string text) { return CommandOutput{"", text + "\n", 1}; }

TEST(EntitiesErrors, RequestErrorKinds) {
  // The transport and timeout rows carry technical text that must not reach the user, while an
  // unknown reason code falls back to the server's own message and ignores the detail "d".
  const std::pair<ZudevoError, std::string> cases[] = {
      {ZudevoError{ZudevoError::Transport{"error sending request for url: refused"}}, kNotRunning},
      {ZudevoError{ZudevoError::Timeout{"GET /x exceeded local zudevo timeout (connect=2s, read=20s, total=30s)"}},
       "The journal didn't answer in time."},
      {ZudevoError{ZudevoError::ReadResponse{200}}, "I couldn't read the journal response."},
      {ZudevoError{ZudevoError::UnreadableError{500}}, "The journal returned an unreadable error."},
      {message(std::nullopt, std::nullopt), "server says no"},
      {message("something_else", "d"), "server says no"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(error.describe());
    // A full subject is passed for each kind, yet none of these texts names it: the subject
    // matters just for particular reason codes.
    EXPECT_EQ(entities::map_entity_error(error, {.name = "Ann", .type = "Person"}), err(text));
  }
}

TEST(EntitiesErrors, ReasonCodes) {
  struct Case {
    std::string code;
    std::optional<std::string> detail;
    entities::Subject subject;
    std::string text;
  };
  const entities::Subject none;
  // The odd type 'Persn' turns up in the expected text, which shows that an invalid type is quoted
  // from the subject and not from the detail "bad".
  const entities::Subject ann{.name = "Ann", .type = "Persn"};
  // For blocked and not found, the name comes from the detail, then from the subject, then from
  // the plain word 'entity'. So "Bob" with subject Ann gives 'Bob', no detail gives 'Ann', and
  // neither gives 'entity'. An invalid type has no such last resort: without a subject type the
  // server's message is shown. The busy and index texts are fixed and ignore both inputs.
  const Case cases[] = {
      {"entity_busy", std::nullopt, none, kBusy},
      {"entity_busy", "Ann", ann, kBusy},
      {"entity_blocked", "Bob", ann, "Error: Entity 'Bob' is blocked."},
      {"entity_blocked", std::nullopt, ann, "Error: Entity 'Ann' is blocked."},
      {"entity_blocked", std::nullopt, none, "Error: Entity 'entity' is blocked."},
      {"entity_not_found", "Bob", none, "Error: Entity 'Bob' not found."},
      {"entity_not_found", std::nullopt, ann, "Error: Entity 'Ann' not found."},
      {"entity_not_found", std::nullopt, none, "Error: Entity 'entity' not found."},
      {"invalid_entity_type", "bad", ann, "Error: Invalid entity type 'Persn'."},
      {"invalid_entity_type", std::nullopt, {.name = "Ann"}, "server says no"},
      {"invalid_entity_type", std::nullopt, none, "server says no"},
      {"edge_index_unavailable", std::nullopt, none, kNoIndex},
      {"edge_index_unavailable", "x", ann, kNoIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.detail.value_or("(no detail)"));
    EXPECT_EQ(entities::map_entity_error(message(c.code, c.detail), c.subject), err(c.text));
  }
  // The four codes whose detail is the whole message.
  for (const std::string code :
       {"entity_alias_conflict", "invalid_request_value", "entity_already_exists", "entity_operation_failed"}) {
    SCOPED_TRACE(code);
    // The detail replaces the server's message and gains the "Error: " prefix. Without a detail,
    // the next check expects the server's message bare, even though a subject is at hand.
    EXPECT_EQ(entities::map_entity_error(message(code, "alias taken"), ann), err("Error: alias taken"));
    EXPECT_EQ(entities::map_entity_error(message(code, std::nullopt), ann), err("server says no"));
  }
}

TEST(EntitiesErrors, JsonErrorRule) {
  const ZudevoError server = message("entity_not_found", "Zoë");
  EXPECT_EQ(entities::json_error_output(server, false), err("Error: Entity 'Zoë' not found."));
  // With the flag set, the server's body is printed whole with two-space indentation and non-ASCII
  // letters left as they are. It still goes to stderr with exit code 1.
  EXPECT_EQ(entities::json_error_output(server, true),
            (CommandOutput{"",
                           "{\n  \"error\": \"server says no\",\n  \"reason_code\": \"entity_not_found\",\n  \"detail\": "
                           "\"Zoë\"\n}\n",
                           1}));
  // A transport error has no server body to print, so both flag values must give the same plain
  // sentence.
  const ZudevoError transport{ZudevoError::Transport{"refused"}};
  EXPECT_EQ(entities::json_error_output(transport, true), err(kNotRunning));
  EXPECT_EQ(entities::json_error_output(transport, false), err(kNotRunning));
}

TEST(EntitiesErrors, MergeErrorObject) {
  // Unlike map_entity_error, the merge text keeps the technical wording of transport and timeout
  // errors. For a server error it takes the detail first and the message second, with no "Error: "
  // prefix and no regard for the reason code.
  const std::pair<ZudevoError, std::string> cases[] = {
      {ZudevoError{ZudevoError::Transport{"error sending request: refused"}}, "error sending request: refused"},
      {ZudevoError{ZudevoError::Timeout{"POST /app/entities/api/merge exceeded local zudevo timeout (x)"}},
       "POST /app/entities/api/merge exceeded local zudevo timeout (x)"},
      {ZudevoError{ZudevoError::ReadResponse{200}}, "I couldn't read the journal response."},
      {ZudevoError{ZudevoError::UnreadableError{502}}, "The journal returned an unreadable error."},
      {message("entity_not_found", "no such slug"), "no such slug"},
      {message("entity_not_found", std::nullopt), "server says no"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(error.describe());
    EXPECT_EQ(entities::merge_error_text(error), text);
  }
  // The output is a new object with a single error member, not the server's body. The quotes
  // inside the detail must be escaped to keep it valid JSON.
  EXPECT_EQ(entities::merge_error_output(message(std::nullopt, "Zoë \"x\"")),
            (CommandOutput{"", "{\n  \"error\": \"Zoë \\\"x\\\"\"\n}\n", 1}));
}

TEST(EntitiesErrors, AttachedEntity) {
  struct Case {
    std::string resolution;
    std::string stderr_text;  // empty: the entity record comes back
  };
  // A resolved object wins even when blocked is true, but a resolved string does not count. Next
  // comes blocked, where 1 is taken as true and 0 as false; a blocked_name that is not a string
  // gives way to the name looked up. Last come the first three candidates: A1, one without a name
  // and the number 3 give "A1, , 3", and A4 and A5 are dropped. An empty or non-array candidates
  // member leads to the facet message.
  const Case cases[] = {
      {R"({"resolved": {"name": "Ann"}, "blocked": true})", ""},
      {R"({"resolved": null, "blocked": true, "blocked_name": "Ann B", "candidates": [{"name": "x"}]})",
       "Error: Entity 'Ann B' is blocked."},
      {R"({"resolved": "Ann", "blocked": 1, "blocked_name": 5})", "Error: Entity 'ann' is blocked."},
      {R"({"blocked": false, "candidates": [{"name": "A1"}, {"id": 2}, {"name": 3}, {"name": "A4"}, {"name": "A5"}]})",
       "Error: Entity 'ann' not found. Did you mean: A1, , 3"},
      {R"({"blocked": 0, "candidates": []})", "Error: Entity 'ann' not found in facet 'work'."},
      {R"({"candidates": {"name": "A"}})", "Error: Entity 'ann' not found in facet 'work'."},
      {R"({})", "Error: Entity 'ann' not found in facet 'work'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    auto result = entities::attached_entity(JsonValue::parse(c.resolution), "work", "ann");
    if (c.stderr_text.empty()) {
      // The assertion ends the test here if no record came back, since the next line dereferences
      // the result.
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ((*result)["name"], "Ann");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), err(c.stderr_text));
    }
  }
}

}  // namespace
