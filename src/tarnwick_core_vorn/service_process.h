// The process-level entry of `vorn service`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tarnwick_core_vorn::service_process {

enum class ServiceFailure { Runtime, Supervision };

// "runtime" or "supervision".
std::string_view describe(ServiceFailure failure);

// Runs the relay service for `journal` until it ends. Verbosity: 0 silent, 1 verbose, 2 debug.
std::expected<void, ServiceFailure> run_native_service(std::string journal, int verbosity);

}  // namespace tarnwick_core_vorn::service_process
