/*
 * Separates accept failures caused by exhausted resources, which earn a pause, from the rest,
 * which do not.
 */
#include "tarnwick_core_net/accept_pause.h"

#include <cerrno>

#include <boost/system/generic_category.hpp>
#include <boost/system/system_category.hpp>

namespace tarnwick_core_net::accept_pause {

std::optional<std::chrono::milliseconds> pause_after(const boost::system::error_code& error) {
  if (!error) return std::nullopt;
  // Only in these two categories is the value compared with errno constants; elsewhere the same
  // number can mean something else.
  if (error.category() != boost::system::system_category() && error.category() != boost::system::generic_category()) {
    return std::nullopt;
  }
  switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return kResourcePause;
    default:
      return std::nullopt;
  }
}

}  // namespace tarnwick_core_net::accept_pause
