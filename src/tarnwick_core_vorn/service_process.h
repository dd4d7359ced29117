// The process-level entry of `vorn service`. Kept free of Asio: the entry includes it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tarnwick_core_vorn::service_process {

enum class ServiceFailure { Runtime, Supervision };

// "runtime" or "supervision".
std::string_view describe(ServiceFailure failure);

// Runs the relay service for `journal` on its own runtime (worker threads "vorn-service") until
// SIGINT or SIGTERM, or until its supervision fails. Verbosity: 0 silent, 1 verbose, 2 debug.
[[nodiscard]] std::expected<void, ServiceFailure> run_native_service(std::string journal, int verbosity);

}  // namespace tarnwick_core_vorn::service_process
