// Where every link event goes: the emitter interface, the event-bus line format and the
// stderr lines of the service, by verbosity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_vorn::vazevuzu {

using Fields = nlohmann::ordered_json;

class VazevuzuEmit {
 public:
  virtual ~VazevuzuEmit() = default;
  // Synchronous and never waits on I/O other than an optional stderr line; any thread.
  virtual void emit(std::string_view event, const Fields& fields) = 0;
};

// The bus line: {"tract":"link","event":<event>,<fields...>} compact, plus "\n". A field named
// "tract" or "event" replaces that member in place. None when `fields` is not an object or
// cannot be serialised (a string that is not UTF-8).
std::optional<std::string> event_line(std::string_view event, const Fields& fields);

// "vorn service: <event>[ name=<compact json>...]\n".
std::string log_line(std::string_view event, const Fields& fields);

// Whether a verbosity level prints an event: 0 never, 1 all but "health", 2 and above all.
bool prints_event(std::uint8_t level, std::string_view event);

// Prints by verbosity, then passes the event on unchanged.
class LoggingEmit final : public VazevuzuEmit {
 public:
  LoggingEmit(std::shared_ptr<VazevuzuEmit> inner, std::uint8_t level) : inner_(std::move(inner)), level_(level) {}
  void emit(std::string_view event, const Fields& fields) override;

 private:
  std::shared_ptr<VazevuzuEmit> inner_;
  std::uint8_t level_;
};

}  // namespace tarnwick_core_vorn::vazevuzu
