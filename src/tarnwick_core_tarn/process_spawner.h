// Child processes with captured output (the build identity runs `git` through this).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class RealProcessSpawner final : public tarnwick_core_tarn_client::ProcessSpawner {
 public:
  // Finds `program` on PATH, runs it with empty standard input and the default SIGPIPE action,
  // captures both outputs and waits. A child ended by a signal gives exit code 1.
  [[nodiscard]] std::expected<tarnwick_core_tarn_client::ProcessOutput, tarnwick_core_tarn_client::IoError> run(
      const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace tarnwick_core_tarn
