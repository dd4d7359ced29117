// The admission gate: bounds how many tunnels may wait for their first bytes at once, so a
// relay that opens tunnels and sends nothing occupies at most `limit` of them.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick_core_vorn::admission {

class RelayAdmissionGate {
 public:
  explicit RelayAdmissionGate(std::size_t limit) : limit_(limit) {}
  // Takes one admission, or counts a refusal (saturating) and gives false.
  bool try_acquire();
  void release_one();  // never below zero
  std::size_t rejected() const;

 private:
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
  std::size_t rejected_ = 0;
  std::size_t limit_;
};

// One held admission, given back exactly once: by `release` or on destruction.
class GlobalAdmission {
 public:
  static std::optional<GlobalAdmission> acquire(std::shared_ptr<RelayAdmissionGate> gate);
  GlobalAdmission(GlobalAdmission&& other) noexcept : gate_(std::move(other.gate_)), active_(other.active_) {
    other.active_ = false;
  }
  GlobalAdmission& operator=(GlobalAdmission&&) = delete;
  GlobalAdmission(const GlobalAdmission&) = delete;
  ~GlobalAdmission() { release(); }
  void release();

 private:
  explicit GlobalAdmission(std::shared_ptr<RelayAdmissionGate> gate) : gate_(std::move(gate)), active_(true) {}
  std::shared_ptr<RelayAdmissionGate> gate_;
  bool active_;
};

}  // namespace tarnwick_core_vorn::admission
