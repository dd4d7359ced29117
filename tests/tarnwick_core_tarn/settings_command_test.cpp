// `tarn call settings …` end to end: the real binary against the fake journal server, every
// request checked byte for byte and the outputs compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/closed_port.h"
#include "support/fake_journal_server.h"
#include "tarnwick_core_tarn/command_table_run.h"

namespace {

using tarnwick_tarn_test::table_run::CallCase;
using tarnwick_tarn_test::table_run::expect_call;
using tarnwick_tarn_test::table_run::pretty;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Read with GET and changed with POST; the identity, keys, processing and transcription commands
// send their changes here with a "section" field.
const std::string kConfig = "/app/settings/api/config";
const std::string kObserve = "/app/settings/api/observe";
const std::string kTranscribe = "/app/settings/api/transcribe";

// Gives a request body without whitespace. Json is the ordered variant, so keys keep the order
// written in the test, which matters because bodies are compared as text.
std::string compact(const Json& value) { return value.dump(); }

// Holds a non-ASCII name, a token and an unrelated env entry, so a summary that printed raw env
// values would fail the comparison.
const Json kFullConfig = {
    {"identity", {{"name", "Zo\xC3\xAB"}, {"email_addresses", {"a@x.org"}}}},
    {"transcribe", {{"backend", "whisper"}}},
    {"observe", {{"tmux", {{"enabled", true}}}}},
    {"env", {{"PLAUD_ACCESS_TOKEN", "secret-token"}, {"OTHER", "x"}}},
};

const std::string kFullSummary =
    "{\n"
    "  \"identity\": {\n"
    "    \"name\": \"Zo\\u00eb\",\n"
    "    \"email_addresses\": [\n"
    "      \"a@x.org\"\n"
    "    ]\n"
    "  },\n"
    "  \"transcribe\": {\n"
    "    \"backend\": \"whisper\"\n"
    "  },\n"
    "  \"observe\": {\n"
    "    \"tmux\": {\n"
    "      \"enabled\": true\n"
    "    }\n"
    "  },\n"
    "  \"keys\": {\n"
    "    \"PLAUD_ACCESS_TOKEN\": true\n"
    "  }\n"
    "}\n";

std::vector<tarnwick_tarn_test::table_run::SentRequest> get_config() { return {{"GET", kConfig, ""}}; }

TEST(SettingsCommand, SummaryAndKeyStatus) {
  // The summary expected both for an empty configuration and for sections of the wrong type: "x",
  // [1] and "y" are each treated as missing.
  const Json empty_summary = {
      {"identity", Json::object()}, {"transcribe", Json::object()}, {"observe", Json::object()},
      {"keys", {{"PLAUD_ACCESS_TOKEN", false}}}};
  // A case lists the command words, the scripted replies, the requests expected in order and the
  // standard output; failing cases add the standard error text and the exit code. The show
  // commands ignore unknown options such as --bogus.
  const CallCase cases[] = {
      {{"settings", "show"}, {{"GET", kConfig, Reply::json(200, kFullConfig)}}, get_config(), kFullSummary},
      {{"settings", "show", "--json", "--bogus", "x"}, {{"GET", kConfig, Reply::json(200, kFullConfig)}}, get_config(),
       kFullSummary},
      {{"settings", "show"}, {{"GET", kConfig, Reply::json(200, Json::object())}}, get_config(), pretty(empty_summary)},
      {{"settings", "show"},
       {{"GET", kConfig, Reply::json(200, {{"identity", "x"}, {"observe", {1}}, {"env", "y"}})}},
       get_config(),
       pretty(empty_summary)},
      {{"settings", "identity", "show"}, {{"GET", kConfig, Reply::json(200, Json::object())}}, get_config(), "{}\n"},
      {{"settings", "identity", "show", "--x"}, {{"GET", kConfig, Reply::json(200, kFullConfig)}}, get_config(),
       pretty(kFullConfig["identity"])},
  };
  for (const CallCase& c : cases) expect_call(c);

  // The skeleton's truthiness: a floating-point zero counts as set.
  const std::pair<Json, bool> tokens[] = {{"", false}, {0, false}, {0.0, true}, {"t", true}, {nullptr, false},
                                          {Json::array(), false}, {false, false}, {1, true}};
  // The value goes in as the token and comes back as a boolean. Integer 0, null, false, the empty
  // string and the empty array print false; 1, "t" and 0.0 print true.
  for (const auto& [token, set] : tokens) {
    expect_call({{"settings", "keys", "show", "--anything"},
                 {{"GET", kConfig, Reply::json(200, {{"env", {{"PLAUD_ACCESS_TOKEN", token}}}})}},
                 get_config(),
                 pretty({{"PLAUD_ACCESS_TOKEN", set}})});
  }
}

// identity set: the current identity is read first, then the patch is sent.
TEST(SettingsCommand, IdentitySet) {
  const Json current = {{"identity", {{"email_addresses", {"a@x.org", "b@x.org"}}, {"aliases", {"Al"}}}}};
  // The printed identity is taken from the reply to the POST, not from the patch, so {"name":
  // "Ada"} is expected whatever options were sent.
  const Json updated = {{"config", {{"identity", {{"name", "Ada"}}}}}};
  const std::string printed = pretty({{"name", "Ada"}});
  struct Case {
    // Without options the command still posts an empty patch. An option value may be empty
    // (--name=) or begin with a dash (--bio -x).
    std::vector<std::string> options;
    Json current;
    // The expected patch. Fields have a fixed order whatever the command line's: --timezone is
    // typed before --bio but sent after it. Email and alias lists are sent whole, which is why the
    // current identity has to be read first. Pronouns are parsed as JSON, so a plain string needs
    // its own quotes and an object is accepted.
    Json data;
  };
  const Case cases[] = {
      {{}, current, Json::object()},
      {{"--name=", "--timezone", "Europe/Berlin", "--bio", "-x", "--preferred", "A"},
       current,
       {{"name", ""}, {"preferred", "A"}, {"bio", "-x"}, {"timezone", "Europe/Berlin"}}},
      {{"--add-email", "a@x.org"}, current, {{"email_addresses", {"a@x.org", "b@x.org"}}}},
      {{"--add-email", "A@x.org"}, current, {{"email_addresses", {"a@x.org", "b@x.org", "A@x.org"}}}},
      {{"--add-email", "c@x.org", "--add-email", "d@x.org"}, current,
       {{"email_addresses", {"a@x.org", "b@x.org", "d@x.org"}}}},
      {{"--add-email", "c@x.org", "--remove-email", "c@x.org"}, current, {{"email_addresses", {"a@x.org", "b@x.org"}}}},
      {{"--remove-email", "a@x.org", "--add-alias", "Bo", "--remove-alias", "Al"},
       current,
       {{"email_addresses", {"b@x.org"}}, {"aliases", {"Bo"}}}},
      {{"--pronouns", "\"she/her\""}, current, {{"pronouns", "she/her"}}},
      {{"--pronouns", " {\"subject\": \"she\"} "}, current, {{"pronouns", {{"subject", "she"}}}}},
      {{"--add-email", "c@x.org"}, {{"identity", {{"email_addresses", "a@x.org"}}}}, {{"email_addresses", {"c@x.org"}}}},
      {{"--remove-email", "z"},
       {{"identity", {{"email_addresses", {1, "a@x.org", nullptr, "b@x.org", "a@x.org"}}}}},
       {{"email_addresses", {"a@x.org", "b@x.org", "a@x.org"}}}},
      {{"--remove-email", "a@x.org"},
       {{"identity", {{"email_addresses", {"a@x.org", "b@x.org", "a@x.org"}}}}},
       {{"email_addresses", {"b@x.org"}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"settings", "identity", "set"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // The expected requests fix the order: the read, then exactly one change.
    expect_call({words,
                 {{"GET", kConfig, Reply::json(200, c.current)}, {"POST", kConfig, Reply::json(200, updated)}},
                 {{"GET", kConfig, ""}, {"POST", kConfig, compact({{"section", "identity"}, {"data", c.data}})}},
                 printed});
  }

  // A reply without the updated identity prints {}.
  expect_call({{"settings", "identity", "set"},
               {{"GET", kConfig, Reply::json(200, Json::object())}, {"POST", kConfig, Reply::json(200, {{"ok", 1}})}},
               {{"GET", kConfig, ""}, {"POST", kConfig, R"({"section":"identity","data":{}})"}},
               "{}\n"});
  // Text that is not one JSON document is refused after the read, before any change.
  for (const std::string pronouns : {"she/her", "\"a\" \"b\"", ""}) {
    // Three kinds of refusal: she/her without JSON quotes, two documents in one value, and empty
    // text. The expected requests stop at the GET, so the stored identity is untouched.
    expect_call({{"settings", "identity", "set", "--pronouns", pronouns},
                 {{"GET", kConfig, Reply::json(200, current)}},
                 {{"GET", kConfig, ""}},
                 "",
                 "Invalid JSON in pronouns\n",
                 1});
  }
}

TEST(SettingsCommand, Keys) {
  // The value contains "=" and must arrive whole, not split at that sign.
  const std::string env_body = R"({"section":"env","key":"PLAUD_ACCESS_TOKEN","value":"s3cret=x"})";
  // After set, the validation shown is this key's entry in the reply, or null if there is none.
  // Clear posts an empty value and reports cleared even if the reply still carries the old text.
  // Validate is a GET, and --cache-result turns it into a POST; a key_validation that is not an
  // object prints as {}. Among the refusals, a missing VALUE is reported before the name is
  // checked, as NOT_A_KEY shows, names are case-sensitive, and a value such as -v is taken for an
  // option.
  const CallCase cases[] = {
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", "s3cret=x", "extra"},
       {{"POST", kConfig, Reply::json(200, {{"key_validation", {{"plaud", {{"ok", true}}}}}})}},
       {{"POST", kConfig, env_body}},
       pretty({{"env_var", "PLAUD_ACCESS_TOKEN"}, {"set", true}, {"validation", {{"ok", true}}}})},
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", "s3cret=x"},
       {{"POST", kConfig, Reply::json(200, {{"key_validation", {{"other", 1}}}})}},
       {{"POST", kConfig, env_body}},
       pretty({{"env_var", "PLAUD_ACCESS_TOKEN"}, {"set", true}, {"validation", nullptr}})},
      {{"settings", "keys", "clear", "PLAUD_ACCESS_TOKEN", "extra"},
       {{"POST", kConfig, Reply::json(200, {{"config", {{"env", {{"PLAUD_ACCESS_TOKEN", "old"}}}}}})}},
       {{"POST", kConfig, R"({"section":"env","key":"PLAUD_ACCESS_TOKEN","value":""})"}},
       pretty({{"env_var", "PLAUD_ACCESS_TOKEN"}, {"cleared", true}})},
      {{"settings", "keys", "validate"},
       {{"GET", "/app/settings/api/validate-keys", Reply::json(200, {{"key_validation", {{"plaud", "ok"}}}})}},
       {{"GET", "/app/settings/api/validate-keys", ""}},
       pretty({{"key_validation", {{"plaud", "ok"}}}})},
      {{"settings", "keys", "validate", "--cache-result"},
       {{"POST", "/app/settings/api/validate-keys", Reply::json(200, {{"key_validation", "odd"}})}},
       {{"POST", "/app/settings/api/validate-keys", ""}},
       pretty({{"key_validation", Json::object()}})},
      // Refusals before any request, in their order of checks.
      {{"settings", "keys", "set"}, {}, {}, "", "Error: missing argument ENV_VAR\n", 1},
      {{"settings", "keys", "set", "NOT_A_KEY"}, {}, {}, "", "Error: missing argument VALUE\n", 1},
      {{"settings", "keys", "set", "plaud_access_token", "v"}, {}, {}, "",
       "Invalid env var: plaud_access_token. Must be one of: PLAUD_ACCESS_TOKEN\n", 1},
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", "-v"}, {}, {}, "", "Error: unknown option -v.\n", 1},
      {{"settings", "keys", "clear"}, {}, {}, "", "Error: missing argument ENV_VAR\n", 1},
      {{"settings", "keys", "clear", "OPENAI_API_KEY"}, {}, {}, "",
       "Invalid env var: OPENAI_API_KEY. Must be one of: PLAUD_ACCESS_TOKEN\n", 1},
      {{"settings", "keys", "validate", "--no-cache-result"}, {}, {}, "", "Error: unknown option --no-cache-result.\n",
       1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(SettingsCommand, ObserverCaptureInterval) {
  // No "defaults" here, so the limits fall back to 1 and 60.
  const Json no_bounds = {{"tmux", {{"capture_interval", 5}}}};
  // Both limits are inclusive: 5 and 10 are accepted, 4 and 11 refused.
  const Json bounds = {{"defaults", {{"tmux", {{"capture_interval_min", 5}, {"capture_interval_max", 10}}}}}};
  // The interval 7 matches none of the values sent, which shows that the printed settings come
  // from the POST reply.
  const Json reply = {{"tmux", {{"capture_interval", 7}, {"enabled", false}}}};
  struct Case {
    std::vector<std::string> options;
    Json current;
    std::string patch;  // the body sent, or empty when the change is refused
    std::string err = "";
  };
  const std::string range_1_60 = "tmux.capture_interval must be an integer between 1 and 60\n";
  const std::string range_5_10 = "tmux.capture_interval must be an integer between 5 and 10\n";
  const std::string not_integer = "Error: option --capture-interval requires an integer.\n";
  // A leading plus is accepted and sent as 5, but a trailing unit, a leading space, a lone dash
  // and a number too large for 64 bits are all reported as not an integer. Of --enabled and
  // --no-enabled the later one wins. The limits must be JSON integers: 5.0 and "10" are both
  // ignored, so 61 is judged against 60.
  const Case cases[] = {
      {{}, no_bounds, R"({"tmux":{}})"},
      {{"--capture-interval", "60"}, no_bounds, R"({"tmux":{"capture_interval":60}})"},
      {{"--capture-interval", "+5"}, no_bounds, R"({"tmux":{"capture_interval":5}})"},
      {{"--capture-interval=1", "--no-enabled"}, no_bounds, R"({"tmux":{"capture_interval":1,"enabled":false}})"},
      {{"--enabled", "--no-enabled"}, no_bounds, R"({"tmux":{"enabled":false}})"},
      {{"--no-enabled", "--enabled"}, no_bounds, R"({"tmux":{"enabled":true}})"},
      {{"--capture-interval", "0"}, no_bounds, "", range_1_60},
      {{"--capture-interval", "61"}, no_bounds, "", range_1_60},
      {{"--capture-interval", "5s"}, no_bounds, "", not_integer},
      {{"--capture-interval", " 5"}, no_bounds, "", not_integer},
      {{"--capture-interval", "-"}, no_bounds, "", not_integer},
      {{"--capture-interval", "99999999999999999999"}, no_bounds, "", not_integer},
      {{"--capture-interval", "4"}, bounds, "", range_5_10},
      {{"--capture-interval", "5"}, bounds, R"({"tmux":{"capture_interval":5}})"},
      {{"--capture-interval", "10"}, bounds, R"({"tmux":{"capture_interval":10}})"},
      {{"--capture-interval", "11"}, bounds, "", range_5_10},
      // Bounds that are not integers fall back to 1 and 60.
      {{"--capture-interval", "61"},
       {{"defaults", {{"tmux", {{"capture_interval_min", 5.0}, {"capture_interval_max", "10"}}}}}},
       "",
       range_1_60},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"settings", "observer", "set"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // The current settings are fetched in every row, even those refused for a value that is not an
    // integer, so that refusal comes after the read.
    std::vector<tarnwick_tarn_test::table_run::SentRequest> sent = {{"GET", kObserve, ""}};
    if (!c.patch.empty()) sent.push_back({"POST", kObserve, c.patch});
    // A POST reply is scripted for refused rows too, so an unwanted change would be answered and
    // then show up as an extra request.
    expect_call({words,
                 {{"GET", kObserve, Reply::json(200, c.current)}, {"POST", kObserve, Reply::json(200, reply)}},
                 sent,
                 c.patch.empty() ? "" : pretty(reply["tmux"]),
                 c.err,
                 c.err.empty() ? 0 : 1});
  }
  // A missing option value is caught while the words are parsed, before any request, unlike the
  // bad values above.
  expect_call({{"settings", "observer", "set", "--capture-interval"}, {}, {}, "",
               "Error: option --capture-interval requires an argument.\n", 1});
  expect_call({{"settings", "observer", "show", "x"},
               {{"GET", kObserve, Reply::json(200, bounds)}},
               {{"GET", kObserve, ""}},
               pretty(bounds)});
}

TEST(SettingsCommand, Processing) {
  const Json reply = {{"config", {{"processing", {{"mode", "deferred"}}}}}};
  struct Case {
    std::vector<std::string> options;
    // The JSON text of the "data" member, spliced into the full body below.
    std::string data;
  };
  // The patch holds just the settings named on the command line, nested under "gate" where they
  // belong. The last of a repeated option wins: --mode x is replaced by deferred, and
  // --no-time-window overrides --time-window. An empty --mode= still counts as given and is sent
  // as an empty string.
  const Case cases[] = {
      {{"--window-start", "22:00"}, R"({"gate":{"time_window":{"start":"22:00"}}})"},
      {{"--no-display-powersave"}, R"({"gate":{"display_powersave":{"enabled":false}}})"},
      {{"--mode", "x", "--mode=deferred", "--window-end", "06:00", "--time-window", "--no-time-window",
        "--display-powersave"},
       R"({"mode":"deferred","gate":{"time_window":{"end":"06:00","enabled":false},"display_powersave":{"enabled":true}}})"},
      {{"--mode="}, R"({"mode":""})"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"settings", "processing", "set"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // The change is posted directly, with no read beforehand, because the patch does not depend on
    // current values.
    expect_call({words,
                 {{"POST", kConfig, Reply::json(200, reply)}},
                 {{"POST", kConfig, R"({"section":"processing","data":)" + c.data + "}"}},
                 pretty({{"mode", "deferred"}})});
  }
  // Giving no option is refused locally. For a 400 the detail is shown only when the reason code
  // is invalid_config_value and a detail exists: "mode: bad" in the first case, otherwise the
  // error text "invalid value", even where another reason code comes with detail "d".
  const CallCase others[] = {
      {{"settings", "processing", "set"}, {}, {}, "",
       "error: provide at least one of --mode/--window-start/--window-end/--time-window/--display-powersave\n", 1},
      {{"settings", "processing", "set", "--mode", "bad"},
       {{"POST", kConfig,
         Reply::json(400, {{"error", "invalid value"}, {"reason_code", "invalid_config_value"}, {"detail", "mode: bad"}})}},
       {{"POST", kConfig, R"({"section":"processing","data":{"mode":"bad"}})"}},
       "",
       "mode: bad\n",
       1},
      {{"settings", "processing", "set", "--mode", "bad"},
       {{"POST", kConfig, Reply::json(400, {{"error", "invalid value"}, {"reason_code", "invalid_config_value"}})}},
       {{"POST", kConfig, R"({"section":"processing","data":{"mode":"bad"}})"}},
       "",
       "invalid value\n",
       1},
      {{"settings", "processing", "set", "--mode", "bad"},
       {{"POST", kConfig, Reply::json(400, {{"error", "invalid value"}, {"reason_code", "other"}, {"detail", "d"}})}},
       {{"POST", kConfig, R"({"section":"processing","data":{"mode":"bad"}})"}},
       "",
       "invalid value\n",
       1},
      {{"settings", "processing", "show", "--json"},
       {{"GET", "/app/settings/api/processing", Reply::json(200, {{"mode", "now"}})}},
       {{"GET", "/app/settings/api/processing", ""}},
       pretty({{"mode", "now"}})},
  };
  for (const CallCase& c : others) expect_call(c);
}

TEST(SettingsCommand, TranscriptionAndStatus) {
  // Two of the five entries carry no usable name, an object without "name" and a bare string, and
  // are skipped when the choices are listed.
  const Json backends = {{"backends", {{{"name", "whisper"}}, {{"name", "Apple"}}, {{"nope", 1}}, "x", {{"name", "local"}}}}};
  // The backend list is fetched first and the name must match exactly, so "Whisper" is refused
  // although "whisper" exists. The message sorts the choices, and an empty list leaves nothing
  // after the colon. For show, a missing api_keys and a config of the wrong type become {}, while
  // backends passes through as received. Status prints status_text as plain text even with --json,
  // and a value that is not a string prints an empty line.
  const CallCase cases[] = {
      {{"settings", "transcribe", "set-backend", "local", "extra"},
       {{"GET", kTranscribe, Reply::json(200, backends)},
        {"POST", kConfig, Reply::json(200, {{"config", {{"transcribe", {{"backend", "local"}}}}}})}},
       {{"GET", kTranscribe, ""}, {"POST", kConfig, R"({"section":"transcribe","data":{"backend":"local"}})"}},
       pretty({{"backend", "local"}})},
      {{"settings", "transcribe", "set-backend", "Whisper"},
       {{"GET", kTranscribe, Reply::json(200, backends)}},
       {{"GET", kTranscribe, ""}},
       "",
       "Invalid backend: Whisper. Must be one of: Apple, local, whisper\n",
       1},
      {{"settings", "transcribe", "set-backend", "x"},
       {{"GET", kTranscribe, Reply::json(200, Json::object())}},
       {{"GET", kTranscribe, ""}},
       "",
       "Invalid backend: x. Must be one of: \n",
       1},
      {{"settings", "transcribe", "set-backend"}, {}, {}, "", "Error: missing argument BACKEND\n", 1},
      {{"settings", "transcribe", "show"},
       {{"GET", kTranscribe, Reply::json(200, {{"backends", "odd"}, {"config", {1}}})}},
       {{"GET", kTranscribe, ""}},
       pretty({{"backends", "odd"}, {"api_keys", Json::object()}, {"config", Json::object()}})},
      {{"settings", "zudevo", "status", "--json"},
       {{"GET", "/app/settings/api/zudevo/status", Reply::json(200, {{"status_text", "Zudevo on http://127.0.0.1:5015"}})}},
       {{"GET", "/app/settings/api/zudevo/status", ""}},
       "Zudevo on http://127.0.0.1:5015\n"},
      {{"settings", "zudevo", "status"},
       {{"GET", "/app/settings/api/zudevo/status", Reply::json(200, {{"status_text", 3}})}},
       {{"GET", "/app/settings/api/zudevo/status", ""}},
       "\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// A reply that carries key texts shows only whether each is set.
TEST(SettingsCommand, TranscriptionKeysShowPresenceOnly) {
  const Json reply = {{"backends", {{{"name", "cloud"}}}},
                      {"api_keys", {{"openai", "sk-live-SECRET"}, {"other", ""}, {"nested", {{"k", "SECRET2"}, {"n", 1}}}}},
                      {"config", {{"backend", "cloud"}}}};
  // The shape of api_keys survives, nested object included, but each leaf becomes a boolean: the
  // empty string is false, and the key texts and the number 1 are true.
  const Json printed = {{"backends", {{{"name", "cloud"}}}},
                        {"api_keys", {{"openai", true}, {"other", false}, {"nested", {{"k", true}, {"n", true}}}}},
                        {"config", {{"backend", "cloud"}}}};
  expect_call({{"settings", "transcribe", "show"},
               {{"GET", kTranscribe, Reply::json(200, reply)}},
               {{"GET", kTranscribe, ""}},
               pretty(printed)});
}

TEST(SettingsCommand, ServerErrorsArePlain) {
  // With both fields present, the error text "boom" is shown and the detail is not. A failed read
  // stops identity set before its POST. A body that is not JSON gives a different message for a
  // successful status than for an error status.
  const CallCase cases[] = {
      {{"settings", "show"}, {{"GET", kConfig, Reply::json(500, {{"error", "boom"}, {"detail", "d"}})}}, get_config(), "",
       "boom\n", 1},
      {{"settings", "identity", "set", "--name", "A"},
       {{"GET", kConfig, Reply::json(500, {{"error", "boom"}})}},
       get_config(),
       "",
       "boom\n",
       1},
      {{"settings", "observer", "show"}, {{"GET", kObserve, Reply::raw(200, "not json")}}, {{"GET", kObserve, ""}}, "",
       "I couldn't read the journal response.\n", 1},
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", "v"},
       {{"POST", kConfig, Reply::raw(502, "<html>")}},
       {{"POST", kConfig, R"({"section":"env","key":"PLAUD_ACCESS_TOKEN","value":"v"})"}},
       "",
       "The journal returned an unreadable error.\n",
       1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

TEST(SettingsCommand, NotRunning) {
  tarnwick_tarn_test::TarnHome home;
  const tarnwick_test::ClosedPort gone;
  // The port file names a port with no listener, so the command finds an address but cannot
  // connect. That case has its own message, with exit code 1 and nothing on standard output.
  tarnwick_test::write_port_file(home.journal, gone.port());
  const auto r = home.tarn({"call", "settings", "show"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace

namespace {

TEST(SettingsCommand, HelpShowsTheDescriptors) {
  tarnwick_tarn_test::TarnHome home;
  // No port file is written in this test, so help has to work without a running server. Commands
  // that hold further commands are listed by name alone; show, which runs directly, has a
  // description.
  const auto group = home.tarn({"call", "settings", "-h"});
  EXPECT_EQ(group.out,
            "Usage: tarn call settings <command> [args...]\n"
            "\n"
            "Commands:\n"
            "  zudevo\n"
            "  identity\n"
            "  keys\n"
            "  observer\n"
            "  processing\n"
            "  show        Show a summary of journal settings.\n"
            "  transcribe\n");
  EXPECT_EQ(group.exit_code, 0);
  // The long --help is used here and the short -h elsewhere; both must give help. An on/off
  // setting shows its two forms on one line.
  const auto leaf = home.tarn({"call", "settings", "processing", "set", "--help"});
  EXPECT_EQ(leaf.out,
            "Usage: tarn call settings processing set [args...]\n"
            "\n"
            "Set deferred-processing mode and drain window.\n"
            "\n"
            "Authority: tarnwick/apps/settings/native/authority.toml\n"
            "Operation: settings.processing.set\n"
            "\n"
            "Options:\n"
            "  --mode <mode:text>\n"
            "  --window-start <window_start:text>\n"
            "  --window-end <window_end:text>\n"
            "  --time-window / --no-time-window [default: false]\n"
            "  --display-powersave / --no-display-powersave [default: false]\n");
  // Positional words get an "Arguments" section and are marked required, which matches the
  // missing-argument refusals of keys set.
  const auto keys = home.tarn({"call", "settings", "keys", "set", "-h"});
  EXPECT_EQ(keys.out,
            "Usage: tarn call settings keys set [args...]\n"
            "\n"
            "Set an API key in journal config.\n"
            "\n"
            "Authority: tarnwick/apps/settings/native/authority.toml\n"
            "Operation: settings.keys.set\n"
            "\n"
            "Arguments:\n"
            "  env_var <env_var:text> [required]\n"
            "  value <value:text> [required]\n");
  const auto observer = home.tarn({"call", "settings", "observer", "set", "-h"});
  EXPECT_NE(observer.out.find("  --capture-interval <capture_interval:integer>\n"
                              "  --enabled / --no-enabled [default: false]\n"),
            std::string::npos);
  const auto identity = home.tarn({"call", "settings", "identity", "set", "-h"});
  // Checks a run of adjacent lines, so the order of the options counts but the surrounding text
  // may change.
  EXPECT_NE(identity.out.find("  --name <name:text>\n  --preferred <preferred:text>\n  --bio <bio:text>\n"
                              "  --timezone <timezone:text>\n  --pronouns <pronouns:text>\n"
                              "  --add-email <add_email:text>\n  --remove-email <remove_email:text>\n"
                              "  --add-alias <add_alias:text>\n  --remove-alias <remove_alias:text>\n"),
            std::string::npos);
  const auto validate = home.tarn({"call", "settings", "keys", "validate", "-h"});
  // A flag without a --no- form is described by its default and the value it sets, in line with
  // the refusal of --no-cache-result in the Keys test.
  EXPECT_NE(validate.out.find("  --cache-result [default: false, flag value: true]\n"), std::string::npos);
}

}  // namespace
