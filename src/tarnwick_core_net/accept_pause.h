// What a listener that serves local clients does after a failed accept. When the process (or the
// system) has run out of descriptors or memory, the refused connection stays queued, so the
// listener is readable again at once and accepting again at once fails the same way: a busy loop
// that burns the CPU until some connection closes. Such errors are waited out for a short pause;
// every other error is one connection's own failure and accepting goes on at once.
#pragma once

#include <chrono>
#include <optional>

#include <boost/system/error_code.hpp>

namespace tarnwick_core_net::accept_pause {

// Long enough to cost next to nothing while descriptors stay exhausted, short enough that a
// freed descriptor is used soon.
inline constexpr std::chrono::milliseconds kResourcePause{100};

// kResourcePause after EMFILE, ENFILE, ENOBUFS or ENOMEM; none after any other error.
std::optional<std::chrono::milliseconds> pause_after(const boost::system::error_code& error);

}  // namespace tarnwick_core_net::accept_pause
