// No thinking or settings command prints a credential: neither one it sent (echoed by the server
// anywhere in a reply, or quoted in an error) nor one the server holds (a local override's or a
// local endpoint's credential, API keys). The real binary against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Values that are also words, digits or pieces of the command's own texts: the command prints
// its own members, the key name, the URL and model given, and the fixed texts exactly; only what
// the server echoes of the value (as a string, or as a number) is hidden.
TEST(CredentialOutput, OnlyTheServersEchoIsHidden) {
  const std::string url = "http://127.0.0.1:8080/v1";
  const std::string not_running = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";
  const struct {
    std::vector<std::string> words;  // the value follows
    std::string method;
    std::string path;
    std::string key;                 // the key name, empty for the endpoint
    std::string provider;
  } commands[] = {
      {{"thinking", "keys", "set", "OPENAI_API_KEY"}, "PUT", kKeys, "OPENAI_API_KEY", "openai"},
      {{"settings", "keys", "set", "PLAUD_ACCESS_TOKEN"}, "POST", kConfig, "PLAUD_ACCESS_TOKEN", "plaud"},
      {{"thinking", "set-local-endpoint", "--url", url, "--model", "m", "--credential"}, "POST", kEndpoint, "", ""},
  };
  const std::string values[] = {"set", "OPENAI", "API", "read", "up", "1", "http", "OPENAI_API_KEY",
                                "PLAUD_ACCESS_TOKEN", "987654321"};
  for (const auto& command : commands) {
    for (const std::string& value : values) {
      std::vector<std::string> words = command.words;
      words.push_back(value);
      const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
      const bool endpoint = command.key.empty();
      // What the command sends.
      std::string body;
      if (command.path == kKeys) body = Json{{"env_var", command.key}, {"value", value}}.dump();
      if (command.path == kConfig) body = Json{{"section", "env"}, {"key", command.key}, {"value", value}}.dump();
      if (endpoint) body = Json{{"endpoint_url", url}, {"served_model_id", "m"}, {"credential", value}}.dump();
      // The server echoes the value beside the key name or the URL, as a string and, when it is
      // digits, as a number.
      const std::string named = endpoint ? url : command.key;
      const std::string shown_name = named == value ? "***" : named;
      Json echo = {{"ok", false}, {"message", named + " rejected: " + value}, {"value", value}};
      Json hidden = {{"ok", false}, {"message", shown_name + " rejected: ***"}, {"value", "***"}};
      if (digits) {
        echo["number"] = std::stoll(value);
        hidden["number"] = "***";
      }
      Json reply;
      std::string out;
      if (endpoint) {
        Json echoed = {{"endpoint_url", url}, {"served_model_id", "m"}, {"credential", value}, {"probe", echo}};
        reply = {{"local_endpoint", echoed}};
        out = pretty({{"endpoint_url", url}, {"served_model_id", "m"}, {"credential", true}, {"probe", hidden}});
      } else {
        reply = {{"key_validation", {{command.provider, echo}}}};
        out = pretty({{"env_var", command.key}, {"set", true}, {"validation", hidden}});
      }
      SCOPED_TRACE(value);
      expect_call({words, {{command.method, command.path, Reply::json(200, reply)}}, {{command.method, command.path, body}}, out});
      // The server's error text quotes it.
      const std::string refused = "refused " + value + " for " + named;
      const Json refusal = {{"error", refused}, {"reason_code", "invalid_config_value"}, {"detail", refused}};
      expect_call({words,
                   {{command.method, command.path, Reply::json(422, refusal)}},
                   {{command.method, command.path, body}},
                   "",
                   "refused *** for " + shown_name + "\n",
                   1});
      // A reply that is not JSON, and no server at all: the fixed texts, whole.
      expect_call({words,
                   {{command.method, command.path, Reply::raw(200, "read up set " + value)}},
                   {{command.method, command.path, body}},
                   "",
                   "I couldn't read the journal response.\n",
                   1});
      tarnwick_tarn_test::TarnHome home;
      std::vector<std::string> args = {"call"};
      args.insert(args.end(), words.begin(), words.end());
      const auto r = home.tarn(args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, not_running);
      EXPECT_EQ(r.exit_code, 1);
    }
  }
}

}  // namespace
