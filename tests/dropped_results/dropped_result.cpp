// Compiled on its own by the test beside it, never linked: a call that drops an std::expected
// must make the compiler speak, or a failure could vanish unread.
#include "vorn_core/crockford.h"

void drop_a_result() { vorn_core::crockford::decode("7ZZZ"); }
