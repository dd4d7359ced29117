// The network module's display rules and its read-only commands (list, authorized-clients,
// status, observer-pause) against a scripted transport, with the test clock's wall time as now.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/display.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "waiting_run.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::network;
namespace network = tarnwick_core_tarn_client::handlers::network;
namespace kit = tarnwick_core_tarn_client::kit;
using namespace std::chrono_literals;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using namespace tarnwick_test_support;

// 2025-03-01T12:00:00Z
const std::chrono::system_clock::time_point kNow{std::chrono::seconds{1'740'830'400}};

// The extra 250ms puts now between whole seconds, so the expected ages also show that fractions
// are dropped: a time one second before kNow is 1.25 seconds old and reads "1 second".
const auto at_now = [](tarnwick_test::TestClock& clock) { clock.set_now(kNow + 250ms); };

// The rows sit on both sides of each unit boundary, since ages round down: 119 seconds is still "1
// minute" and 120 is "2 minutes". Negative ages clamp to zero. Months begin at 28 days, yet 59
// days is still one month and 60 is two; 365 days gives 12, as 365 / 30 rounds down.
TEST(NetworkDisplay, AgeUnits) {
  const struct {
    std::int64_t age;
    std::string text;
  } cases[] = {
      {0, "0 seconds"},        {1, "1 second"},         {59, "59 seconds"},       {-300, "0 seconds"},
      {60, "1 minute"},        {119, "1 minute"},       {120, "2 minutes"},       {3599, "59 minutes"},
      {3600, "1 hour"},        {7199, "1 hour"},        {7200, "2 hours"},        {86399, "23 hours"},
      {86400, "1 day"},        {172799, "1 day"},       {172800, "2 days"},       {604799, "6 days"},
      {604800, "1 week"},      {13 * 86400, "1 week"}, {14 * 86400, "2 weeks"},  {28 * 86400 - 1, "3 weeks"},
      {28 * 86400, "1 month"}, {59 * 86400, "1 month"}, {60 * 86400, "2 months"}, {365 * 86400, "12 months"},
  };
  for (const auto& c : cases) EXPECT_EQ(network::age_text(c.age), c.text) << c.age;
}

TEST(NetworkDisplay, RelativeAge) {
  // Only a whole-second UTC time with capital T and Z and a real calendar date becomes an age.
  // Other non-empty strings come back unchanged, such as 29 February 2025, which does not exist.
  // An empty string, a number, null or a missing key reads "never".
  const JsonValue item = JsonValue::parse(R"({
    "s59": "2025-03-01T11:59:01Z", "now": "2025-03-01T12:00:00Z", "future": "2025-03-01T12:05:00Z",
    "days60": "2024-12-31T12:00:00Z", "fraction": "2025-01-01T00:00:00.5Z", "word": "yesterday",
    "lower": "2025-03-01t11:00:00z", "bad_date": "2025-02-29T00:00:00Z", "leap": "2024-02-29T12:00:00Z",
    "empty": "", "number": 5, "null": null})");
  // "days60" is 31 days to 31 January, 28 more to 28 February and one to 1 March, 60 in all, hence
  // 2 months. "leap" is 366 days back, which still gives 12 months.
  const struct {
    std::string key;
    std::string text;
  } cases[] = {
      {"s59", "59 seconds ago"},  {"now", "0 seconds ago"},       {"future", "0 seconds ago"},
      {"days60", "2 months ago"}, {"fraction", "2025-01-01T00:00:00.5Z"}, {"word", "yesterday"},
      {"lower", "2025-03-01t11:00:00z"}, {"bad_date", "2025-02-29T00:00:00Z"}, {"leap", "12 months ago"},
      {"empty", "never"},         {"number", "never"},        {"null", "never"},
      {"missing", "never"},
  };
  // With 999ms added, "s59" is 59.999 seconds old and must still read 59 seconds; rounding to
  // nearest would turn it into a minute.
  for (const auto& c : cases) EXPECT_EQ(network::relative_age(kNow + 999ms, item, c.key), c.text) << c.key;
}

TEST(NetworkDisplay, ValueTextAndTruthiness) {
  // "huge" is 2^63, one more than a signed 64-bit integer can hold, and "max" is the largest that
  // fits. Both print in full, but only "max" counts as true.
  const JsonValue values = JsonValue::parse(
      R"({"t": true, "f": false, "one": 1, "zero": 0, "half": 0.5, "float_zero": 0.0, "huge": 9223372036854775808,
          "max": 9223372036854775807, "neg": -1, "word": "false", "empty": "", "list": [1], "none": [], "obj": {"a": 1}})");
  // Text and truthiness are checked side by side because they can disagree: the string "false" is
  // true for being non-empty, while 0.5 is false although it is not zero.
  const struct {
    std::string key;
    std::string text;
    bool truthy;
  } cases[] = {
      {"t", "true", true},        {"f", "false", false},       {"one", "1", true},
      {"zero", "0", false},       {"half", "0.5", false},      {"float_zero", "0.0", false},
      {"huge", "9223372036854775808", false},                  {"max", "9223372036854775807", true},
      {"neg", "-1", true},        {"word", "false", true},     {"empty", "", false},
      {"list", "[1]", true},      {"none", "[]", false},       {"obj", "{\"a\":1}", true},
      {"missing", "None", false},
  };
  for (const auto& c : cases) {
    // A missing key is passed as a null pointer, which is how the "missing" row reaches both
    // functions.
    const JsonValue* value = values.contains(c.key) ? &values.at(c.key) : nullptr;
    EXPECT_EQ(kit::value_text_json_bools(value), c.text) << c.key;
    EXPECT_EQ(network::is_truthy(value), c.truthy) << c.key;
  }
  // A JSON null is a real value behind a valid pointer, a different path from the null pointer
  // above, and must give the same results.
  const JsonValue null;
  EXPECT_EQ(kit::value_text_json_bools(&null), "None");
  EXPECT_FALSE(network::is_truthy(&null));
}

