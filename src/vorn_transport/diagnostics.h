// Structured diagnostic events of the link transport (level, target, message, named fields).
// The program installs no receiver, so by default they cost a lock and go nowhere; tests install
// one to read the events' fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn_transport::diagnostics {

enum class Level { Error, Warn, Info };

struct Event {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of the field `name`, or the empty text.
  std::string field(std::string_view name) const;
};

class Receiver {
 public:
  virtual ~Receiver() = default;
  // Called from any thread, never under a lock of the transport.
  virtual void receive(const Event& event) = 0;
};

// Replaces the installed receiver (none: events are dropped). Returns the previous one.
std::shared_ptr<Receiver> install(std::shared_ptr<Receiver> receiver);

void emit(Event event);

}  // namespace vorn_transport::diagnostics
