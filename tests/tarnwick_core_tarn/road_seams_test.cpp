// Which seams each native road hands to its handler: a `tarn call` invocation carries no clock
// but the front end's clock as its fallback; `tarn chat` carries both.
#include <gtest/gtest.h>

#include <chrono>

#include "support/fixed_stdin.h"
#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn/build_identity.h"
#include "tarnwick_core_tarn/chat_event_source.h"
#include "tarnwick_core_tarn/client_item_id.h"
#include "tarnwick_core_tarn/file_provider.h"
#include "tarnwick_core_tarn/process_spawner.h"
#include "tarnwick_core_tarn/road_seams.h"
#include "tarnwick_core_tarn/unix_notification_sink.h"

namespace tarnwick_core_tarn {
namespace {

namespace cli = tarnwick_core_tarn_client_cli;
using namespace std::chrono_literals;

// Owns one instance of every front-end seam, so the tests can compare addresses to see which
// object was handed on. It has to outlive any seams built from it.
struct Objects {
  tarnwick_test_support::ScriptedTransport transport;
  tarnwick_test::TestClock clock;
  ChannelChatEventSource chat_events;
  RealFileProvider files;
  RealProcessSpawner processes;
  // Members are initialised in declaration order, so processes has to stay declared above this
  // line, which passes it to the constructor.
  RealBuildIdentityProvider build_identity{processes};
  RealClientItemIdProvider client_item_id;
  UnixNotificationSink notifications{"/nonexistent/vazevuzu.sock"};
  tarnwick_test_support::FixedStdin stdin_source{std::optional<std::string>()};
  tarnwick_test_support::RecordingStdout live_stdout;

  FrontEndSeams all() {
    return FrontEndSeams{.transport = transport,
                         .clock = clock,
                         .chat_events = chat_events,
                         .files = files,
                         .build_identity = build_identity,
                         .client_item_id = client_item_id,
                         .notifications = notifications,
                         .stdin_source = stdin_source,
                         .live_stdout = live_stdout};
  }
};

struct RoadCase {
  // Labels the failure trace.
  const char* name;
  cli::EvaluatedArgs road;
  // True means the road's handler gets that seam; false means its pointer must be null. The
  // remaining seams are expected on every road.
  bool clock, chat_events, notifications;
};

TEST(RoadSeams, EachRoadGetsItsSeams) {
  const RoadCase cases[] = {
      {"call", cli::Call{}, false, false, false},     {"moved", cli::Moved{}, false, false, false},
      {"import", cli::Import{}, false, false, false}, {"notify", cli::Notify{}, false, false, true},
      {"chat", cli::Chat{}, true, true, false},
  };
  Objects objects;
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::CommandSeams seams = road_seams(c.road, objects.all());
    EXPECT_EQ(&seams.transport, &objects.transport);
    // The fallback clock is set on all five roads, while the plain clock below is set for chat
    // alone. A handler can thus tell whether it was given a clock of its own and still has one to
    // read.
    EXPECT_EQ(seams.fallback_clock, &objects.clock);
    EXPECT_EQ(seams.clock, c.clock ? &objects.clock : nullptr);
    EXPECT_EQ(seams.chat_events, c.chat_events ? &objects.chat_events : nullptr);
    EXPECT_EQ(seams.notifications, c.notifications ? &objects.notifications : nullptr);
    EXPECT_EQ(seams.files, &objects.files);
    EXPECT_EQ(seams.build_identity, &objects.build_identity);
    EXPECT_EQ(seams.client_item_id, &objects.client_item_id);
    EXPECT_EQ(seams.stdin_source, &objects.stdin_source);
    EXPECT_EQ(seams.live_stdout, &objects.live_stdout);
  }
}

// Through the call dispatcher, a handler that times its request reads the fallback clock.
TEST(RoadSeams, CallInvocationCarriesTheFallbackClock) {
  Objects objects;
  // The two scripted readings are 12.34 seconds apart, which the handler prints as 12.3s. A
  // reading from the real clock would not give that figure.
  objects.clock.script_monotonic({10s, 22340ms});
  objects.transport.reply(200, "{}");
  const std::vector<std::string> words = {"speakers", "backfill", "--commit"};
  // The seams come from road_seams for a Call, whose clock is null, so the elapsed time can come
  // only from the fallback clock.
  const auto output =
      cli::dispatch_tarn_call_with_seams(words, {}, "20240101", road_seams(cli::Call{}, objects.all()));
  EXPECT_NE(output.stdout_text.find("Elapsed:                   12.3s\n"), std::string::npos) << output.stdout_text;
}

}  // namespace
}  // namespace tarnwick_core_tarn
