/*
 * Delivers one line over a fresh Unix stream socket per call, reporting nothing but success or
 * failure. The socket path is checked, then connected to, and time-outs are set before sending
 * starts.
 */
#include "tarnwick_core_tarn/unix_notification_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_tarn {
namespace {

#if defined(MSG_NOSIGNAL)
// A peer that has closed gives an EPIPE error instead of a signal that could end the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SIGPIPE is ignored by the front end anyway
#endif

bool set_timeouts(int fd) {
  const timeval two_seconds{.tv_sec = 2, .tv_usec = 0};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &two_seconds, sizeof two_seconds) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two_seconds, sizeof two_seconds) == 0;
}

}  // namespace

bool UnixNotificationSink::send_line(const std::string& line) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating zero, which the zeroed address already holds.
  if (socket_path_.empty() || socket_path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path_.data(), socket_path_.size());

  tarnwick_core_support::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (socket.get() < 0) return false;
  ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (!set_timeouts(socket.get())) return false;

  std::string_view rest = line;
  // send may take only part: if 60 of 100 bytes go, the next turn offers the other 40. The
  // time-out applies to each send, not to the whole line.
  while (!rest.empty()) {
    const ssize_t written = ::send(socket.get(), rest.data(), rest.size(), kSendFlags);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // a time-out, a reset, or a write that took nothing
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tarnwick_core_tarn
