/*
 * Hands events to one process-wide receiver, which a mutex guards while it is swapped or read and
 * which is called only after that mutex is released.
 */
#include "vorn_transport/diagnostics.h"

#include <mutex>

namespace vorn_transport::diagnostics {
namespace {

std::mutex& receiver_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Receiver>& installed() {
  static std::shared_ptr<Receiver> receiver;
  return receiver;
}

}  // namespace

std::string Event::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

std::shared_ptr<Receiver> install(std::shared_ptr<Receiver> receiver) {
  std::lock_guard lock(receiver_mutex());
  return std::exchange(installed(), std::move(receiver));
}

void emit(Event event) {
  std::shared_ptr<Receiver> receiver;
  {
    std::lock_guard lock(receiver_mutex());
    // The copy keeps the receiver alive through the call even if another thread replaces it
    // meanwhile.
    receiver = installed();
  }
  if (receiver) receiver->receive(event);
}

}  // namespace vorn_transport::diagnostics
