// The `tarn call thinking` handlers are declared, with their option tables, in the generated
// command header; this name stays for the files that reach them through it.
#pragma once

#include "tarnwick_core_tarn_client/generated/commands.h"
