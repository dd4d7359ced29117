// The multiplexed carrier and its streams against a scripted home: each case is a list of steps
// taken in turn by the requests (open, take deliveries, send or end a body), by the home (PINGs,
// response frames written by hand) and by the test (holding the carrier's writes back), with
// what the device must show. The runtime has one thread, so that what a step queues is handled
// in the order it was queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "bridge_harness.h"
#include "vorn_core/frame.h"
#include "vorn_transport/journal_bridge_carrier.h"

namespace vorn_transport_test {
namespace {

namespace asio = boost::asio;
namespace aq = vorn_transport::async_queue;
namespace frame = vorn_core::frame;
namespace jb = vorn_transport::journal_bridge;
namespace jbc = vorn_transport::journal_bridge_carrier;
namespace mux = vorn_core::mux;
using tarnwick_test::home_frame;
using tarnwick_test::LinkReply;
using tarnwick_test::LinkRequest;
using Resets = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

constexpr auto kPatience = std::chrono::seconds(20);
// No keepalive PING of the device's own gets in the way of the counts below.
const jbc::KeepaliveTimes kQuiet{std::chrono::hours(1), std::chrono::seconds(10), 3};

// ---- steps --------------------------------------------------------------------------------

// A request opens a stream (GET without a body, else POST) and expects its id.
struct Open {
  int slot;
  std::string path;
  std::uint64_t declared;
  std::uint32_t id;
};
struct HoldWrites {
  std::size_t carrier;  // 0: the first carrier dialled
  bool hold;
};
struct HomePings {
  int count;
};
// A response head with this content length, in one DATA frame.
struct HomeHead {
  std::uint32_t stream;
  std::uint64_t content_length;
};
struct HomeBodies {
  std::uint32_t stream;
  int count;
  std::size_t size;
};
struct HomeFrame {
  std::uint32_t stream;
  std::uint8_t flags;
  std::string payload;
};
// The next deliveries of a stream as `describe` gives them, up to and including the stream's end.
struct Take {
  int slot;
  std::vector<std::string> seen;
};
// Takes one delivery and, without a pause in between, opens another stream.
struct TakeThenOpen {
  int slot;
  std::string seen;
  Open open;
};
struct Cancel {
  int slot;
};
struct SendBody {
  int slot;
  std::size_t bytes;
};
struct DropBody {
  int slot;
};
// Reserves body bytes from a stream's budget in the background.
struct ReserveLater {
  int slot;
  std::uint64_t bytes;
};
// "waiting" (still after a while), "reserved", or the failure's text.
struct ExpectReservation {
  int slot;
  std::string outcome;
};
// The home has this many requests' heads, or whole requests.
struct WaitHeads {
  std::size_t requests;
};
struct WaitComplete {
  std::size_t requests;
};
// Waits for as many RESETs at the home, then expects exactly these.
struct ExpectResets {
  Resets resets;
};
// How many frames the home received before the first frame of `stream`.
struct ExpectFramesBefore {
  std::uint32_t stream;
  int frames;
};
struct ExpectCarrier {
  int dials;
  bool up;
  std::vector<std::string> teardown_codes;
};

using Step = std::variant<Open, HoldWrites, HomePings, HomeHead, HomeBodies, HomeFrame, Take, TakeThenOpen, Cancel,
                          SendBody, DropBody, ReserveLater, ExpectReservation, WaitHeads, WaitComplete, ExpectResets,
                          ExpectFramesBefore, ExpectCarrier>;

struct ScriptCase {
  std::string name;
  std::vector<Step> steps;
};

std::vector<std::string> seen(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
std::vector<std::string> times(int n, const std::string& text) { return std::vector<std::string>(n, text); }

std::string describe(const std::optional<jbc::DeliveryEvent>& delivery) {
  if (!delivery) return "end";
  if (std::holds_alternative<jbc::CarrierGone>(*delivery)) return "gone";
  const auto& event = std::get<mux::StreamEvent>(*delivery);  // an early head comes as a Head
  if (const auto* head = std::get_if<mux::StreamEvent::Head>(&event.kind)) return fmt::format("head {}", head->status);
  if (const auto* body = std::get_if<mux::StreamEvent::Body>(&event.kind)) {
    return fmt::format("body {}", body->data.size());
  }
  switch (std::get<mux::StreamEvent::Closed>(event.kind).reason) {
    case mux::CloseReason::Violation:
      return "closed violation";
    case mux::CloseReason::FlowControl:
      return "closed flow_control";
    case mux::CloseReason::Aborted:
      return "closed aborted";
    case mux::CloseReason::Finished:
      return "closed finished";
  }
  return "closed ?";
}

bool is_final(const std::string& description) {
  return description == "end" || description == "gone" || description == "timeout" ||
         description.starts_with("closed");
}

std::string ping_frames(int count, std::uint64_t first) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string payload(8, '\0');
    std::uint64_t sequence = first + static_cast<std::uint64_t>(i);
    for (int b = 7; b >= 0; --b, sequence >>= 8) payload[static_cast<std::size_t>(b)] = static_cast<char>(sequence & 0xFF);
    out += home_frame(0, frame::flag::PING, payload);
  }
  return out;
}

std::string error_text(const vorn_transport::TransportError& error) {
  const auto* io = std::get_if<vorn_transport::transport_error::Io>(&error);
  return io != nullptr ? io->message : vorn_transport::transport_error_code(error);
}

// ---- the run of one case --------------------------------------------------------------------

// One request's ends of its stream.
struct Slot {
  std::optional<jbc::StreamRx> rx;
  std::optional<vorn_transport::body_budget::BodyTx> tx;
  std::optional<std::future<std::string>> reservation;
};

class ScriptRun {
 public:
  ScriptRun() : opener_(std::make_shared<tarnwick_test::HomeOpener>(home_)) {
    vorn_transport::diagnostics::install(events_);
    // Requests under /hold are answered by the steps; the others get "ok".
    home_.set_handler([](const LinkRequest& request) {
      LinkReply reply;
      reply.body = "ok";
      if (request.target.starts_with("/hold")) reply.timing = LinkReply::Timing::Never;
      return reply;
    });
  }
  ~ScriptRun() {
    for (int carrier = 0; carrier < opener_->dials(); ++carrier) opener_->hold_writes(carrier, false);
    run(carrier_.shutdown());
    slots_.clear();
    vorn_transport::diagnostics::install(nullptr);
  }

