/*
 * Counts the slots in use under a mutex and ties each one to a GlobalAdmission, which gives it
 * back through release.
 */
#include "tarnwick_core_vorn/admission.h"

#include <limits>

namespace tarnwick_core_vorn::admission {

bool RelayAdmissionGate::try_acquire() {
  std::lock_guard lock(mutex_);
  // With a limit of 2, a third caller is refused and counted until a slot is released.
  if (in_use_ < limit_) {
    ++in_use_;
    return true;
  }
  if (rejected_ != std::numeric_limits<std::size_t>::max()) ++rejected_;
  return false;
}

void RelayAdmissionGate::release_one() {
  std::lock_guard lock(mutex_);
  if (in_use_ > 0) --in_use_;
}

std::size_t RelayAdmissionGate::rejected() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

std::optional<GlobalAdmission> GlobalAdmission::acquire(std::shared_ptr<RelayAdmissionGate> gate) {
  if (!gate->try_acquire()) return std::nullopt;
  return GlobalAdmission(std::move(gate));
}

void GlobalAdmission::release() {
  // The flag makes a repeated release harmless, so one admission frees one slot.
  if (!active_) return;
  active_ = false;
  gate_->release_one();
}

}  // namespace tarnwick_core_vorn::admission
