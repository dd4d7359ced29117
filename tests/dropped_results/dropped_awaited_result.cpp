// Read by the test beside it, never linked: GCC 12 compiles a dropped awaited result without a
// word, so the check reads the statement instead, and must report this one.
#include "vorn_transport/relay_pairing.h"

boost::asio::awaitable<void> drop_an_awaited_result() {
  co_await vorn_transport::relay_pairing::enroll_device("https://relay.invalid", "instance", "attestation");
}