TEST(NetworkDisplay, PostureAndState) {
  EXPECT_EQ(network::posture_text(JsonValue{{"posture", "vorn"}}), "private network");
  // The match is exact and case-sensitive, and the value must sit under "posture" in an object: a
  // bare "vorn" string falls back to "direct" like the rest.
  for (const JsonValue& other : {JsonValue{{"posture", "VORN"}}, JsonValue{{"posture", nullptr}}, JsonValue::object(),
                                 JsonValue{{"posture", "direct"}}, JsonValue("vorn")}) {
    EXPECT_EQ(network::posture_text(other), "direct") << other.dump();
  }
  // Two states are reworded and other non-empty strings pass through as they are, like "pending".
  // An empty string or a non-string value becomes "unknown", as does a null pointer.
  const struct {
    JsonValue state;
    std::string text;
  } cases[] = {{"enabled", "enabled"}, {"not_enabled", "not enabled"}, {"inconsistent", "needs repair"},
               {"pending", "pending"}, {"", "unknown"}, {1, "unknown"}, {nullptr, "unknown"}};
  for (const auto& c : cases) EXPECT_EQ(network::state_text(&c.state), c.text) << c.state.dump();
  EXPECT_EQ(network::state_text(nullptr), "unknown");
}

TEST(NetworkDevices, List) {
  // Against the test clock this was paired 120.25 seconds ago and last seen 1.25 seconds ago,
  // giving "2 minutes" and "1 second".
  const std::string peer = R"({"role": "peer", "display_label": "Den", "paired_at": "2025-03-01T11:58:00Z",)"
                           R"( "last_seen_at": "2025-03-01T11:59:59Z", "fingerprint_short": "ab12"})";
  // The empty display_label makes the name fall back to device_label. A missing paired_at reads
  // "added never", and a fingerprint_short that is a number leaves the brackets empty.
  const std::string system = R"({"role": "observer", "display_label": "", "device_label": "Studio",)"
                             R"( "last_seen_at": "yesterday", "fingerprint_short": 7})";
  // No label at all leaves the name blank, hence the two spaces after the dash in the expected
  // line. The pairing is exactly seven days old, the first age shown as a week.
  const std::string unnamed = R"({"role": 3, "paired_at": "2025-02-22T12:00:00Z"})";
  // Anything whose role is not "peer" goes under "Linked systems", even the role 3. That group
  // prints first although the peer leads the reply, and a group without entries loses its heading
  // too. A "devices" value that is not an array counts as no devices.
  const struct {
    std::string name;
    std::string reply;
    std::string stdout_text;
  } cases[] = {
      {"no devices", R"({"devices": []})", "No devices linked yet.\n"},
      {"no list", R"({"devices": {"a": 1}})", "No devices linked yet.\n"},
      {"peers only",
       R"({"devices": [)" + peer + "]}",
       "Peers:\n- Den \xE2\x80\x94 added 2 minutes ago \xE2\x80\x94 last seen 1 second ago [ab12]\n"},
      {"both groups",
       R"({"devices": [)" + peer + ", " + system + ", " + unnamed + "]}",
       "Linked systems:\n"
       "- Studio \xE2\x80\x94 added never \xE2\x80\x94 last seen yesterday []\n"
       "-  \xE2\x80\x94 added 1 week ago \xE2\x80\x94 last seen never []\n"
       "\n"
       "Peers:\n- Den \xE2\x80\x94 added 2 minutes ago \xE2\x80\x94 last seen 1 second ago [ab12]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stray argument must neither fail the command nor alter its output or request.
    const auto run = run_waiting(commands::list, {"--anything"}, {Step(c.reply)}, at_now);
    EXPECT_EQ(run->output, out(c.stdout_text));
    EXPECT_EQ(run->sent(), std::vector<std::string>{"GET /app/network/api/devices"});
  }
  const auto failed = run_waiting(commands::list, {}, {Step(ZudevoError{ZudevoError::ReadResponse{200}})}, at_now);
  EXPECT_EQ(failed->output, out("", "I couldn't read the journal response.\n", 1));
}

TEST(NetworkDevices, AuthorizedClients) {
  const auto empty = run_waiting(commands::authorized_clients, {}, {R"({})"}, at_now);
  EXPECT_EQ(empty->output, out("No authorized clients.\n"));
  // The second entry lacks fingerprint and label, so only the two double-space separators remain
  // before "last seen never". An entry with role "peer" is listed here too.
  const auto listed = run_waiting(
      commands::authorized_clients, {"x"},
      {R"({"devices": [{"fingerprint": "sha256:aa", "display_label": "Den", "last_seen_at": "2025-03-01T11:00:00Z"},)"
       R"( {"role": "peer"}]})"},
      at_now);
  EXPECT_EQ(listed->output, out("sha256:aa  Den  last seen 1 hour ago\n    last seen never\n"));
}

TEST(NetworkDevices, Status) {
  const std::string link = R"({"instance_id": "home-1", "home_label": "Home", "relay_url": true, "enrolled": 1})";
  // The paired count is the length of this list, 3, whatever the roles and even with an empty
  // entry.
  const std::string devices = R"({"devices": [{"role": "peer"}, {}, {"role": "observer"}]})";
  const std::string tail = "Listen-WS state: (query zudevo /app/network/api/status for live state)\n";
  // A null instance_id replaces the home label as well, though "Home" was sent. An empty id is
  // printed as it is, and the absent label then reads "None". Enrolled follows the truthiness
  // rules: 0.5 gives "no" and the string "false" gives "yes".
  const struct {
    std::string name;
    std::string link;
    std::string private_link;
    std::string stdout_text;
  } cases[] = {
      {"provisioned",
       link,
       R"({"posture": "vorn", "state": "enabled"})",
       "Instance ID:   home-1\nHome label:    Home\nRelay URL:     true\nEnrolled:      yes\n"
       "Reach posture: private network\nPrivate network: enabled\nPaired devices: 3\n" + tail},
      {"instance id null",
       R"({"instance_id": null, "home_label": "Home", "enrolled": 0.5})",
       R"({"posture": "VORN", "state": "inconsistent"})",
       "Instance ID:   (not provisioned \xE2\x80\x94 pair a device to provision)\nHome label:    (not provisioned)\n"
       "Relay URL:     None\nEnrolled:      no\nReach posture: direct\nPrivate network: needs repair\n"
       "Paired devices: 3\n" + tail},
      {"instance id empty",
       R"({"instance_id": "", "enrolled": "false", "relay_url": "wss://relay.test"})",
       R"({"state": ""})",
       "Instance ID:   \nHome label:    None\nRelay URL:     wss://relay.test\nEnrolled:      yes\n"
       "Reach posture: direct\nPrivate network: unknown\nPaired devices: 3\n" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies are handed out in request order, so the link, private link and device bodies must be
    // queued in the sequence checked below. No age is printed, so the clock needs no setting.
    const auto run = run_waiting(commands::status, {"--json"}, {c.link, c.private_link, devices});
    EXPECT_EQ(run->output, out(c.stdout_text));
    EXPECT_EQ(run->sent(), (std::vector<std::string>{"GET /app/network/api/status", "GET /app/network/api/private-link",
                                                     "GET /app/network/api/devices"}));
  }
  // The first failing request ends the command.
  const auto failed = run_waiting(commands::status, {}, {link, Step(ZudevoError{ZudevoError::Timeout{"t"}})});
  // The fields from the first reply are not printed when the second request times out: stdout
  // stays empty.
  EXPECT_EQ(failed->output, out("", "The journal didn't answer in time.\n", 1));
  // Two requests show that the device list was not asked for after the failure.
  EXPECT_EQ(failed->sent().size(), 2u);
}

TEST(NetworkDevices, ObserverPause) {
  // No steps are queued because the command answers without contacting the journal, whatever its
  // arguments.
  const auto run = run_waiting(commands::observer_pause, {"--now", "x"}, {});
  EXPECT_EQ(run->output, out("observer-pause is not yet available.\n"));
  EXPECT_TRUE(run->sent().empty());
}

}  // namespace
