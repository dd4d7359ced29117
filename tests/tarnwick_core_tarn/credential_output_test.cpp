// No thinking or settings command prints a credential: neither one it sent (echoed by the server
// anywhere in a reply, or quoted in an error) nor one the server holds (a local override's or a
// local endpoint's credential, API keys). The real binary against the fake journal server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/echoed_secrets.h"
#include "tarnwick_core_tarn/command_table_run.h"

namespace {

using tarnwick_tarn_test::table_run::CallCase;
using tarnwick_tarn_test::table_run::expect_call;
using tarnwick_tarn_test::table_run::pretty;
using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

const std::string kSecret = "tok-S3cret-7";
const std::string kProviders = "/app/thinking/api/providers";
const std::string kKeys = "/app/thinking/api/keys";
const std::string kEndpoint = "/app/thinking/api/local/endpoint";
const std::string kConfig = "/app/settings/api/config";

const std::string kEndpointBody =
    R"({"endpoint_url":"http://127.0.0.1:8080","served_model_id":"m","credential":")" + kSecret + R"("})";
const std::vector<std::string> kSetEndpoint = {"thinking", "set-local-endpoint", "--url", "http://127.0.0.1:8080",
                                               "--model", "m", "--credential", kSecret};
const std::string kThinkingKeyBody = R"({"env_var":"OPENAI_API_KEY","value":")" + kSecret + R"("})";
const std::string kSettingsKeyBody = R"({"section":"env","key":"PLAUD_ACCESS_TOKEN","value":")" + kSecret + R"("})";

const CallCase kCases[] = {
    // The credential just sent, echoed deep in the reply: masked as a member, hidden elsewhere.
    {kSetEndpoint,
     {{"POST", kEndpoint,
       Reply::json(200, {{"local_endpoint",
                          {{"endpoint_url", "http://127.0.0.1:8080"},
                           {"auth", {{"credential", kSecret}, {"header", "Bearer " + kSecret}}},
                           {"probes", {{{"sent", kSecret}}}}}}})}},
     {{"POST", kEndpoint, kEndpointBody}},
     pretty({{"endpoint_url", "http://127.0.0.1:8080"},
             {"auth", {{"credential", true}, {"header", "Bearer ***"}}},
             {"probes", {{{"sent", "***"}}}}})},
    // ... and quoted in an error.
    {kSetEndpoint,
     {{"POST", kEndpoint, Reply::json(400, {{"error", "endpoint refused credential " + kSecret}})}},
     {{"POST", kEndpoint, kEndpointBody}},
     "",
     "endpoint refused credential ***\n",
     1},
    {kSetEndpoint,
     {{"POST", kEndpoint, Reply::json(502, {{"reason_code", kSecret}, {"detail", "x"}})}},
     {{"POST", kEndpoint, kEndpointBody}},
     "",
     "***\n",
     1},
    // A credential the server holds: the local override's, and one inside any thinking reply.
    {{"thinking", "providers", "show"},
     {{"GET", kProviders,
       Reply::json(200, {{"local_override", {{"enabled", true}, {"credential", kSecret}}},
                         {"api_keys", {{"openai", kSecret}}}})}},
     {{"GET", kProviders, ""}},
     pretty({{"providers", Json::array()},
             {"provider_status", Json::object()},
             {"active_lane", Json::object()},
             {"active", Json::object()},
             {"local_override", {{"enabled", true}, {"credential", true}}},
             {"api_keys", {{"openai", true}}},
             {"key_validation", Json::object()}})},
    {{"thinking", "local", "status"},
     {{"GET", "/app/thinking/api/providers/local/status",
       Reply::json(200, {{"ready", true}, {"endpoint", {{"credential", kSecret}}}})}},
     {{"GET", "/app/thinking/api/providers/local/status", ""}},
     pretty({{"ready", true}, {"endpoint", {{"credential", true}}}})},
    {{"thinking", "keys", "show"},
     {{"GET", kKeys, Reply::json(200, {{"api_keys", {{"openai", kSecret}}}, {"env", {{"OPENAI_API_KEY", kSecret}}}})}},
     {{"GET", kKeys, ""}},
     pretty({{"api_keys", {{"openai", true}}}, {"env", {{"OPENAI_API_KEY", true}}}, {"key_validation", Json::object()}})},
    // A key just sent, echoed in its validation or quoted in an error.
    {{"thinking", "keys", "set", "OPENAI_API_KEY", kSecret},
     {{"PUT", kKeys, Reply::json(200, {{"key_validation", {{"openai", {{"ok", false}, {"message", kSecret + " is revoked"}}}}}})}},
     {{"PUT", kKeys, kThinkingKeyBody}},
     pretty({{"env_var", "OPENAI_API_KEY"}, {"set", true}, {"validation", {{"ok", false}, {"message", "*** is revoked"}}}})},
    {{"thinking", "keys", "set", "OPENAI_API_KEY", kSecret},
     {{"PUT", kKeys,
       Reply::json(422, {{"error", "bad"}, {"reason_code", "invalid_config_value"}, {"detail", kSecret + " is malformed"}})}},
     {{"PUT", kKeys, kThinkingKeyBody}},
     "",
     "*** is malformed\n",
     1},
    {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", kSecret},
     {{"POST", kConfig, Reply::json(200, {{"key_validation", {{"plaud", {{"checked", kSecret}}}}}})}},
     {{"POST", kConfig, kSettingsKeyBody}},
     pretty({{"env_var", "PLAUD_ACCESS_TOKEN"}, {"set", true}, {"validation", {{"checked", "***"}}}})},
    {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN", kSecret},
     {{"POST", kConfig, Reply::json(500, {{"error", "could not store " + kSecret}})}},
     {{"POST", kConfig, kSettingsKeyBody}},
     "",
     "could not store ***\n",
     1},
    {{"settings", "transcribe", "show"},
     {{"GET", "/app/settings/api/transcribe",
       Reply::json(200, {{"api_keys", {{"plaud", kSecret}}}, {"config", {{"upload", {{"credential", kSecret}}}}}})}},
     {{"GET", "/app/settings/api/transcribe", ""}},
     pretty({{"backends", Json::array()},
             {"api_keys", {{"plaud", true}}},
             {"config", {{"upload", {{"credential", true}}}}}})},
};

TEST(CredentialOutput, NeverPrinted) {
  for (const CallCase& c : kCases) {
    expect_call(c);
    EXPECT_EQ(c.out.find(kSecret), std::string::npos);
    EXPECT_EQ(c.err.find(kSecret), std::string::npos);
  }
}

// Values that are also words, digits or pieces of the command's own texts, on the real binary
// (every value over every command: the handler tests): the command prints its own members, the
// key name, the URL given and the fixed texts exactly; only what the server echoes of the value
// (as a string, or as a number) is hidden.
TEST(CredentialOutput, OnlyTheServersEchoIsHidden) {
  const std::string url = "http://127.0.0.1:8080/v1";
  const auto echo = [](const std::string& named, const std::string& value) {
    Json reply = {{"ok", false}, {"message", named + " rejected: " + value}, {"value", value}};
    if (value.find_first_not_of("0123456789") == std::string::npos) reply["number"] = std::stoll(value);
    return reply;
  };
  const auto hidden = [](const std::string& named, const std::string& value) {
    Json shown = {{"ok", false}, {"message", named + " rejected: ***"}, {"value", "***"}};
    if (value.find_first_not_of("0123456789") == std::string::npos) shown["number"] = "***";
    return shown;
  };
  const auto key_set = [&](const std::string& app, const std::string& key, const std::string& provider,
                           const std::string& value) {
    const bool thinking = app == "thinking";
    const std::string path = thinking ? kKeys : kConfig;
    const std::string method = thinking ? "PUT" : "POST";
    const std::string body = thinking ? Json{{"env_var", key}, {"value", value}}.dump()
                                      : Json{{"section", "env"}, {"key", key}, {"value", value}}.dump();
    return CallCase{{app, "keys", "set", key, value},
                    {{method, path, Reply::json(200, {{"key_validation", {{provider, echo(key, value)}}}})}},
                    {{method, path, body}},
                    pretty({{"env_var", key}, {"set", true}, {"validation", hidden(key, value)}})};
  };
  const CallCase cases[] = {
      key_set("thinking", "OPENAI_API_KEY", "openai", "set"),
      key_set("thinking", "OPENAI_API_KEY", "openai", "987654321"),
      key_set("settings", "PLAUD_ACCESS_TOKEN", "plaud", "PLAUD"),
      {{"thinking", "set-local-endpoint", "--url", url, "--model", "m", "--credential", "1"},
       {{"POST", kEndpoint,
         Reply::json(200, {{"local_endpoint",
                            {{"endpoint_url", url}, {"credential", 1}, {"probe", echo(url, "1")}}}})}},
       {{"POST", kEndpoint, Json{{"endpoint_url", url}, {"served_model_id", "m"}, {"credential", "1"}}.dump()}},
       pretty({{"endpoint_url", url}, {"credential", true}, {"probe", hidden(url, "1")}})},
      {{"thinking", "keys", "set", "OPENAI_API_KEY", "read"},
       {{"PUT", kKeys, Reply::raw(200, "read")}},
       {{"PUT", kKeys, R"({"env_var":"OPENAI_API_KEY","value":"read"})"}},
       "",
       "I couldn't read the journal response.\n",
       1},
  };
  for (const CallCase& c : cases) expect_call(c);
  // Nothing sent, nothing hidden.
  tarnwick_tarn_test::TarnHome home;
  const auto r = home.tarn({"call", "thinking", "keys", "set", "OPENAI_API_KEY", "up"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n");
  EXPECT_EQ(r.exit_code, 1);
}

// A key JSON writes escaped, or that a server rounds as a number, on the real binary: each key
// over each command that sends one, echoed in an error member that is not a string (member and
// shape taken in turn), and a key of digits echoed as a number in a success answer.
TEST(CredentialOutput, HiddenBeforeTheAnswerBecomesText) {
  namespace echoed = tarnwick_test_support::echoed_secrets;
  const std::string url = "http://127.0.0.1:8080/v1";
  struct Sender {
    std::vector<std::string> words;  // the key follows
    std::string method;
    std::string path;
    std::string provider;  // empty: the endpoint
    std::function<std::string(const std::string&)> body;
  };
  const Sender senders[] = {
      {{"thinking", "keys", "set", "OPENAI_API_KEY"}, "PUT", kKeys, "openai",
       [](const std::string& key) { return Json{{"env_var", "OPENAI_API_KEY"}, {"value", key}}.dump(); }},
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN"}, "POST", kConfig, "plaud",
       [](const std::string& key) {
         return Json{{"section", "env"}, {"key", "PLAUD_ACCESS_TOKEN"}, {"value", key}}.dump();
       }},
      {{"thinking", "set-local-endpoint", "--url", url, "--model", "m", "--credential"}, "POST", kEndpoint, "",
       [&](const std::string& key) {
         return Json{{"endpoint_url", url}, {"served_model_id", "m"}, {"credential", key}}.dump();
       }},
  };
  std::size_t turn = 0;
  std::vector<CallCase> cases;
  for (const Sender& sender : senders) {
    for (const std::string& key : echoed::kKeys) {
      std::vector<std::string> words = sender.words;
      words.push_back(key);
      // Members and shapes in turn; a number holds only a key of digits.
      const std::string& member = echoed::kMembers[turn % echoed::kMembers.size()];
      const echoed::Shape* shape = &echoed::kErrorShapes[turn / echoed::kMembers.size() % echoed::kErrorShapes.size()];
      if (shape->digits_only && !echoed::digits_only(key)) shape = &echoed::kErrorShapes.front();
      ++turn;
      const bool printed = member != "detail" || sender.provider == "openai";
      cases.push_back(CallCase{words,
                               {{sender.method, sender.path,
                                 Reply::raw(400, echoed::error_answer(member, echoed::fill(shape->json, key, false)),
                                            "application/json")}},
                               {{sender.method, sender.path, sender.body(key)}},
                               "",
                               printed ? echoed::member_text(echoed::fill(shape->json, key, true)) + "\n" : "bad\n",
                               1});
      // An echo as a number (the handler tests take every key through every form).
      if (!echoed::digits_only(key)) continue;
      const std::string echo = echoed::fill(echoed::kEcho.json, key, false);
      const Json hidden_echo = Json::parse(echoed::fill(echoed::kEcho.json, key, true));
      const bool endpoint = sender.provider.empty();
      const std::string answer =
          endpoint ? R"({"local_endpoint":{"endpoint_url":")" + url + R"(","credential":"x","probe":)" + echo + "}}"
                   : R"({"key_validation":{")" + sender.provider + R"(":)" + echo + "}}";
      const Json shown = endpoint ? Json{{"endpoint_url", url}, {"credential", true}, {"probe", hidden_echo}}
                                  : Json{{"env_var", sender.words.back()}, {"set", true}, {"validation", hidden_echo}};
      cases.push_back(CallCase{words,
                               {{sender.method, sender.path, Reply::raw(200, answer, "application/json")}},
                               {{sender.method, sender.path, sender.body(key)}},
                               pretty(shown)});
    }
  }
  for (const CallCase& c : cases) {
    expect_call(c);
    // What was printed is what these texts say, and they hold the key in no form.
    for (const std::string& form : echoed::forbidden_forms(c.words.back())) {
      EXPECT_EQ(c.out.find(form), std::string::npos);
      EXPECT_EQ(c.err.find(form), std::string::npos);
    }
  }
}

}  // namespace
