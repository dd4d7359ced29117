// What `tarn` reports about its own build: version, source revision (from `git`) and platform.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class RealBuildIdentityProvider final : public tarnwick_core_tarn_client::BuildIdentityProvider {
 public:
  explicit RealBuildIdentityProvider(tarnwick_core_tarn_client::ProcessSpawner& processes) : processes_(processes) {}
  // {"version", "revision" (git rev-parse --short HEAD in the current directory, or null),
  //  "platform": {"system", "release", "machine", "python"}}
  tarnwick_core_tarn_client::JsonValue build_identity() const override;

 private:
  tarnwick_core_tarn_client::ProcessSpawner& processes_;
};

}  // namespace tarnwick_core_tarn
