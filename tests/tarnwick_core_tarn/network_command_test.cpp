// `tarn call link …` and `tarn call thinking confidential …` end to end: the real binary, which
// hands these commands its system clock, against the test journal server, with short waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "call_exchange.h"

namespace tarnwick_tarn_test {
namespace {

// Drives `link` and `thinking confidential` commands through tables of CallCase rows, each handed
// to expect_call. A row gives the command words, the replies scripted per route, the requests
// expected in order, and the expected stdout, stderr and exit code. Commands that wait poll the
// server, so the order of scripted bodies plays the part of passing time, and the length of the
// request list shows how often the command polled. A row with no requests shows that the words
// were settled before the server was asked.
const std::string kNotRunning = "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n";
// The nonce holds a space on purpose, so the status query must encode it: `n 1` goes out as
// `nonce=n+1`. The fingerprint has no prefix here, while the expected output shows it as
// `sha256:ff00`.
const std::string kStart = R"({"nonce": "n 1", "pair_link": "https://pair.test/#AbC", "ca_fingerprint": "ff00"})";
// Ends without a newline because the join command may go on: the labelled case appends ` --label
// ...` to the same line, and the others add "\n" themselves.
const std::string kHeader =
    "pair-link: https://pair.test/#AbC\nlink this device with:\n  tarn link join --code 'https://pair.test/#AbC'";
const std::string kProviders = "/app/thinking/api/providers";

// Scripts one JSON reply per body, in the order given, with json_reply's default status; rows that
// need 404, 409 or 500 spell out the ScriptedRoute instead. A route may have fewer bodies than the
// requests it gets: the nonce row scripts one device list but expects two GETs, so it relies on
// the last reply being served again.
ScriptedRoute route(std::string method, std::string path, std::vector<std::string> bodies) {
  ScriptedRoute scripted{std::move(method), std::move(path), {}};
  for (const std::string& body : bodies) scripted.replies.push_back(json_reply(body));
  return scripted;
}

// Without `--no-wait`, the command reads the device list once as a baseline, then polls for a
// fingerprint that was not in it. In the nonce row `sha256:aa` is already in the baseline, so the
// list never shows a new device and the used nonce ends the wait instead. With `--timeout 0` the
// baseline is the sole GET, and the exit code is 2.
TEST(NetworkCommand, Pair) {
  // The label is quoted for a shell: for `Ann's phone` the single quote is closed, the apostrophe
  // is put in double quotes, and a new single quote is opened. A missing label is still sent, as
  // "", while `role` is sent when `--as` is given. The last row has two bad values and expects the
  // role error, so the role is checked before the timeout `x`.
  const CallCase cases[] = {
      {.args = {"link", "pair", "--no-wait", "--device-label", "Ann's phone", "--as", "peer"},
       .routes = {route("POST", "/app/network/pair-start", {kStart})},
       .requests = {R"(POST /app/network/pair-start {"device_label":"Ann's phone","role":"peer"})"},
       .out = kHeader + " --label 'Ann'\"'\"'s phone'\nCA fingerprint: sha256:ff00\nDevice: Ann's phone (peer)\n"},
      // One real second between the baseline and the poll that finds the new device.
      {.args = {"link", "pair"},
       .routes = {route("POST", "/app/network/pair-start", {kStart}),
                  route("GET", "/app/network/api/devices",
                        {R"({"devices": []})",
                         R"({"devices": [{"fingerprint": "sha256:aa", "display_label": "Den", "paired_at": "p"}]})"})},
       .requests = {R"(POST /app/network/pair-start {"device_label":""})", "GET /app/network/api/devices",
                    "GET /app/network/api/devices"},
       .out = kHeader + "\nCA fingerprint: sha256:ff00\n\nWaiting for linked system\xE2\x80\xA6\n"
                        "Paired: Den\n  fingerprint: sha256:aa\n  paired_at:   p\n"},
      // The nonce is sent form-encoded; only JSON true ends the wait.
      {.args = {"link", "pair", "extra"},
       .routes = {route("POST", "/app/network/pair-start", {kStart}),
                  route("GET", "/app/network/api/devices", {R"({"devices": [{"fingerprint": "sha256:aa"}]})"}),
                  route("GET", "/app/network/api/pair/nonce-status", {R"({"used": true})"})},
       .requests = {R"(POST /app/network/pair-start {"device_label":""})", "GET /app/network/api/devices",
                    "GET /app/network/api/devices", "GET /app/network/api/pair/nonce-status?nonce=n+1"},
       .out = kHeader + "\nCA fingerprint: sha256:ff00\n\nWaiting for linked system\xE2\x80\xA6\n"
                        "Pair request completed; device should appear in `tarn call link list`.\n"},
      {.args = {"link", "pair", "--timeout", "0"},
       .routes = {route("POST", "/app/network/pair-start", {kStart}),
                  route("GET", "/app/network/api/devices", {R"({"devices": []})"})},
       .requests = {R"(POST /app/network/pair-start {"device_label":""})", "GET /app/network/api/devices"},
       .out = kHeader + "\nCA fingerprint: sha256:ff00\n\nWaiting for linked system\xE2\x80\xA6\n"
                        "Timed out. Pair code expired.\n",
       .code = 2},
      {.args = {"link", "pair", "--as", "tablet", "--timeout", "x"},
       .err = "invalid role; expected one of: phone, observer, peer\n",
       .code = 2},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// One device reply is rendered three ways: grouped by role, one line per client, and as a bare
// count. `--json` and `--now` change nothing here: the list stays plain text and the pause notice
// is printed without a request.
TEST(NetworkCommand, DevicesAndStatus) {
  // The two devices have complementary gaps. Den was paired in the future, which is shown as `0
  // seconds ago`, so the text does not depend on the day the test runs; it has no last_seen_at,
  // hence `never`. Studio has no role and lands under linked systems, takes its name from
  // device_label, keeps the unparsable `soon` as it is, and leaves the fingerprint empty, giving
  // `[]` in one listing and a blank first column in the other.
  const std::string devices =
      R"({"devices": [{"role": "peer", "display_label": "Den", "paired_at": "2999-01-01T00:00:00Z",)"
      R"( "fingerprint": "sha256:aa", "fingerprint_short": "aa"}, {"device_label": "Studio", "last_seen_at": "soon"}]})";
  // The list order is by section, not by reply: Studio comes second in the JSON but is printed
  // first, because linked systems precede peers. In the status row, fields absent from the reply
  // print as `None`, and `not_enabled` is shown as `not enabled`.
  const CallCase cases[] = {
      {.args = {"link", "list", "--json"},
       .routes = {route("GET", "/app/network/api/devices", {devices})},
       .requests = {"GET /app/network/api/devices"},
       .out = "Linked systems:\n- Studio \xE2\x80\x94 added never \xE2\x80\x94 last seen soon []\n\n"
              "Peers:\n- Den \xE2\x80\x94 added 0 seconds ago \xE2\x80\x94 last seen never [aa]\n"},
      {.args = {"link", "authorized-clients"},
       .routes = {route("GET", "/app/network/api/devices", {devices})},
       .requests = {"GET /app/network/api/devices"},
       .out = "sha256:aa  Den  last seen never\n  Studio  last seen soon\n"},
      {.args = {"link", "status"},
       .routes = {route("GET", "/app/network/api/status", {R"({"instance_id": "h1", "enrolled": true})"}),
                  route("GET", "/app/network/api/private-link", {R"({"posture": "vorn", "state": "not_enabled"})"}),
                  route("GET", "/app/network/api/devices", {devices})},
       .requests = {"GET /app/network/api/status", "GET /app/network/api/private-link", "GET /app/network/api/devices"},
       .out = "Instance ID:   h1\nHome label:    None\nRelay URL:     None\nEnrolled:      yes\n"
              "Reach posture: private network\nPrivate network: not enabled\nPaired devices: 2\n"
              "Listen-WS state: (query zudevo /app/network/api/status for live state)\n"},
      {.args = {"link", "observer-pause", "--now"}, .out = "observer-pause is not yet available.\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Setup posts the enable request, then polls until the phase is `enabled` or the wait runs out.
// The first row needs four polls, three answered `approving`, so its 0.05 s interval keeps the run
// near 0.15 s.
TEST(NetworkCommand, PrivateLink) {
  const std::string running = R"({"operation": {"phase": "approving"}})";
  // The empty enable reply carries no portal_url, so these rows expect no `continue to approve`
  // line. The single GET body answers each poll, which keeps the operation unfinished until the
  // deadline.
  const std::vector<ScriptedRoute> still_running = {route("POST", "/app/network/private-link/enable", {"{}"}),
                                                    route("GET", "/app/network/api/private-link", {running})};
  // Also used as parts: the row that waits 0.05 s expects [0], [1], [1], that is the POST, a first
  // poll, and one more once the shortened sleep reaches the deadline.
  const std::vector<std::string> polled_once = {"POST /app/network/private-link/enable",
                                                "GET /app/network/api/private-link"};
  const std::string timed_out =
      "couldn't finish setting up your private network.\ntimed out waiting for your private network.\n";
  // The long intervals probe the limits of the conversion. 1e10 seconds is 1e19 nanoseconds, more
  // than a signed 64-bit count holds (about 9.22e18), yet it is accepted and cut to the deadline.
  // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, and is accepted too; 2^64
  // itself is refused with the same text as `inf`, before any request. In the disable row, the
  // reason code picks the message, not the server's `busy`.
  const CallCase cases[] = {
      {.args = {"link", "private-link", "setup", "--poll-interval", "0.05"},
       .routes = {route("POST", "/app/network/private-link/enable", {R"({"operation": {"portal_url": "https://a.test"}})"}),
                  route("GET", "/app/network/api/private-link",
                        {running, running, running, R"({"operation": {"phase": "enabled"}})"})},
       .requests = {"POST /app/network/private-link/enable", "GET /app/network/api/private-link",
                    "GET /app/network/api/private-link", "GET /app/network/api/private-link",
                    "GET /app/network/api/private-link"},
       .out = "setting up your private network...\ncontinue to approve \xE2\x86\x92 https://a.test\n"
              "your private network is on. your devices can reach home from anywhere.\n"},
      {.args = {"link", "private-link", "setup", "--wait-seconds", "0"},
       .routes = still_running,
       .requests = polled_once,
       .out = "setting up your private network...\n",
       .err = timed_out,
       .code = 1},
      // An interval too long for a duration lasts only until the deadline: with no wait, one poll.
      {.args = {"link", "private-link", "setup", "--wait-seconds", "0", "--poll-interval", "1e10"},
       .routes = still_running,
       .requests = polled_once,
       .out = "setting up your private network...\n",
       .err = timed_out,
       .code = 1},
      {.args = {"link", "private-link", "setup", "--wait-seconds", "0.05", "--poll-interval", "18446744073709549568"},
       .routes = still_running,
       .requests = {polled_once[0], polled_once[1], polled_once[1]},
       .out = "setting up your private network...\n",
       .err = timed_out,
       .code = 1},
      {.args = {"link", "private-link", "setup", "--poll-interval", "inf"},
       .err = "Error: option requires a floating-point value.\n",
       .code = 1},
      {.args = {"link", "private-link", "setup", "--poll-interval", "18446744073709551616"},
       .err = "Error: option requires a floating-point value.\n",
       .code = 1},
      {.args = {"link", "private-link", "status"},
       .routes = {route("GET", "/app/network/api/private-link", {R"({"state": "enabled", "relay_url": "wss://r"})"})},
       .requests = {"GET /app/network/api/private-link"},
       .out = "posture: direct\nstate: enabled\nenrolled: no\nrelay URL: wss://r\n"},
      {.args = {"link", "private-link", "disable"},
       .routes = {{"POST", "/app/network/private-link/disable",
                   {json_reply(R"({"error": "busy", "reason_code": "service_busy"})", 409)}}},
       .requests = {"POST /app/network/private-link/disable"},
       .err = "operation already running\n",
       .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// The target's form chooses the request field: `sha256:ab12` is sent as a fingerprint, a plain
// name as device_label. Unlike `link pair`, which ignores a stray word, this command refuses a
// missing target or an unknown option before it sends anything.
TEST(NetworkCommand, Unpair) {
  // The not-found message escapes the apostrophe with a backslash, unlike the shell quoting of the
  // pair command. In the 500 row the device itself was unpaired and a later step failed, so
  // `Unpaired.` still goes to stdout while the error goes to stderr with exit code 1.
  const CallCase cases[] = {
      {.args = {"link", "unpair", "sha256:ab12"},
       .routes = {route("POST", "/app/network/unpair", {R"({"revoked_observers": [{"name": "den"}]})"})},
       .requests = {R"(POST /app/network/unpair {"fingerprint":"sha256:ab12"})"},
       .out = "Unpaired.\nRevoked observer streams: den\n"},
      {.args = {"link", "unpair", "Ann's phone"},
       .routes = {{"POST", "/app/network/unpair",
                   {json_reply(R"({"error": "no such device", "reason_code": "paired_device_not_found"})", 404)}}},
       .requests = {R"(POST /app/network/unpair {"device_label":"Ann's phone"})"},
       .err = "No paired device with label 'Ann\\'s phone'\n",
       .code = 1},
      {.args = {"link", "unpair", "den"},
       .routes = {{"POST", "/app/network/unpair",
                   {json_reply(R"({"error": "partial", "reason_code": "internal_error",)"
                               R"( "failed_operation": "observer_revoke", "unpaired": "sha256:ab12"})",
                               500)}}},
       .requests = {R"(POST /app/network/unpair {"device_label":"den"})"},
       .out = "Unpaired.\nNo bound observer streams were revoked before failure.\n",
       .err = "Error: failed to revoke all bound observer streams.\n",
       .code = 1},
      {.args = {"link", "unpair"}, .err = "Error: missing argument TARGET\n", .code = 1},
      {.args = {"link", "unpair", "den", "--force"}, .err = "Error: unknown option --force.\n", .code = 1},
  };
  for (const CallCase& c : cases) expect_call(c);
}

// Enable prints Python-style `True` and `None`, whereas status, disable and recheck print indented
// JSON, where absent values are `null`. A change to one format should leave the other alone.
TEST(ConfidentialCommand, EnableStatusDisableRecheck) {
  // Serves as the final state for both enable and recheck. It has no reason or expiry, so enable
  // prints `None` for those two.
  const std::string attested =
      R"({"active_lane": {"confidential_enabled": true, "confidential_provenance_configured": true,)"
      R"( "confidential_attestation": {"state": "verified", "observed_at": "2025-01-01T00:00:00Z"}}})";
  // With no wait, enable still polls once, reports the phase it saw and exits 1. Its 9.3e9 s
  // interval is 9.3e18 ns, just past the signed 64-bit limit. Recheck must read the providers
  // before it posts, or it would have no earlier attestation to compare with; it then adds the new
  // one to the POST's reply under `attestation`.
  const CallCase cases[] = {
      {.args = {"thinking", "confidential", "enable", "--poll-interval", "0.01"},
       .routes = {route("POST", "/app/thinking/api/confidential/enable",
                        {R"({"operation": {"portal_url": "https://v.test"}})"}),
                  route("GET", kProviders,
                        {R"({"active_lane": {"confidential_operation": {"phase": "starting"}}})", attested})},
       .requests = {"POST /app/thinking/api/confidential/enable", "GET " + kProviders, "GET " + kProviders},
       .out = "continue in browser \xE2\x86\x92 https://v.test\nconfidential_enabled: True\n"
              "confidential_provenance_configured: True\nattestation_state: verified\nattestation_reason: None\n"
              "attestation_observed_at: 2025-01-01T00:00:00Z\nattestation_expires_at: None\n"
              "next: tarn call thinking confidential recheck\n"},
      {.args = {"thinking", "confidential", "enable", "--wait-seconds", "0", "--poll-interval", "9.3e9"},
       .routes = {route("POST", "/app/thinking/api/confidential/enable", {"{}"}),
                  route("GET", kProviders, {R"({"active_lane": {"confidential_operation": {"phase": "starting"}}})"})},
       .requests = {"POST /app/thinking/api/confidential/enable", "GET " + kProviders},
       .out = "confidential_enabled: None\nconfidential_provenance_configured: None\nattestation_state: None\n"
              "attestation_reason: None\nattestation_observed_at: None\nattestation_expires_at: None\n"
              "operation: starting\n"
              "operation continues server-side; tarn call thinking confidential status shows its progress.\n",
       .code = 1},
      {.args = {"thinking", "confidential", "enable", "--wait-seconds", "abc"},
       .err = "Error: option requires a floating-point value.\n",
       .code = 1},
      {.args = {"thinking", "confidential", "status", "x"},
       .routes = {route("GET", kProviders, {"{}"})},
       .requests = {"GET " + kProviders},
       .out = "{\n  \"confidential_enabled\": null,\n  \"confidential_provenance_configured\": null,\n"
              "  \"confidential_operation_phase\": null,\n  \"confidential_attestation\": null\n}\n"},
      {.args = {"thinking", "confidential", "disable"},
       .routes = {route("POST", "/app/thinking/api/confidential/disable", {R"({"result": {"off": true}})"})},
       .requests = {"POST /app/thinking/api/confidential/disable"},
       .out = "{\n  \"result\": {\n    \"off\": true\n  }\n}\n"},
      // The attestation seen after the request is newer than the one before it.
      {.args = {"thinking", "confidential", "recheck"},
       .routes = {route("GET", kProviders, {R"({})", attested}),
                  route("POST", "/app/thinking/api/confidential/recheck", {R"({"ok": true})"})},
       .requests = {"GET " + kProviders, "POST /app/thinking/api/confidential/recheck", "GET " + kProviders},
       .out = "{\n  \"ok\": true,\n  \"attestation\": {\n    \"state\": \"verified\",\n"
              "    \"observed_at\": \"2025-01-01T00:00:00Z\"\n  }\n}\n"},
  };
  for (const CallCase& c : cases) expect_call(c);
}

}  // namespace
}  // namespace tarnwick_tarn_test
