/*
 * Waits until one turn has ended, using the event stream first and the chat session as a fallback.
 * Each event goes by tract to a handler, which reports an outcome, a restart of the idle time, or
 * neither. Two members carry the state from round to round: the start of the current quiet spell,
 * and a flag for lost live progress that is never cleared once set. The session is asked when that
 * flag is set or the idle limit is reached.
 */
#include "tarnwick_core_tarn_client/handlers/chat/chat_turn.h"

#include "tarnwick_core_tarn_client/handlers/chat/chat_text.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::chat {
namespace {

using kit::member;

// The chat session, asked for the latest answer when live progress is lost or too slow.
const kit::Route kChatSession{.method = ZudevoMethod::Get, .path = "/api/chat/session"};
constexpr std::string_view kInterruptEvent = "__keyboard_interrupt__";
constexpr std::string_view kLiveUnavailable = "Live progress was unavailable.";

std::optional<std::string> string_of(const JsonValue* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool absent_or_null(const JsonValue* value) { return value == nullptr || value->is_null(); }

}  // namespace

// The seams and the log are held by reference and must outlive this object.
TurnWait::TurnWait(TurnSeams seams, std::string turn_id, bool verbose, bool live_unavailable,
                   std::chrono::nanoseconds idle_start, ProgressLog& progress)
    : seams_(seams),
      turn_id_(std::move(turn_id)),
      verbose_(verbose),
      live_unavailable_(live_unavailable),
      idle_start_(idle_start),
      progress_(progress) {}

ChatOutcome TurnWait::run() {
  for (;;) {
    if (live_unavailable_) {
      // Without live progress the source is not waited on again; each wait is a quiet tick.
      seams_.clock.sleep(kEventWait);
      // In this mode each tick asks the session, so requests follow one another by at least the
      // sleep.
      if (auto outcome = quiet_tick(idle_elapsed())) return *outcome;
      continue;
    }
    ChatEventPoll poll = seams_.events.next(kEventWait, seams_.clock);
    switch (poll.kind) {
      case ChatEventPoll::Kind::Event: {
        // An event that is not an object has no effect, but it still reaches the idle check below.
        const EventEffect effect = poll.event.is_object() ? on_event(poll.event) : EventEffect{};
        if (effect.outcome) return *effect.outcome;
        // Events that are not this turn's news must not hold the idle limit off: a steady
        // stream of them would leave no quiet tick to look at it.
        if (!effect.restarted_idle) {
          const auto elapsed = idle_elapsed();
          if (elapsed >= kIdleLimit) {
            if (auto outcome = quiet_tick(elapsed)) return *outcome;
          }
        }
        break;
      }
      case ChatEventPoll::Kind::Closed:
        // Nothing is asked yet; the next round takes the sleeping branch above and asks after its
        // first sleep.
        live_unavailable_ = true;
        break;
      case ChatEventPoll::Kind::TimedOut:
        if (auto outcome = quiet_tick(idle_elapsed())) return *outcome;
        break;
    }
  }
}

TurnWait::EventEffect TurnWait::on_event(const JsonValue& event) {
  const auto name = event_name(event);
  // Checked before the tract and turn id, so an interruption needs neither.
  if (name == kInterruptEvent) return {ChatOutcome{ChatOutcome::Interrupted{}}, false};
  const auto tract = string_of(member(event, "tract"));
  const auto event_field = string_of(member(event, "event"));
  // The handlers get the "event" member alone, so an event named only by "kind" is not taken for
  // an answer or a failure.
  if (tract == "chat") return on_chat_event(event, event_field);
  if (tract == "cortex") return on_cortex_event(event, event_field);
  return {};
}

TurnWait::EventEffect TurnWait::on_chat_event(const JsonValue& event, const std::optional<std::string>& name) {
  // This test comes first, so a message under the turn's own id stays progress even if its origin
  // names the turn too. The answer is a message under another id, or none, whose origin points
  // back to this turn.
  if (is_this_turn(member(event, "use_id"))) {
    // The turn's own messages are progress (a hand-off to a target), never the answer.
    if (name == "tarn_message" && kit::truthy(member(event, "requested_target"))) {
      render_event(event, verbose_, progress_);
    }
    // The idle time restarts even when the event printed nothing: any sign of this turn counts as
    // contact.
    idle_start_ = seams_.clock.monotonic();
    return {std::nullopt, true};
  }
  if (name == "tarn_message") {
    if (absent_or_null(member(event, "requested_target")) &&
        is_this_turn(member(member(event, "origin"), "logical_use_id"))) {
      return {ChatOutcome{ChatOutcome::Answer{event_text(member(event, "text"))}}, false};
    }
    return {};
  }
  if (name == "talent_finished") return progress_event(event);
  return {};
}

TurnWait::EventEffect TurnWait::on_cortex_event(const JsonValue& event, const std::optional<std::string>& name) {
  const JsonValue* proxy = member(event, "chat_proxy");
  // Only a JSON true counts. Events without it, or of another turn, are ignored and do not restart
  // the idle time.
  const bool proxied = proxy != nullptr && proxy->is_boolean() && proxy->get<bool>();
  if (!proxied || !is_this_turn(member(event, "use_id"))) return {};
  if (name == "error") {
    std::string code = event_text(member(event, "error"));
    // An absent, null or empty error arrives here as "", and failure_reason has a separate wording
    // for "unknown".
    if (code.empty()) code = "unknown";
    return {ChatOutcome{ChatOutcome::Failure{std::move(code), event_text(member(event, "provider"))}}, false};
  }
  if (name == "finish") return {ChatOutcome{ChatOutcome::Answer{event_text(member(event, "result"))}}, false};
  return progress_event(event);
}

TurnWait::EventEffect TurnWait::progress_event(const JsonValue& event) {
  render_event(event, verbose_, progress_);
  idle_start_ = seams_.clock.monotonic();
  return {std::nullopt, true};
}

// Only strings can match, so a missing or numeric id belongs to no turn.
bool TurnWait::is_this_turn(const JsonValue* id) const {
  const auto text = string_of(id);
  return text && *text == turn_id_;
}

std::chrono::nanoseconds TurnWait::idle_elapsed() const { return seams_.clock.monotonic() - idle_start_; }

// With live progress, 100 quiet seconds do nothing. Without it, the session is asked at 100
// seconds and the wait goes on if it has no answer. At exactly 240 seconds it is asked in both
// cases, and only then is contact given up, so a ready answer wins over the limit.
std::optional<ChatOutcome> TurnWait::quiet_tick(std::chrono::nanoseconds elapsed) {
  // A clock that went backwards gives a negative elapsed time: below the limit.
  const bool limit_passed = elapsed >= kIdleLimit;
  if (!live_unavailable_ && !limit_passed) return std::nullopt;
  if (auto answer = answer_from_session()) {
    // Added only with an answer in hand, so unsuccessful asks leave no trace in the progress.
    progress_.append(kLiveUnavailable);
    return ChatOutcome{ChatOutcome::Answer{std::move(*answer)}};
  }
  if (limit_passed) return ChatOutcome{ChatOutcome::LostContact{}};
  return std::nullopt;
}

std::optional<std::string> TurnWait::answer_from_session() {
  auto reply = kit::request_json(seams_.transport, kChatSession, {}, std::nullopt, TimeoutClass::Chat);
  if (!reply || !reply->is_object()) return std::nullopt;  // a failed ask is retried next tick
  const JsonValue* latest = member(*reply, "latest_tarn_message");
  if (latest == nullptr || !latest->is_object()) return std::nullopt;
  // A message with a target is a hand-off and not the answer, as in the event handlers.
  if (!absent_or_null(member(latest, "requested_target"))) return std::nullopt;
  // Either id is accepted here, unlike in on_chat_event. If the latest message belongs to another
  // turn, that counts as no answer yet.
  if (!is_this_turn(member(latest, "use_id")) && !is_this_turn(member(member(latest, "origin"), "logical_use_id"))) {
    return std::nullopt;
  }
  return event_text(member(latest, "text"));
}

}  // namespace tarnwick_core_tarn_client::handlers::chat
