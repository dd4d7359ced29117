// Compiled on its own by the test beside it, never linked: a call that drops a command's refusal
// must make the compiler speak, or the command would go on as if its gate had passed.
#include "tarnwick_core_tarn_client/kit/gates.h"

void drop_a_refusal() { tarnwick_core_tarn_client::kit::require_yes(false, "delete everything"); }
