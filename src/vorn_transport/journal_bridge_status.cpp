/*
 * Keeps the bridge's shared status record current, with each field read or changed under the
 * record's mutex. The two guards tie a flag and a counter to an object's lifetime, so an early
 * return or exception in the owner still undoes the entry.
 */
#include "vorn_transport/journal_bridge_status.h"

#include <limits>

namespace vorn_transport::journal_bridge {

Status new_status() { return std::make_shared<StatusRecord>(); }

JournalBridgeStatus status_snapshot(const Status& status) {
  std::lock_guard lock(status->mutex);
  return {status->active_requests, status->listener_active, status->request_seen, status->carrier_up};
}

void mark_carrier_dead(const Status& status, const CarrierTokenRef& token) {
  std::lock_guard lock(status->mutex);
  if (status->current_carrier && status->current_carrier == token) {
    status->current_carrier.reset();
    status->carrier_up = false;
  }
}

ListenerActiveGuard::ListenerActiveGuard(Status status) : status_(std::move(status)) {
  std::lock_guard lock(status_->mutex);
  status_->listener_active = true;
}

ListenerActiveGuard::~ListenerActiveGuard() {
  // Moving a guard leaves its pointer null, so the flag is cleared once, by the guard that ended
  // up holding the record.
  if (!status_) return;
  std::lock_guard lock(status_->mutex);
  status_->listener_active = false;
}

ActiveRequestGuard::ActiveRequestGuard(Status status) : status_(std::move(status)) {
  std::lock_guard lock(status_->mutex);
  if (status_->active_requests < std::numeric_limits<std::uint64_t>::max()) ++status_->active_requests;
  status_->request_seen = true;
}

ActiveRequestGuard::~ActiveRequestGuard() {
  if (!status_) return;
  std::lock_guard lock(status_->mutex);
  if (status_->active_requests > 0) --status_->active_requests;
}

}  // namespace vorn_transport::journal_bridge
