#include "tarnwick_core_support/url_text.h"

#include <boost/url/encode.hpp>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace tarnwick_core_support::url_text {

// Boost.URL's encoder is a header-only template: nothing here needs its compiled part, so every
// component may use this module. Its hex digits are upper case unless asked otherwise.
std::string percent_encode(std::string_view bytes) {
  return boost::urls::encode(bytes, boost::urls::unreserved_chars, boost::urls::encoding_opts{});
}

std::string form_encode(std::string_view bytes) {
  boost::urls::encoding_opts options;
  options.space_as_plus = true;
  return boost::urls::encode(bytes, boost::urls::unreserved_chars, options);
}

std::optional<std::string> websocket_url(std::string_view http_url) {
  if (http_url.starts_with("https://")) return "wss://" + std::string(http_url.substr(8));
  if (http_url.starts_with("http://")) return "ws://" + std::string(http_url.substr(7));
  return std::nullopt;
}

}  // namespace tarnwick_core_support::url_text
