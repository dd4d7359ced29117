// Read by the test beside it, never compiled: a function that returns a command's refusal without
// [[nodiscard]], which the check must report.
#pragma once

#include <optional>

#include "tarnwick_core_tarn_client/seam.h"

std::optional<tarnwick_core_tarn_client::CommandOutput> refuse_unless(bool given);
