#include "tarnwick_core_vorn/service_process.h"

namespace tarnwick_core_vorn::service_process {

std::string_view describe(ServiceFailure failure) {
  switch (failure) {
    case ServiceFailure::Runtime: return "runtime";
    case ServiceFailure::Supervision: return "supervision";
  }
  return "supervision";
}

// The relay service is not built into this executable yet: it fails its supervision.
std::expected<void, ServiceFailure> run_native_service(std::string /*journal*/, int /*verbosity*/) {
  return std::unexpected(ServiceFailure::Supervision);
}

}  // namespace tarnwick_core_vorn::service_process