  void play(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(fmt::format("step {}", i));
      std::visit([this](const auto& step) { apply(step); }, steps[i]);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  template <class T>
  T run(asio::awaitable<T> body) {
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
      co_return co_await std::move(inner);
    };
    return std::move(*asio::co_spawn(runtime_.executor(), wrapped(std::move(body)), asio::use_future).get());
  }
  void run(asio::awaitable<void> body) { asio::co_spawn(runtime_.executor(), std::move(body), asio::use_future).get(); }

  static asio::awaitable<std::string> take_one(jbc::StreamRx& rx) {
    using namespace asio::experimental::awaitable_operators;
    auto got = co_await (rx.recv() || tarnwick_core_net::runtime::sleep_for(kPatience));
    if (got.index() == 1) co_return "timeout";
    co_return describe(std::get<0>(got));
  }

  asio::awaitable<std::expected<jbc::OpenedStream, vorn_transport::TransportError>> open_stream(const Open& step) {
    const vorn_core::bridge::Headers headers{{"Host", "home.lan"}};
    co_return co_await carrier_.open_stream(step.declared == 0 ? "GET" : "POST", step.path, headers, step.declared);
  }

  void keep(const Open& step, std::expected<jbc::OpenedStream, vorn_transport::TransportError> opened) {
    ASSERT_TRUE(opened) << vorn_transport::transport_error_code(opened.error());
    EXPECT_EQ(opened->rx.stream_id(), step.id);
    Slot& slot = slots_[step.slot];
    slot.rx.emplace(std::move(opened->rx));
    slot.tx.emplace(std::move(opened->tx));
  }

  jbc::StreamRx& rx(int slot) { return *slots_.at(slot).rx; }

