// Waiting for one chat turn's answer: events from the journal's stream are routed by tract and
// turn id, progress is gathered, and quiet spells are bridged by asking the chat session.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "tarnwick_core_tarn_client/handlers/chat/chat_progress.h"
#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::chat {

// One wait on the event source; an upper bound, since an event ends it as soon as it arrives.
inline constexpr std::chrono::seconds kEventWait{2};
// How long the turn may stay quiet before contact counts as lost.
inline constexpr std::chrono::seconds kIdleLimit{240};

// What ends the wait.
struct ChatOutcome {
  struct Answer {
    std::string text;
    bool operator==(const Answer&) const = default;
  };
  struct Failure {
    std::string code;
    std::string provider;
    bool operator==(const Failure&) const = default;
  };
  struct LostContact {
    bool operator==(const LostContact&) const = default;
  };
  struct Interrupted {
    bool operator==(const Interrupted&) const = default;
  };
  std::variant<Answer, Failure, LostContact, Interrupted> value;
  bool operator==(const ChatOutcome&) const = default;
};

struct TurnSeams {
  HttpTransport& transport;
  const Clock& clock;
  ChatEventSource& events;
};

class TurnWait {
 public:
  // `idle_start` is the monotonic reading taken once the message was accepted.
  TurnWait(TurnSeams seams, std::string turn_id, bool verbose, bool live_unavailable,
           std::chrono::nanoseconds idle_start, ProgressLog& progress);

  ChatOutcome run();

 private:
  struct EventEffect {
    std::optional<ChatOutcome> outcome{};
    bool restarted_idle = false;
  };
  EventEffect on_event(const JsonValue& event);
  EventEffect on_chat_event(const JsonValue& event, const std::optional<std::string>& name);
  EventEffect on_cortex_event(const JsonValue& event, const std::optional<std::string>& name);
  EventEffect progress_event(const JsonValue& event);
  std::chrono::nanoseconds idle_elapsed() const;
  // A tick without news: asks the session when live progress is gone or the idle limit has
  // passed, and ends the wait when the answer is there or the limit has passed.
  std::optional<ChatOutcome> quiet_tick(std::chrono::nanoseconds elapsed);
  std::optional<std::string> answer_from_session();
  bool is_this_turn(const JsonValue* id) const;

  TurnSeams seams_;
  std::string turn_id_;
  bool verbose_;
  bool live_unavailable_;
  std::chrono::nanoseconds idle_start_;
  ProgressLog& progress_;
};

}  // namespace tarnwick_core_tarn_client::handlers::chat
