/*
 * Turns an event name and its JSON fields into text: a compact JSON line for the bus, given up as
 * a whole when a string is not valid UTF-8, and a readable line for stderr, which is not.
 * LoggingEmit prints the readable line if its level allows it and then hands the event to the
 * inner emitter, so the level never filters what is passed on.
 */
#include "tarnwick_core_vorn/vazevuzu.h"

#include "tarnwick_core_vorn/stderr_line.h"

namespace tarnwick_core_vorn::vazevuzu {
namespace {

std::optional<std::string> compact(const Fields& value) {
  try {
    return value.dump(-1, ' ', false, Fields::error_handler_t::strict);
  } catch (const Fields::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> event_line(std::string_view event, const Fields& fields) {
  if (!fields.is_object()) return std::nullopt;
  Fields line = Fields::object();
  line["tract"] = "link";
  line["event"] = std::string(event);
  for (const auto& [name, value] : fields.items()) line[name] = value;  // same names replace in place
  std::string out;
  out.reserve(128);
  auto text = compact(line);
  if (!text) return std::nullopt;
  out += *text;
  out += '\n';
  return out;
}

std::string log_line(std::string_view event, const Fields& fields) {
  std::string out = "vorn service: ";
  out += event;
  if (fields.is_object()) {
    for (const auto& [name, value] : fields.items()) {
      out += ' ';
      out += name;
      out += '=';
      // Bad UTF-8 becomes U+FFFD here, so it costs a few characters and not the whole log line.
      out += compact(value).value_or(value.dump(-1, ' ', false, Fields::error_handler_t::replace));
    }
  }
  out += '\n';
  return out;
}

bool prints_event(std::uint8_t level, std::string_view event) {
  if (level == 0) return false;
  if (level == 1) return event != "health";
  return true;
}

void LoggingEmit::emit(std::string_view event, const Fields& fields) {
  if (prints_event(level_, event)) stderr_line::write_stderr(log_line(event, fields));
  inner_->emit(event, fields);
}

}  // namespace tarnwick_core_vorn::vazevuzu
