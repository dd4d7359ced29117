// `tarn call thinking …` end to end (providers, keys, local models and endpoint): the real
// binary against the fake journal server, every request checked byte for byte and the outputs
// compared whole. Replies that carry key texts or a credential show only whether each is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_tarn/command_table_run.h"

namespace {

using tarnwick_tarn_test::table_run::CallCase;
using tarnwick_tarn_test::table_run::expect_call;
using tarnwick_tarn_test::table_run::pretty;
using tarnwick_tarn_test::table_run::SentRequest;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Drives the `thinking` verbs through tables of CallCase rows, which each test hands one by one to
// expect_call. A row holds the command words, the replies the fake server gives by method and
// path, the requests expected, then stdout, and for failures also stderr and the exit code. Rows
// with empty reply and request lists are refusals that must happen before anything is sent. Json
// is the insertion-ordered variant, so the key order written in an expected value is part of what
// pretty() output is compared with.
const std::string kProviders = "/app/thinking/api/providers";
// Read with GET by `keys show` and written with PUT by both `keys set` and `keys clear`;
// validation has a path of its own.
const std::string kKeys = "/app/thinking/api/keys";
// One path for both directions: `set-local-endpoint` sends POST here and `clear-local-endpoint`
// sends DELETE.
const std::string kEndpoint = "/app/thinking/api/local/endpoint";

// Takes the words by value and puts the group name in front, so a row lists only what follows
// `thinking`.
std::vector<std::string> thinking(std::vector<std::string> words) {
  words.insert(words.begin(), "thinking");
  return words;
}

// Covers the two renderings of one GET: the default JSON, cut to a fixed set of fields, and the
// `--human` lines.
TEST(ThinkingCommand, ProvidersShow) {
  // Leaves out most of the fields the command prints and adds an unknown one, so the row shows
  // both the filling in of defaults and the dropping of `extra`. One key is set and one is empty,
  // to get both booleans.
  const Json reply = {{"extra", 1},
                      {"api_keys", {{"openai", "sk-SECRET"}, {"google", ""}}},
                      {"active", {{"provider", "openai"}}}};
  // The order here is the command's own, not the reply's: `active` comes before `api_keys`
  // although the reply has them the other way round. An absent `providers` becomes an empty array,
  // the other absent fields empty objects.
  const Json printed = {{"providers", Json::array()},        {"provider_status", Json::object()},
                        {"active_lane", Json::object()},     {"active", {{"provider", "openai"}}},
                        {"local_override", Json::object()},  {"api_keys", {{"openai", true}, {"google", false}}},
                        {"key_validation", Json::object()}};
  // One provider per rule of the `--human` status line. The first issue wins even over a true
  // ready flag (`local`), and an issue that is an object is printed as compact JSON (`Zeta`). An
  // empty issue list falls through to the flags (`anthropic`), where either flag suffices and
  // truthiness counts: 1 and "yes" are ready, while "", 0 and 0.0 are not. A status that is not an
  // object reads as not ready.
  const Json statuses = {
      {"active_lane", {{"lane", "byo"}}},
      {"provider_status",
       {{"openai", {{"cogitate_ready", 1}}},
        {"local", {{"issues", {"caf\xC3\xA9 down", "second"}}, {"cogitate_ready", true}}},
        {"anthropic", {{"issues", Json::array()}, {"generate_ready", "yes"}}},
        {"Zeta", {{"issues", {{{"code", 1}}}}}},
        {"a_empty", {{"cogitate_ready", ""}}},
        {"b_zero", {{"cogitate_ready", 0}, {"generate_ready", 0.0}}},
        {"c_not_object", "ready"}}}};
  // Shared by the rows that reach the server: `--human` changes only the printing, not the
  // request.
  const std::vector<SentRequest> get = {{"GET", kProviders, ""}};
  // A stray word after `show` is ignored, but `--human=1` is refused, as the flag takes no value.
  // A lane that is not an object prints as None, and a provider_status that is an array yields no
  // provider lines. The long row expects byte order rather than reply order: `Zeta` comes first
  // because capitals sort before lower case, and `a_empty` precedes `anthropic` because `_` sorts
  // before `n`.
  const CallCase cases[] = {
      {thinking({"providers", "show", "extra"}), {{"GET", kProviders, Reply::json(200, reply)}}, get, pretty(printed)},
      {thinking({"providers", "show", "--human"}), {{"GET", kProviders, Reply::json(200, {{"active_lane", "x"}})}}, get,
       "active lane: None\n"},
      {thinking({"providers", "show", "--human"}),
       {{"GET", kProviders, Reply::json(200, {{"provider_status", {1}}})}},
       get,
       "active lane: None\n"},
      {thinking({"providers", "show", "--human"}),
       {{"GET", kProviders, Reply::json(200, statuses)}},
       get,
       "active lane: byo\n"
       "Zeta: {\"code\":1}\n"
       "a_empty: not ready\n"
       "anthropic: ready\n"
       "b_zero: not ready\n"
       "c_not_object: not ready\n"
       "local: caf\xC3\xA9 down\n"
       "openai: ready\n"},
      {thinking({"providers", "show", "--human=1"}), {}, {}, "", "Error: unknown option --human=1.\n", 1},
      {thinking({"providers", "show"}), {{"GET", kProviders, Reply::json(503, {{"error", "engine down"}})}}, get, "",
       "engine down\n", 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Checks which lane is sent with the chosen provider. Cloud providers go straight to POST with
// lane `byo`; `local` needs a GET first, because the lane depends on the local override.
TEST(ThinkingCommand, ProvidersSetActive) {
  // Reused as the answer for different providers on purpose: the printed value comes from the
  // reply's `active` object, so the `local` rows still expect `anthropic` in the output.
  const Json active = {{"active", {{"lane", "byo"}, {"provider", "anthropic"}}}};
  // Takes the body as raw text rather than Json, so field order and the absence of spaces are
  // checked too.
  const auto post = [](std::string body) { return SentRequest{"POST", kProviders, std::move(body)}; };
  // An enabled override sends `local` through lane `byo`; otherwise the lane is `local`.
  const Json override_on = {{"local_override", {{"enabled", true}}}};
  // 0.0 instead of false shows that the flag is judged by truthiness, not by being a JSON boolean.
  const Json override_off = {{"local_override", {{"enabled", 0.0}}}};
  // A repeated `--provider` takes the last value, and `--model=` still sends an empty model,
  // whereas leaving the option out omits the field. A reply without `active` is printed whole.
  // Provider names are case-sensitive, and a model given with `local` is refused before the
  // override lookup. When the POST fails with `invalid_config_value`, the `detail` text is
  // preferred and `error` is the fallback.
  const CallCase cases[] = {
      {thinking({"providers", "set-active", "--provider", "openai", "--provider", "anthropic"}),
       {{"POST", kProviders, Reply::json(200, active)}},
       {post(R"({"lane":"byo","provider":"anthropic"})")},
       pretty(active["active"])},
      {thinking({"providers", "set-active", "--provider=openai", "--model="}),
       {{"POST", kProviders, Reply::json(200, {{"ok", true}})}},
       {post(R"({"lane":"byo","provider":"openai","model":""})")},
       pretty({{"ok", true}})},
      {thinking({"providers", "set-active", "--provider", "local"}),
       {{"GET", kProviders, Reply::json(200, override_on)}, {"POST", kProviders, Reply::json(200, active)}},
       {{"GET", kProviders, ""}, post(R"({"lane":"byo","provider":"local"})")},
       pretty(active["active"])},
      {thinking({"providers", "set-active", "--provider", "local"}),
       {{"GET", kProviders, Reply::json(200, override_off)}, {"POST", kProviders, Reply::json(200, active)}},
       {{"GET", kProviders, ""}, post(R"({"lane":"local","provider":"local"})")},
       pretty(active["active"])},
      {thinking({"providers", "set-active", "--model", "m"}), {}, {}, "", "Error: option --provider is required.\n", 1},
      {thinking({"providers", "set-active", "--provider", "Local"}), {}, {}, "",
       "Invalid provider: Local. Must be one of: anthropic, google, openai, local\n", 1},
      {thinking({"providers", "set-active", "--provider", "local", "--model", "x"}), {}, {}, "",
       "--model is only valid for cloud providers.\n", 1},
      {thinking({"providers", "set-active", "--provider", "google", "--model", "g1"}),
       {{"POST", kProviders,
         Reply::json(400, {{"error", "bad model"}, {"reason_code", "invalid_config_value"}, {"detail", "model g1 unknown"}})}},
       {post(R"({"lane":"byo","provider":"google","model":"g1"})")},
       "",
       "model g1 unknown\n",
       1},
      {thinking({"providers", "set-active", "--provider", "google"}),
       {{"POST", kProviders, Reply::json(400, {{"error", "bad model"}, {"reason_code", "invalid_config_value"}})}},
       {post(R"({"lane":"byo","provider":"google"})")},
       "",
       "bad model\n",
       1},
      // The lookup of the local override fails through the plain texts.
      {thinking({"providers", "set-active", "--provider", "local"}),
       {{"GET", kProviders,
         Reply::json(400, {{"error", "no"}, {"reason_code", "invalid_config_value"}, {"detail", "detail"}})}},
       {{"GET", kProviders, ""}},
       "",
       "no\n",
       1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Covers show, set, clear and validate. Replies may carry key texts, so the expected outputs hold
// booleans in their place.
TEST(ThinkingCommand, Keys) {
  // Puts key texts at several depths: directly under `api_keys`, inside a nested object and inside
  // a list. An empty string stands next to a filled one in both sections.
  const Json shown = {{"api_keys", {{"openai", "sk-SECRET-1"}, {"google", ""}, {"anthropic", {{"configured", true}, {"key", "SECRET-2"}}}}},
                      {"env", {{"OPENAI_API_KEY", "sk-SECRET-1"}, {"list", {"SECRET-3", ""}}}},
                      {"key_validation", {{"openai", {{"ok", true}, {"message", "valid"}}}}}};
  // Strings under `api_keys` and `env` turn into whether they are non-empty, at any depth shown,
  // while the boolean `configured` stays as it is. `key_validation` is not masked, so its message
  // `valid` survives.
  const Json printed = {{"api_keys", {{"openai", true}, {"google", false}, {"anthropic", {{"configured", true}, {"key", true}}}}},
                        {"env", {{"OPENAI_API_KEY", true}, {"list", {true, false}}}},
                        {"key_validation", {{"openai", {{"ok", true}, {"message", "valid"}}}}}};
  // `set` picks its validation by the provider belonging to the variable: a reply holding only
  // `google` gives null for OPENAI_API_KEY. `clear` is a PUT with an empty value and prints a
  // fixed result, ignoring the reply's content. On the same kind of 400, `set` prints `detail` but
  // `clear` prints `error`. `--cache-result` turns the validation GET into a POST with an empty
  // body. A value that begins with a dash is taken for an option, so `-sk` is refused, while `a=b`
  // passes unsplit.
  const CallCase cases[] = {
      {thinking({"keys", "show", "--anything"}), {{"GET", kKeys, Reply::json(200, shown)}}, {{"GET", kKeys, ""}},
       pretty(printed)},
      {thinking({"keys", "show"}), {{"GET", kKeys, Reply::json(200, Json::object())}}, {{"GET", kKeys, ""}},
       pretty({{"api_keys", Json::object()}, {"env", Json::object()}, {"key_validation", Json::object()}})},
      {thinking({"keys", "set", "GOOGLE_API_KEY", "a=b", "extra"}),
       {{"PUT", kKeys, Reply::json(200, {{"key_validation", {{"google", {{"ok", false}}}}}})}},
       {{"PUT", kKeys, R"({"env_var":"GOOGLE_API_KEY","value":"a=b"})"}},
       pretty({{"env_var", "GOOGLE_API_KEY"}, {"set", true}, {"validation", {{"ok", false}}}})},
      {thinking({"keys", "set", "OPENAI_API_KEY", "k"}),
       {{"PUT", kKeys, Reply::json(200, {{"key_validation", {{"google", 1}}}})}},
       {{"PUT", kKeys, R"({"env_var":"OPENAI_API_KEY","value":"k"})"}},
       pretty({{"env_var", "OPENAI_API_KEY"}, {"set", true}, {"validation", nullptr}})},
      {thinking({"keys", "set", "OPENAI_API_KEY", "k"}),
       {{"PUT", kKeys, Reply::json(400, {{"error", "rejected"}, {"reason_code", "invalid_config_value"}, {"detail", "bad key"}})}},
       {{"PUT", kKeys, R"({"env_var":"OPENAI_API_KEY","value":"k"})"}},
       "",
       "bad key\n",
       1},
      {thinking({"keys", "clear", "ANTHROPIC_API_KEY"}),
       {{"PUT", kKeys, Reply::json(200, {{"api_keys", {{"anthropic", "left"}}}})}},
       {{"PUT", kKeys, R"({"env_var":"ANTHROPIC_API_KEY","value":""})"}},
       pretty({{"env_var", "ANTHROPIC_API_KEY"}, {"cleared", true}})},
      {thinking({"keys", "clear", "ANTHROPIC_API_KEY"}),
       {{"PUT", kKeys, Reply::json(400, {{"error", "rejected"}, {"reason_code", "invalid_config_value"}, {"detail", "d"}})}},
       {{"PUT", kKeys, R"({"env_var":"ANTHROPIC_API_KEY","value":""})"}},
       "",
       "rejected\n",
       1},
      {thinking({"keys", "validate"}), {{"GET", "/app/thinking/api/validate-keys", Reply::json(200, {{"x", 1}})}},
       {{"GET", "/app/thinking/api/validate-keys", ""}}, pretty({{"key_validation", Json::object()}})},
      {thinking({"keys", "validate", "--cache-result"}),
       {{"POST", "/app/thinking/api/validate-keys", Reply::json(200, {{"key_validation", {{"openai", "ok"}}}})}},
       {{"POST", "/app/thinking/api/validate-keys", ""}}, pretty({{"key_validation", {{"openai", "ok"}}}})},
      // Refusals before any request.
      {thinking({"keys", "set"}), {}, {}, "", "Error: missing argument ENV_VAR\n", 1},
      {thinking({"keys", "set", "OPENAI_API_KEY"}), {}, {}, "", "Error: missing argument VALUE\n", 1},
      {thinking({"keys", "set", "openai_api_key", "v"}), {}, {}, "",
       "Invalid env var: openai_api_key. Must be one of: GOOGLE_API_KEY, ANTHROPIC_API_KEY, OPENAI_API_KEY\n", 1},
      {thinking({"keys", "set", "OPENAI_API_KEY", "-sk"}), {}, {}, "", "Error: unknown option -sk.\n", 1},
      {thinking({"keys", "clear", "-x"}), {}, {}, "", "Error: unknown option -x.\n", 1},
      {thinking({"keys", "clear", "--"}), {}, {}, "", "Error: unknown option --.\n", 1},
      {thinking({"keys", "validate", "--no-cache-result"}), {}, {}, "", "Error: unknown option --no-cache-result.\n", 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Covers the verbs that print the journal's reply whole, without picking or masking fields.
TEST(ThinkingCommand, LocalModels) {
  // The non-ASCII name checks that such text makes it through the reply and the printing; its
  // shape has nothing to do with the paths, so the GET rows can share it.
  const Json reply = {{"models", {"m1", "m\xC3\xA9"}}};
  // `readiness` and `status` are two names for one request. The reply is registered under the bare
  // path, while the expected request includes the query: the last `--model` wins and `b c` is
  // encoded as `b+c`. An empty `--model=` still sends `?model=`, but `--model` with nothing after
  // it is an error. `models` and `status` ignore unknown options, whereas `availability` refuses
  // them. An empty body with status 200 counts as unreadable and exits with 1.
  const CallCase cases[] = {
      {thinking({"local", "models", "foo", "--bar"}), {{"GET", "/app/thinking/api/local/models", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/local/models", ""}}, pretty(reply)},
      {thinking({"local", "readiness"}),
       {{"GET", "/app/thinking/api/providers/local/status", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/providers/local/status", ""}}, pretty(reply)},
      {thinking({"local", "status", "--x"}),
       {{"GET", "/app/thinking/api/providers/local/status", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/providers/local/status", ""}}, pretty(reply)},
      {thinking({"local", "availability"}), {{"GET", "/app/thinking/api/local/availability", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/local/availability", ""}}, pretty(reply)},
      {thinking({"local", "availability", "--model", "a", "--model", "b c"}),
       {{"GET", "/app/thinking/api/local/availability", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/local/availability?model=b+c", ""}}, pretty(reply)},
      {thinking({"local", "bootstrap-status", "--model="}),
       {{"GET", "/app/thinking/api/local/bootstrap/status", Reply::json(200, reply)}},
       {{"GET", "/app/thinking/api/local/bootstrap/status?model=", ""}}, pretty(reply)},
      {thinking({"local", "bootstrap", "--model", "m"}),
       {{"POST", "/app/thinking/api/local/bootstrap", Reply::json(200, {{"state", "started"}})}},
       {{"POST", "/app/thinking/api/local/bootstrap?model=m", ""}}, pretty({{"state", "started"}})},
      {thinking({"local", "bootstrap", "--model"}), {}, {}, "", "Error: option --model requires an argument.\n", 1},
      {thinking({"local", "availability", "--json"}), {}, {}, "", "Error: unknown option --json.\n", 1},
      {thinking({"local", "models"}), {{"GET", "/app/thinking/api/local/models", Reply::raw(200, "")}},
       {{"GET", "/app/thinking/api/local/models", ""}}, "", "I couldn't read the journal response.\n", 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Covers setting and clearing the endpoint, whose outputs follow the same two rules: unwrap
// `local_endpoint` when the reply has it, and show the credential only as a boolean.
TEST(ThinkingCommand, LocalEndpoint) {
  // Sends the credential back as the server's answer, so a row using it would differ if the text
  // reached stdout. It serves both the POST and the DELETE.
  const Json echoed = {{"local_endpoint", {{"endpoint_url", "http://127.0.0.1:8080"}, {"credential", "tok-SECRET"}}}};
  // `--url=x=y` splits at the first equals sign only, giving `x=y`. Without `--credential` the
  // field is left out of the body, but `--credential=` sends an empty string. A reply without
  // `local_endpoint` is printed whole, still with its credential masked; one where the field is
  // present but null prints `null`. With both required options missing, `--url` is the one
  // reported.
  const CallCase cases[] = {
      {thinking({"set-local-endpoint", "--url", "http://127.0.0.1:8080", "--model", "m", "--credential", "tok-SECRET"}),
       {{"POST", kEndpoint, Reply::json(200, echoed)}},
       {{"POST", kEndpoint, R"({"endpoint_url":"http://127.0.0.1:8080","served_model_id":"m","credential":"tok-SECRET"})"}},
       pretty({{"endpoint_url", "http://127.0.0.1:8080"}, {"credential", true}})},
      {thinking({"set-local-endpoint", "--url=x=y", "--model", "m"}),
       {{"POST", kEndpoint, Reply::json(200, {{"ok", true}, {"credential", ""}})}},
       {{"POST", kEndpoint, R"({"endpoint_url":"x=y","served_model_id":"m"})"}},
       pretty({{"ok", true}, {"credential", false}})},
      {thinking({"set-local-endpoint", "--url", "u", "--model", "m", "--credential="}),
       {{"POST", kEndpoint, Reply::json(200, {{"local_endpoint", nullptr}})}},
       {{"POST", kEndpoint, R"({"endpoint_url":"u","served_model_id":"m","credential":""})"}},
       "null\n"},
      {thinking({"set-local-endpoint", "--model", "m"}), {}, {}, "", "Error: option --url is required.\n", 1},
      {thinking({"set-local-endpoint", "--url", "u"}), {}, {}, "", "Error: option --model is required.\n", 1},
      {thinking({"set-local-endpoint"}), {}, {}, "", "Error: option --url is required.\n", 1},
      {thinking({"clear-local-endpoint", "--x"}),
       {{"DELETE", kEndpoint, Reply::json(200, echoed)}},
       {{"DELETE", kEndpoint, ""}},
       pretty({{"endpoint_url", "http://127.0.0.1:8080"}, {"credential", true}})},
      {thinking({"clear-local-endpoint"}),
       {{"DELETE", kEndpoint, Reply::json(200, {{"cleared", true}})}},
       {{"DELETE", kEndpoint, ""}},
       pretty({{"cleared", true}})},
  };
  for (const CallCase& c : cases) expect_call(c);
}

}  // namespace