  void apply(const Open& step) { keep(step, run(open_stream(step))); }
  void apply(const HoldWrites& step) { opener_->hold_writes(step.carrier, step.hold); }
  void apply(const HomePings& step) {
    home_.inject(ping_frames(step.count, next_ping_));
    next_ping_ += static_cast<std::uint64_t>(step.count);
  }
  void apply(const HomeHead& step) {
    home_.inject(home_frame(step.stream, frame::flag::DATA,
                            fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n", step.content_length)));
  }
  void apply(const HomeBodies& step) {
    std::string frames;
    for (int i = 0; i < step.count; ++i) frames += home_frame(step.stream, frame::flag::DATA, std::string(step.size, 'b'));
    home_.inject(std::move(frames));
  }
  void apply(const HomeFrame& step) { home_.inject(home_frame(step.stream, step.flags, step.payload)); }
  void apply(const Take& step) {
    auto& stream = rx(step.slot);
    auto take_all = [&]() -> asio::awaitable<std::vector<std::string>> {
      std::vector<std::string> got;
      while (got.size() < step.seen.size()) {
        got.push_back(co_await take_one(stream));
        if (is_final(got.back())) break;
      }
      co_return got;
    };
    EXPECT_EQ(run(take_all()), step.seen);
  }
  void apply(const TakeThenOpen& step) {
    auto& stream = rx(step.slot);
    using Opened = std::expected<jbc::OpenedStream, vorn_transport::TransportError>;
    auto both = [&]() -> asio::awaitable<std::pair<std::string, Opened>> {
      std::string first = co_await take_one(stream);
      Opened opened = co_await open_stream(step.open);
      co_return std::pair<std::string, Opened>(std::move(first), std::move(opened));
    };
    auto [first, opened] = run(both());
    EXPECT_EQ(first, step.seen);
    keep(step.open, std::move(opened));
  }
  void apply(const Cancel& step) { rx(step.slot).cancel(); }
  void apply(const SendBody& step) {
    auto& tx = *slots_.at(step.slot).tx;
    auto send = [&]() -> asio::awaitable<std::string> {
      auto reservation = co_await vorn_transport::body_budget::reserve(tx.budget(), step.bytes);
      if (!reservation) co_return error_text(reservation.error());
      auto sent = co_await tx.send(std::move(*reservation), vorn_core::Bytes(step.bytes, std::byte{'u'}));
      co_return sent ? "sent" : error_text(sent.error());
    };
    EXPECT_EQ(run(send()), "sent");
  }
  void apply(const DropBody& step) { slots_.at(step.slot).tx.reset(); }
  void apply(const ReserveLater& step) {
    auto reserve = [](vorn_transport::body_budget::BodyBudget budget, std::uint64_t bytes) -> asio::awaitable<std::string> {
      auto reservation = co_await vorn_transport::body_budget::reserve(budget, bytes);
      co_return reservation ? "reserved" : error_text(reservation.error());
    };
    Slot& slot = slots_.at(step.slot);
    slot.reservation.emplace(
        asio::co_spawn(runtime_.executor(), reserve(slot.tx->budget(), step.bytes), asio::use_future));
  }
  void apply(const ExpectReservation& step) {
    auto& reservation = *slots_.at(step.slot).reservation;
    if (step.outcome == "waiting") {
      EXPECT_EQ(reservation.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
      return;
    }
    ASSERT_EQ(reservation.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(reservation.get(), step.outcome);
  }
  void apply(const WaitHeads& step) { ASSERT_TRUE(home_.wait_requests(step.requests, kPatience)); }
  void apply(const WaitComplete& step) { ASSERT_TRUE(home_.wait_complete(step.requests, kPatience)); }
  void apply(const ExpectResets& step) {
    EXPECT_TRUE(home_.wait_resets(step.resets.size(), kPatience));
    EXPECT_EQ(home_.resets(), step.resets);
  }
  void apply(const ExpectFramesBefore& step) {
    auto first_of_stream = [&](const Resets& frames) {
      return std::ranges::find_if(frames, [&](const auto& f) { return f.first == step.stream; });
    };
    ASSERT_TRUE(eventually(
        [&] {
          const auto frames = home_.frames();
          return first_of_stream(frames) != frames.end();
        },
        kPatience));
    const auto frames = home_.frames();
    EXPECT_EQ(first_of_stream(frames) - frames.begin(), step.frames);
  }
  void apply(const ExpectCarrier& step) {
    EXPECT_TRUE(eventually([&] { return jb::status_snapshot(status_).carrier_up == step.up; }, kPatience));
    EXPECT_EQ(opener_->dials(), step.dials);
    std::vector<std::string> codes;
    for (const auto& event : events_->with("category", "upstream_unreachable")) codes.push_back(event.field("code"));
    EXPECT_EQ(codes, step.teardown_codes);
  }

  tarnwick_test::FakeHome home_;
  std::shared_ptr<tarnwick_test::HomeOpener> opener_;
  std::shared_ptr<RecordedEvents> events_ = std::make_shared<RecordedEvents>();
  tarnwick_core_net::runtime::Runtime runtime_{1};
  jb::Status status_ = jb::new_status();
  jbc::MuxCarrier carrier_{runtime_.executor(), opener_, status_, kQuiet};
  std::map<int, Slot> slots_;
  std::uint64_t next_ping_ = 1000;
};

// A GET puts two packets in flight: OPEN|DATA with the head, then END.
constexpr int kGetPackets = 2;

// With the first carrier's writes held from the start (so that every packet in flight is known),
// stream 1 waits for a response the steps write by hand.
std::vector<Step> with_waiting_stream(std::vector<Step> rest) {
  std::vector<Step> steps{HoldWrites{0, true}, Open{1, "/hold", 0, 1}};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// PINGs take the packets in flight to `at_open` while stream 1 gets its head; then a second
// request opens stream 3 and `more` PINGs come while stream 1 gets one body byte. Alive, the
// home then sees `before_upload` frames ahead of stream 3's first.
std::vector<Step> in_flight(int at_open, int more, std::optional<int> before_upload) {
  std::vector<Step> steps{HomePings{at_open - kGetPackets}, HomeHead{1, 100}, Take{1, {"head 200"}},
                          Open{3, "/next", 0, 3}, HomePings{more}, HomeBodies{1, 1, 1}};
  if (before_upload) {
    steps.insert(steps.end(), {Take{1, {"body 1"}}, HoldWrites{0, false}, WaitComplete{2},
                               ExpectFramesBefore{3, *before_upload}, ExpectCarrier{1, true, {}}});
  } else {
    steps.insert(steps.end(),
                 {Take{1, {"gone"}}, Take{3, {"gone"}}, HoldWrites{0, false}, ExpectCarrier{1, false, {"io"}}});
  }
  return with_waiting_stream(std::move(steps));
}

// Stream 1 gets `bodies` DATA frames of 10 bytes (and END when `end`) while its user reads
// nothing; stream 3's head then shows they were all handled, and its cancel closes the RESETs.
std::vector<Step> undelivered(int bodies, bool end, Resets resets, std::vector<std::string> then_seen) {
  std::vector<Step> steps{Open{1, "/hold1", 0, 1}, Open{3, "/hold3", 0, 3}, WaitComplete{2},
                          HomeHead{1, static_cast<std::uint64_t>(bodies) * 10}, HomeBodies{1, bodies, 10}};
  if (end) steps.push_back(HomeFrame{1, frame::flag::END, ""});
  steps.insert(steps.end(),
               {HomeHead{3, 0}, Take{3, {"head 200"}}, Cancel{3}, ExpectResets{std::move(resets)}, Take{1, then_seen}});
  return steps;
}

TEST(CarrierStreams, ScriptedHome) {
  const std::vector<std::string> ok = {"head 200", "body 2", "closed finished"};
  const std::vector<ScriptCase> cases = {
      {"223 packets in flight: a new stream's head goes out at once", in_flight(223, 1, 223)},
      {"224 packets in flight: the upload waits, a PONG does not", in_flight(224, 1, 225)},
      {"256 packets in flight: the last place is a PONG's", in_flight(224, 32, 256)},
      {"a 257th packet ends the carrier", in_flight(224, 33, std::nullopt)},
      {"the carrier dies while an Open waits: the input comes back and goes on a new carrier",
       // At 256 in flight the 9th body's credit needs a WINDOW that no longer fits: the Consume
       // ahead of the Open in the command channel ends the carrier.
       with_waiting_stream({HomeHead{1, 1'000'000}, HomePings{256 - kGetPackets}, HomeBodies{1, 9, 60'000},
                            Take{1, seen({{"head 200"}, times(8, "body 60000")})},
                            TakeThenOpen{1, "body 60000", Open{2, "/after", 0, 1}}, Take{2, ok}, Take{1, {"gone"}},
                            ExpectCarrier{2, true, {"io"}}})},
      {"16 deliveries and the END fit the queue",
       undelivered(14, true, {{3, 5}}, seen({{"head 200"}, times(14, "body 10"), {"closed finished"}}))},
      {"an END that finds the queue full still ends the stream",
       undelivered(15, true, {{3, 5}}, seen({{"head 200"}, times(15, "body 10"), {"end"}}))},
      {"16 undelivered events: the next one resets the stream",
       undelivered(16, false, {{1, 5}, {3, 5}}, seen({{"head 200"}, times(15, "body 10"), {"end"}}))},
      {"a grant past the largest credit closes its stream for flow control; the others go on",
       {Open{1, "/hold1", 0, 1}, Open{3, "/hold3", 0, 3}, WaitComplete{2},
        HomeFrame{1, frame::flag::WINDOW, std::string("\x7f\xff\xff\xff", 4)}, Take{1, {"closed flow_control"}},
        ExpectResets{{{1, 2}}}, HomeHead{3, 0}, Take{3, {"head 200"}}, ExpectCarrier{1, true, {}}}},
      {"a reservation on a full budget waits until the writer has flushed",
       {Open{1, "/hold", 300'000, 1}, WaitHeads{1}, HoldWrites{0, true}, SendBody{1, 262'144}, ReserveLater{1, 10},
        ExpectReservation{1, "waiting"}, HoldWrites{0, false}, ExpectReservation{1, "reserved"}}},
      {"a waiting reservation fails when the stream is reset",
       {Open{1, "/hold", 300'000, 1}, WaitHeads{1}, HoldWrites{0, true}, SendBody{1, 262'144}, ReserveLater{1, 10},
        ExpectReservation{1, "waiting"}, HomeFrame{1, frame::flag::RESET, std::string(1, '\x03')},
        ExpectReservation{1, "request body stream closed"}, Take{1, {"closed aborted"}}}},
      {"the body sender dropped at the declared length lets the request end",
       {Open{1, "/post", 10, 1}, SendBody{1, 10}, DropBody{1}, Take{1, ok}, ExpectResets{{}}}},
      {"the body sender dropped short resets the stream",
       {Open{1, "/post", 10, 1}, SendBody{1, 4}, DropBody{1}, ExpectResets{{{1, 5}}}, Take{1, {"end"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun script;
    script.play(c.steps);
  }
}

// The coordinator's side of a request that gave up while its Open was queued: the stream it
// opens finds nobody to answer and is reset at once.
TEST(CarrierStreams, ARequesterGoneBeforeTheReplyHasItsStreamReset) {
  tarnwick_test::FakeHome home;
  home.set_handler([](const LinkRequest&) {
    LinkReply reply;
    reply.timing = LinkReply::Timing::Never;
    return reply;
  });
  auto opener = std::make_shared<tarnwick_test::HomeOpener>(home);
  tarnwick_core_net::runtime::Runtime runtime(1);
  const auto ex = runtime.executor();
  auto dialled = asio::co_spawn(ex, opener->dial_carrier(), asio::use_future).get();
  ASSERT_TRUE(dialled);
  auto handle = jbc::launch_carrier(ex, std::move(*dialled), jb::new_status(), kQuiet);

  auto [reclaim_tx, reclaim_rx] = aq::one_shot<jbc::OpenStreamInput>(ex);
  jbc::OpenStreamInput input{"GET",
                             "/gone",
                             {{"Host", "home.lan"}},
                             aq::make_queue<vorn_transport::body_budget::BodyChunk>(ex, 4),
                             vorn_transport::body_budget::new_budget(ex),
                             0};
  auto [reply_tx, reply_rx] = aq::one_shot<jbc::OpenReply>(ex);
  { auto gone = std::move(reply_rx); }  // the requester has gone before the coordinator answers
  jbc::CarrierCommand open{jbc::OpenCommand{jbc::PendingOpen(std::move(reclaim_tx), std::move(input)), std::move(reply_tx)}};
  ASSERT_EQ(handle->commands->try_push(open), aq::Push::Sent);

  ASSERT_TRUE(home.wait_resets(1, kPatience));
  EXPECT_EQ(home.resets(), (Resets{{1, 5}}));
  const auto requests = home.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/gone");
  EXPECT_TRUE(requests[0].complete);
  // The coordinator claimed the input: nothing comes back.
  EXPECT_FALSE(asio::co_spawn(ex, reclaim_rx.recv(), asio::use_future).get());

  jbc::CarrierCommand stop{jbc::StopCommand{}};
  ASSERT_EQ(handle->commands->try_push(stop), aq::Push::Sent);
  auto tasks = std::exchange(handle->tasks, std::nullopt);
  ASSERT_TRUE(tasks);
  asio::co_spawn(ex, tasks->first.join(), asio::use_future).get();
  asio::co_spawn(ex, tasks->second.join(), asio::use_future).get();
}

}  // namespace
}  // namespace vorn_transport_test
