// `tarn import`: stages one media file with the journal server, uploaded when it is a regular
// file on this machine (streamed, never held whole in memory) or else named by path for the
// server to read, recognises duplicates from the stage reply and starts processing.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::import {

CommandOutput import_top_level(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::handlers::import
